/*
 * Runs a private PulseAudio server for the sync tests and turns what they record into figures. The
 * frame log gives each drawn frame a wall time and a song time; the recording gives each sound
 * frame a wall time. FindSongOffset matches the recording against a reference rendering, which
 * ties recorded frames to song frames. MeasureLead chains the two mappings to tell how far the
 * picture runs ahead of the sound, while FrameSteps needs the log alone. Percentile supplies the
 * medians and tails for all of these.
 */
#include "sync/sync_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace ket::sync {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls every 10 ms, since waitpid has no timeout of its own. The result is the raw wait status,
// not an exit code; nullopt means the child was not collected in time.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const double at = share * static_cast<double>(values.size() - 1);
  const auto below = static_cast<size_t>(std::floor(at));
  // With share 1 or a single value there is no next rank, so the index stays on the last one.
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

// Mono, and boxed down by `factor` for the coarse search.
std::vector<float> Mono(const std::vector<int16_t>& stereo, size_t factor) {
  // The divisions round down, so trailing frames that do not fill a whole box are left out.
  std::vector<float> out(stereo.size() / 2 / factor);
  for (size_t i = 0; i < out.size(); ++i) {
    float sum = 0.0f;
    for (size_t k = 0; k < factor; ++k) {
      const size_t frame = i * factor + k;
      sum += static_cast<float>(stereo[frame * 2]) + static_cast<float>(stereo[frame * 2 + 1]);
    }
    // Dividing by both channels and the box size keeps the result on the scale of a 16-bit sample,
    // which the loudness threshold in FindSongOffset relies on.
    out[i] = sum / static_cast<float>(2 * factor);
  }
  return out;
}

// The normalised correlation of `window` with reference[at, at + window.size()).
double Correlation(const std::vector<float>& window, const std::vector<float>& reference,
                   size_t at) {
  // Dividing by both energies makes the result independent of volume, so a quieter recording still
  // matches. The caller must keep at + window.size() within the reference.
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t i = 0; i < window.size(); ++i) {
    const double a = window[i];
    const double b = reference[at + i];
    ab += a * b;
    aa += a * a;
    bb += b * b;
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

SoundServer::~SoundServer() {
  Stop();
}

// Returns true only once the server answers a client, not merely when the process exists. On
// failure error_ holds the reason and pid_ is 0 again if a child had been started.
bool SoundServer::Start(const fs::path& folder) {
  folder_ = folder;
  for (const char* sub : {"home", "run", "run/pulse", "state"}) {
    fs::create_directories(folder / sub);
    ::chmod((folder / sub).c_str(), 0700);  // PulseAudio refuses folders others can read
  }
  const std::string socket = (folder / "native").string();
  const pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so these reach the server alone and leave the test's own environment as
    // it was.
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (folder / "run/pulse").c_str(), 1);
    setenv("PULSE_STATE_PATH", (folder / "state").c_str(), 1);
    // Descriptors, not streams: the parent's unwritten output must not be written twice.
    const int log = ::open((folder / "pulseaudio.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    if (log < 0 || null < 0) _exit(126);
    dup2(null, 1);
    dup2(log, 2);
    const std::string protocol =
        "module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
    // -n skips the default startup script, leaving just the two modules named here. Without
    // daemonizing, the server stays the child that pid_ names, and the idle time of -1 keeps it
    // running with no client connected.
    execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
           "--use-pid-file=no", "--log-target=stderr", "-L", protocol.c_str(), "-L",
           "module-null-sink sink_name=ket_sink rate=44100 format=s16le channels=2", nullptr);
    // Reached only when execlp fails. _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  if (pid < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  pid_ = pid;
  const std::string ask = "PULSE_SERVER=" + Environment() + " pactl info >/dev/null 2>&1";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::system(ask.c_str()) == 0) return true;
    // Reap has already collected the child here, so pid_ is cleared to keep Stop from signalling a
    // number the system may reuse.
    if (Reap(pid_, 0ms)) {
      pid_ = 0;
      error_ = "pulseaudio ended at start (see " + (folder / "pulseaudio.log").string() + ")";
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  error_ = "pulseaudio did not answer within 20 s";
  Stop();
  return false;
}

// SIGKILL gives the server no chance to close its connections in order, so clients see it vanish.
// A later Stop then does nothing.
void SoundServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  Reap(pid_, 5s);
  pid_ = 0;
}

void SoundServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Five seconds to end in order, then by force; the second Reap collects the killed process.
  if (!Reap(pid_, 5s)) {
    ::kill(pid_, SIGKILL);
    Reap(pid_, 5s);
  }
  pid_ = 0;
}

std::vector<FrameLine> LoadFrameLog(const fs::path& path) {
  std::vector<FrameLine> lines;
  std::ifstream in(path);
  FrameLine line;
  // Reading ends at the first line that lacks a field or does not parse, and a file that cannot be
  // opened gives an empty log.
  while (in >> line.WallUs >> line.Order >> line.Row >> line.TimeMs >> line.Level) {
    lines.push_back(line);
  }
  return lines;
}

