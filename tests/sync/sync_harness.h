// sync/sync_harness.h — measuring how far a program's picture runs ahead of its sound, end
// to end: a private sound server with a null sink, its monitor recorded with wall-clock
// times, and the lead of each presented frame computed from the program's frame log, the
// recording and a reference rendering of the same song. Reused by every platform's test
// (the desktop here; the page in Chromium and ket.exe under Wine drive the same tools).
//
// Contract:
//  * SoundServer::Start(folder) runs PulseAudio (no configuration of the machine's, only the
//    native protocol on a socket in `folder` and one null sink "ket_sink" at 44.1 kHz, 16-bit
//    stereo) and waits until it answers; Environment() is the PULSE_SERVER value that
//    reaches it. Kill() ends it at once (SIGKILL, as a crash would); the destructor stops it.
//  * Recording files (written by sync_record): PREFIX.raw, 16-bit little-endian stereo
//    frames of the sink's monitor as captured; PREFIX.times, lines "FRAME WALL_US": the
//    recorded frame FRAME (fractional) left the sink at WALL_US, microseconds of the wall
//    clock since the Unix epoch (from the server's own timing, about every 20 ms).
//  * LoadWav reads a 16-bit stereo PCM WAV (ket-capture's audio.wav) as interleaved samples.
//  * FindSongOffset(recording, reference): the song frame of the recording's frame 0
//    (song frame = recording frame + offset), found by cross-correlation; nothing when no
//    stretch of the recording matches the song (correlation below 0.9).
//  * MeasureLead(log, recording, reference) pairs every frame-log line with the song time
//    leaving the sink at the line's wall time and gives the figures: lead = the time the
//    frame was drawn from minus that song time, in ms (positive: the picture is ahead).
//    Lines before the song is heard or after the recording ends are left out.
//  * FrameSteps(log): how the drawn time moves from frame to frame: the share of frames that
//    repeat the previous one's time; the share of time steps within 2 ms of the frame
//    interval (the median wall step) and the largest difference; and the share within
//    2 ms of their own frame's wall step (which a display's uneven presents disturb).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ket::sync {

inline constexpr int32_t kRateHz = 44100;

class SoundServer {
 public:
  SoundServer() = default;
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool Start(const std::filesystem::path& folder);
  void Kill();
  void Stop();
  std::string Environment() const { return "unix:" + (folder_ / "native").string(); }
  const std::string& Error() const { return error_; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = 0;
  std::string error_;
};

struct FrameLine {
  int64_t WallUs = 0;
  int32_t Order = 0, Row = 0, TimeMs = 0;
  float Level = 0.0f;
};
std::vector<FrameLine> LoadFrameLog(const std::filesystem::path& path);

struct Recording {
  std::vector<int16_t> Samples;  // interleaved stereo
  // The wall time (µs since the epoch) at which recorded frame 0 left the sink: the median
  // over the timing points.
  double FirstFrameWallUs = 0.0;
  size_t Frames() const { return Samples.size() / 2; }
};
// False when either file is missing or holds no timing point.
bool LoadRecording(const std::filesystem::path& prefix, Recording& recording);
std::vector<int16_t> LoadWav(const std::filesystem::path& path);

std::optional<int64_t> FindSongOffset(const std::vector<int16_t>& recording,
                                      const std::vector<int16_t>& reference);

struct LeadFigures {
  size_t Frames = 0;  // lines measured
  double MedianMs = 0, P5Ms = 0, P95Ms = 0, MaxMs = 0;
  double MedianAbsMs = 0, P95AbsMs = 0;
  int64_t SongOffset = 0;
};
std::optional<LeadFigures> MeasureLead(const std::vector<FrameLine>& log,
                                       const Recording& recording,
                                       const std::vector<int16_t>& reference);

struct StepFigures {
  size_t Steps = 0;
  double RepeatShare = 0;       // of the steps
  double MaxStepErrorMs = 0;    // the largest |time step - frame interval|
  double WithinFrameShare = 0;  // of the steps within 2 ms of the frame interval
  double WithinWallShare = 0;   // of the steps within 2 ms of their own wall step
  double MedianFrameMs = 0;     // the median wall step
};
// Over the lines whose time lies between fromMs and toMs (the song playing).
StepFigures FrameSteps(const std::vector<FrameLine>& log, int32_t fromMs, int32_t toMs);

std::string Describe(const LeadFigures& lead);
std::string Describe(const StepFigures& steps);

}  // namespace ket::sync
