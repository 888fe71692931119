// ket-capture: renders the show offline, frame-exact, to PNG frames and a WAV, to a video
// through ffmpeg, to a single PNG at a music position, or to nothing (for timing).
//
// The frames come from the show's own PrepareShow / ComposeFrame / ReleaseShow and pass
// through the presentation's conversion into an offscreen surface of the chosen depth, so
// a 15-, 16- or 24-bit capture looks as it would on screen. The music is its own clock:
// frame n first renders its share of 44,100 samples per second, then reads the position
// that the frame is composed from. Nothing depends on the wall clock, so two runs with the
// same arguments write identical files.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture_display.h"
#include "common/screen.h"
#include "offline_music.h"
#include "outputs.h"
#include "show/timeline.h"

namespace ket {
namespace {

constexpr int32_t kLastOrder = 12;  // the show ends after the first frame of this order

enum class Output { Frames, Video, At, Null };

struct Options {
  int32_t Width = 640;
  int32_t Height = 480;
  int Depth = 32;
  uint32_t Fps = 60;
  std::string Module = "vorn.it";
  std::string Out;  // frames directory, or the PNG of --at
  std::string Video;
  int32_t AtOrder = -1;
  int32_t AtRow = -1;
  Output Mode = Output::Frames;
  bool Progress = true;
};

constexpr const char* kUsage =
    "usage: ket-capture [--size 320x240|640x480] [--depth 15|16|24|32] [--fps N]\n"
    "                   [--module FILE] [--quiet]\n"
    "                   [--out DIR | --video FILE.mp4 | --at ORDER:ROW [--out FILE.png] | --null]\n"
    "Renders the show offline. By default every frame becomes DIR/frame-NNNNNN.png (DIR is\n"
    "'capture') with the music in DIR/audio.wav; --video encodes H.264 + AAC with ffmpeg;\n"
    "--at writes the one frame at that music position; --null renders and writes nothing.\n"
    "Defaults: 640x480, 32 bits, 60 frames per second, the module vorn.it.\n";

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "ket-capture: %s\n", message.c_str());
  std::exit(2);
}

bool ParseInt(const std::string& text, long lo, long hi, long& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::strtol(text.c_str(), nullptr, 10);
  return value >= lo && value <= hi;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  int modes = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(arg + " needs a value (see --help)");
      return argv[++i];
    };
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--size") {
      const std::string v = value();
      if (v == "320x240") {
        o.Width = 320, o.Height = 240;
      } else if (v == "640x480") {
        o.Width = 640, o.Height = 480;
      } else {
        Fail("--size must be 320x240 or 640x480, not '" + v + "'");
      }
    } else if (arg == "--depth") {
      const std::string v = value();
      if (!ParseInt(v, 15, 32, n) || (n != 15 && n != 16 && n != 24 && n != 32)) {
        Fail("--depth must be 15, 16, 24 or 32, not '" + v + "'");
      }
      o.Depth = static_cast<int>(n);
    } else if (arg == "--fps") {
      const std::string v = value();
      if (!ParseInt(v, 1, 1000, n))
        Fail("--fps must be a whole number from 1 to 1000, not '" + v + "'");
      o.Fps = static_cast<uint32_t>(n);
    } else if (arg == "--module") {
      o.Module = value();
    } else if (arg == "--out") {
      o.Out = value();
    } else if (arg == "--video") {
      o.Video = value();
      o.Mode = Output::Video;
      ++modes;
    } else if (arg == "--at") {
      const std::string v = value();
      const size_t colon = v.find(':');
      long order = 0, row = 0;
      if (colon == std::string::npos || !ParseInt(v.substr(0, colon), 0, 255, order) ||
          !ParseInt(v.substr(colon + 1), 0, 1023, row)) {
        Fail("--at takes ORDER:ROW, two whole numbers such as 6:32, not '" + v + "'");
      }
      o.AtOrder = static_cast<int32_t>(order);
      o.AtRow = static_cast<int32_t>(row);
      o.Mode = Output::At;
      ++modes;
    } else if (arg == "--null") {
      o.Mode = Output::Null;
      ++modes;
    } else if (arg == "--quiet") {
      o.Progress = false;
    } else {
      Fail("unknown argument '" + arg + "' (see --help)");
    }
  }
  if (modes > 1) Fail("--video, --at and --null exclude each other");
  if (o.Mode == Output::Frames && o.Out.empty()) o.Out = "capture";
  if (o.Mode == Output::At && o.Out.empty()) {
    o.Out = "frame-" + std::to_string(o.AtOrder) + "-" + std::to_string(o.AtRow) + ".png";
  }
  if ((o.Mode == Output::Video || o.Mode == Output::Null) && !o.Out.empty()) {
    Fail("--out goes with frame output or --at, not with --video or --null");
  }
  return o;
}

// Fails early, before minutes of rendering, when a file cannot be created at `path`.
void CheckWritableFile(const std::string& path) {
  const bool existed = std::filesystem::exists(path);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) Fail("cannot write " + path + ": " + std::strerror(errno));
  std::fclose(f);
  if (!existed) std::remove(path.c_str());
}