bool LoadRecording(const fs::path& prefix, Recording& recording) {
  std::ifstream raw(prefix.string() + ".raw", std::ios::binary);
  std::ifstream times(prefix.string() + ".times");
  if (!raw || !times) return false;
  std::stringstream bytes;
  bytes << raw.rdbuf();
  const std::string data = bytes.str();
  // A stereo frame is 4 bytes, or two samples. Dividing first drops a cut-off last frame: 10 bytes
  // give 2 frames, 4 samples.
  recording.Samples.resize(data.size() / 4 * 2);
  std::memcpy(recording.Samples.data(), data.data(), recording.Samples.size() * 2);
  // Each point puts frame 0 at its wall time less its frame's duration; the sink's clock
  // is the machine's, so the points agree but for the server's scheduling.
  std::vector<double> firsts;
  double frame = 0.0, wallUs = 0.0;
  while (times >> frame >> wallUs) firsts.push_back(wallUs - frame * 1e6 / kRateHz);
  if (firsts.empty()) return false;
  // The median keeps a few points stamped late from shifting the whole recording.
  recording.FirstFrameWallUs = Percentile(firsts, 0.5);
  return true;
}

std::vector<int16_t> LoadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  // Walk the chunks to "data"; the format is ket-capture's own (16-bit stereo PCM).
  size_t at = 12;
  while (at + 8 <= data.size()) {
    uint32_t size = 0;
    std::memcpy(&size, data.data() + at + 4, 4);
    if (data.compare(at, 4, "data") == 0) {
      // The size field may claim more than the file holds, so it is cut to the bytes present and
      // then to whole frames.
      const size_t usable = std::min<size_t>(size, data.size() - at - 8) / 4 * 4;
      std::vector<int16_t> samples(usable / 2);
      std::memcpy(samples.data(), data.data() + at + 8, usable);
      return samples;
    }
    // RIFF pads odd chunks to an even length: a 21-byte chunk moves on by 8 + 21 + 1 = 30.
    at += 8 + size + (size & 1);
  }
  return {};
}

// Returns what to add to a recording frame to get its song frame, negative when the recording
// starts before the song. If the window at recording frame 32000 matches reference frame 24000,
// the offset is -8000. The coarse pass boxes both sounds by 16, which cuts the work about 256
// times.
std::optional<int64_t> FindSongOffset(const std::vector<int16_t>& recording,
                                      const std::vector<int16_t>& reference) {
  constexpr size_t kFactor = 16;
  constexpr size_t kWindowFrames = 2 * kRateHz;
  const std::vector<float> rec = Mono(recording, kFactor);
  const std::vector<float> ref = Mono(reference, kFactor);
  // The window: two seconds from half a second after the sound starts.
  size_t first = 0;
  while (first < rec.size() && std::fabs(rec[first]) < 64.0f) ++first;
  const size_t start = first + kRateHz / 2 / kFactor;
  const size_t length = kWindowFrames / kFactor;
  // Also keeps the unsigned subtraction ref.size() - length below from wrapping.
  if (start + length > rec.size() || length > ref.size()) return std::nullopt;
  const std::vector<float> window(rec.begin() + static_cast<std::ptrdiff_t>(start),
                                  rec.begin() + static_cast<std::ptrdiff_t>(start + length));
  // The song cannot be further in than the recording is long, plus the window's start.
  const size_t last = std::min(ref.size() - length, rec.size() + start);
  double best = -1.0;
  size_t bestAt = 0;
  for (size_t at = 0; at <= last; ++at) {
    const double c = Correlation(window, ref, at);
    if (c > best) {
      best = c;
      bestAt = at;
    }
  }
  // Then frame by frame around the coarse match.
  const std::vector<float> recFull = Mono(recording, 1);
  const std::vector<float> refFull = Mono(reference, 1);
  const size_t startFull = start * kFactor;
  const std::vector<float> windowFull(
      recFull.begin() + static_cast<std::ptrdiff_t>(startFull),
      recFull.begin() + static_cast<std::ptrdiff_t>(startFull + kWindowFrames));
  best = -1.0;
  int64_t bestFull = 0;
  // The coarse match is only as fine as one box of 16 frames, so two boxes either side are tried.
  // The index is signed because the range may begin below 0 near the song's start.
  for (int64_t at = static_cast<int64_t>(bestAt * kFactor) - 2 * static_cast<int64_t>(kFactor);
       at <= static_cast<int64_t>(bestAt * kFactor) + 2 * static_cast<int64_t>(kFactor); ++at) {
    if (at < 0 || static_cast<size_t>(at) + kWindowFrames > refFull.size()) continue;
    const double c = Correlation(windowFull, refFull, static_cast<size_t>(at));
    if (c > best) {
      best = c;
      bestFull = at;
    }
  }
  // Some position always scores best, even for unrelated sound, so a weak best counts as no match.
  if (best < 0.9) return std::nullopt;
  return bestFull - static_cast<int64_t>(startFull);
}