std::string FormatSeconds(double seconds) {
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

class ProgressBar {
 public:
  ProgressBar(bool enabled, uint64_t expectedFrames)
      : enabled_(enabled), expected_(expectedFrames), start_(Clock::now()) {}

  void Update(uint64_t frames, const MusicPosition& p) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (frames > 1 && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const uint64_t total = std::max(expected_, frames);
    const double fraction =
        total > 0 ? static_cast<double>(frames) / static_cast<double>(total) : 0;
    const double left =
        frames > 0 ? elapsed / static_cast<double>(frames) * static_cast<double>(total - frames)
                   : 0.0;
    constexpr int kBarWidth = 30;
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(stderr, "\r[%s] frame %llu/%llu  order %2d row %3d  %s left ", bar.c_str(),
                 static_cast<unsigned long long>(frames), static_cast<unsigned long long>(total),
                 p.Order, p.Row, FormatSeconds(left).c_str());
    drawn_ = true;
  }

  void Done() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  uint64_t expected_;
  Clock::time_point start_;
  Clock::time_point last_{};
  bool drawn_ = false;
};

int Run(const Options& o) {
  OfflineMusic music;
  if (const std::string error = music.Open(o.Module); !error.empty()) Fail(error);

  std::string videoTemp, wavPath;
  WavWriter wav;
  VideoPipe video;
  if (o.Mode == Output::Video) {
    if (!FfmpegAvailable()) {
      Fail("--video needs ffmpeg, which is not installed (scripts/install-deps installs it)");
    }
    CheckWritableFile(o.Video);
    videoTemp = o.Video + ".video.mp4";
    wavPath = o.Video + ".audio.wav";
  } else if (o.Mode == Output::Frames) {
    std::error_code ec;
    std::filesystem::create_directories(o.Out, ec);
    if (ec || !std::filesystem::is_directory(o.Out)) {
      Fail("cannot create the directory " + o.Out + (ec ? ": " + ec.message() : ""));
    }
    wavPath = o.Out + "/audio.wav";
  } else if (o.Mode == Output::At) {
    CheckWritableFile(o.Out);
  }
  if (!wavPath.empty() && !wav.Open(wavPath)) {
    Fail("cannot write " + wavPath + ": " + std::strerror(errno));
  }
  if (o.Mode == Output::Video) {
    if (const std::string error = video.Start(videoTemp, o.Width, o.Height, o.Fps);
        !error.empty()) {
      Fail(error);
    }
  }

  const double seconds = music.SecondsToOrder(kLastOrder);
  const uint64_t expected = seconds >= 0 ? static_cast<uint64_t>(seconds * o.Fps) + 1 : 0;
  ProgressBar progress(o.Progress, expected);

  CaptureDisplay display(o.Width, o.Height, o.Depth);
  PrepareShow();

  std::vector<uint8_t> rgb;
  bool found = false;
  std::string failure;
  uint64_t frame = 0;
  for (;; ++frame) {
    const MusicPosition p = music.Advance(OfflineMusic::SamplesForFrame(frame, o.Fps));
    if (music.Ended() && music.Audio().empty()) break;  // the song stopped before order 12
    Show.MusicRow = p.Row;
    Show.MusicOrder = p.Order;
    Show.MusicTime = p.TimeMs;
    Show.MusicVU = p.VU;
    ComposeFrame();
    display.Present();

    if (!wavPath.empty() && !wav.Append(music.Audio())) {
      failure = "cannot write " + wavPath;
      break;
    }
    if (o.Mode == Output::Frames || o.Mode == Output::Video ||
        (o.Mode == Output::At && p.Order == o.AtOrder && p.Row == o.AtRow)) {
      SurfaceToRgb(o.Depth, display.Pixels(), display.Pitch(), o.Width, o.Height, rgb);
    }
    if (o.Mode == Output::Frames) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
      if (!WritePng(o.Out + name, o.Width, o.Height, rgb)) {
        failure = "cannot write " + o.Out + name;
        break;
      }
    } else if (o.Mode == Output::Video) {
      if (!video.Write(rgb)) {
        failure = "ffmpeg stopped taking frames";
        break;
      }
    } else if (o.Mode == Output::At && p.Order == o.AtOrder && p.Row == o.AtRow) {
      if (!WritePng(o.Out, o.Width, o.Height, rgb)) failure = "cannot write " + o.Out;
      found = true;
      break;
    }
    progress.Update(frame + 1, p);

    display.Clear();
    if (p.Order > kLastOrder - 1) break;
    if (o.Mode == Output::At && (p.Order > o.AtOrder || music.Ended())) break;
    if (music.Ended()) break;
  }
  progress.Done();
  ReleaseShow();

  if (!wavPath.empty() && !wav.Close() && failure.empty()) failure = "cannot write " + wavPath;
  if (o.Mode == Output::Video) {
    std::string error = video.Finish();
    if (failure.empty() && error.empty()) error = MuxVideoAndAudio(videoTemp, wavPath, o.Video);
    std::remove(videoTemp.c_str());
    std::remove(wavPath.c_str());
    if (failure.empty()) failure = error;
  }
  if (!failure.empty()) Fail(failure);
  if (o.Mode == Output::At && !found) {
    Fail("the music never shows a frame at order " + std::to_string(o.AtOrder) + " row " +
         std::to_string(o.AtRow) + " at " + std::to_string(o.Fps) + " frames per second");
  }
  return 0;
}

}  // namespace
}  // namespace ket

int main(int argc, char** argv) {
  // A dying ffmpeg must give an error line, not kill us with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  const ket::Options options = ket::ParseOptions(argc, argv);
  return ket::Run(options);
}