// A positive lead means the picture is ahead of the sound. For a frame shown 2 s into a recording
// whose song starts at 0.5 s, the sound is at 1500 ms; a drawn time of 1503 gives a lead of 3 ms.
std::optional<LeadFigures> MeasureLead(const std::vector<FrameLine>& log,
                                       const Recording& recording,
                                       const std::vector<int16_t>& reference) {
  const std::optional<int64_t> offset = FindSongOffset(recording.Samples, reference);
  if (!offset) return std::nullopt;
  std::vector<double> leads;
  for (const FrameLine& line : log) {
    const double recFrame =
        (static_cast<double>(line.WallUs) - recording.FirstFrameWallUs) * kRateHz / 1e6;
    const double songFrame = recFrame + static_cast<double>(*offset);
    // Frames shown outside the recording or the song have no sound to compare with and are left
    // out, so Frames can be smaller than the log.
    if (recFrame < 0.0 || recFrame >= static_cast<double>(recording.Frames())) continue;
    if (songFrame < 0.0 || songFrame >= static_cast<double>(reference.size() / 2)) continue;
    leads.push_back(line.TimeMs - songFrame * 1000.0 / kRateHz);
  }
  if (leads.empty()) return std::nullopt;
  LeadFigures figures;
  figures.Frames = leads.size();
  figures.SongOffset = *offset;
  figures.MedianMs = Percentile(leads, 0.5);
  figures.P5Ms = Percentile(leads, 0.05);
  figures.P95Ms = Percentile(leads, 0.95);
  // Signed leads can cancel out: -5 and 5 have a median of 0, but their magnitudes have a median
  // of 5.
  std::vector<double> magnitudes;
  for (double lead : leads) {
    magnitudes.push_back(std::fabs(lead));
    figures.MaxMs = std::max(figures.MaxMs, std::fabs(lead));
  }
  figures.MedianAbsMs = Percentile(magnitudes, 0.5);
  figures.P95AbsMs = Percentile(magnitudes, 0.95);
  return figures;
}

StepFigures FrameSteps(const std::vector<FrameLine>& log, int32_t fromMs, int32_t toMs) {
  StepFigures figures;
  std::vector<double> wallSteps, timeSteps;
  for (size_t i = 1; i < log.size(); ++i) {
    const FrameLine& a = log[i - 1];
    const FrameLine& b = log[i];
    // A step counts only if it starts at or after fromMs and ends by toMs; a fromMs of 1 leaves
    // out the frames still at time 0.
    if (a.TimeMs < fromMs || b.TimeMs > toMs) continue;
    wallSteps.push_back(static_cast<double>(b.WallUs - a.WallUs) / 1000.0);
    timeSteps.push_back(b.TimeMs - a.TimeMs);
  }
  figures.Steps = timeSteps.size();
  if (figures.Steps == 0) return figures;
  figures.MedianFrameMs = Percentile(wallSteps, 0.5);
  size_t repeats = 0, withinFrame = 0, withinWall = 0;
  for (size_t i = 0; i < timeSteps.size(); ++i) {
    if (timeSteps[i] == 0.0) ++repeats;
    // The first test compares with the usual interval, the second with this frame's own. With a
    // 16.7 ms median, a frame that took 30 ms and advanced the song 30 ms passes only the second.
    if (std::fabs(timeSteps[i] - figures.MedianFrameMs) <= 2.0) ++withinFrame;
    if (std::fabs(timeSteps[i] - wallSteps[i]) <= 2.0) ++withinWall;
    figures.MaxStepErrorMs =
        std::max(figures.MaxStepErrorMs, std::fabs(timeSteps[i] - figures.MedianFrameMs));
  }
  // Steps cannot be 0 here because of the early return above.
  const auto share = [&](size_t count) {
    return static_cast<double>(count) / static_cast<double>(figures.Steps);
  };
  figures.RepeatShare = share(repeats);
  figures.WithinFrameShare = share(withinFrame);
  figures.WithinWallShare = share(withinWall);
  return figures;
}

std::string Describe(const LeadFigures& lead) {
  char text[256];
  std::snprintf(text, sizeof(text),
                "lead over %zu frames: median %.1f ms (p5 %.1f, p95 %.1f), max |lead| %.1f; "
                "|lead| median %.1f, p95 %.1f",
                lead.Frames, lead.MedianMs, lead.P5Ms, lead.P95Ms, lead.MaxMs, lead.MedianAbsMs,
                lead.P95AbsMs);
  return text;
}

std::string Describe(const StepFigures& steps) {
  // snprintf cuts a text that would not fit instead of writing past the buffer.
  char text[256];
  std::snprintf(text, sizeof(text),
                "%zu steps, median frame %.2f ms: %.1f %% repeat a time; %.1f %% within 2 ms "
                "of the frame interval (worst off by %.1f ms), %.1f %% of their own frame's",
                steps.Steps, steps.MedianFrameMs, 100.0 * steps.RepeatShare,
                100.0 * steps.WithinFrameShare, steps.MaxStepErrorMs,
                100.0 * steps.WithinWallShare);
  return text;
}

}  // namespace ket::sync
