// ket-capture: renders the show offline, frame-exact, to PNG frames and a WAV, to a video
// through ffmpeg, to PNGs at music positions, or to nothing (for timing).
//
// The frames come from the show's own PrepareShow / ComposeFrame / ReleaseShow, run by the
// offline frame loop (capture/frame_loop.h), and pass through the presentation's conversion
// into an offscreen surface of the chosen depth, so a 15-, 16- or 24-bit capture looks as
// it would on screen. The music is its own clock, so two runs with the same arguments write
// identical files.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/frame_loop.h"
#include "capture/options.h"
#include "capture_display.h"
#include "offline_music.h"
#include "progress.h"
#include "show/score.h"
#include "show/timeline.h"
#include "sinks.h"

namespace ket {
namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "ket-capture: %s\n", message.c_str());
  std::exit(2);
}

// The expected number of frames: to the show's end, or for --at to the order after the
// last position asked for.
uint64_t ExpectedFrames(const CaptureOptions& o, const OfflineMusic& music) {
  int32_t lastAtOrder = 0;
  for (const CapturePosition& at : o.At) lastAtOrder = std::max(lastAtOrder, at.Order);
  double seconds = music.SecondsToOrder(kShowEndOrder);
  if (o.Mode == CaptureOutput::At && lastAtOrder < kShowEndOrder) {
    seconds = music.SecondsToOrder(lastAtOrder + 1);
  }
  return seconds >= 0 ? static_cast<uint64_t>(seconds * o.Fps) + 1 : 0;
}

int Run(const CaptureOptions& o) {
  OfflineMusic music;
  if (const std::string error = music.Open(o.Module); !error.empty()) Fail(error);
  CaptureDisplay display(o.Width, o.Height, o.Depth);
  std::string error;
  const std::unique_ptr<CaptureSink> sink = MakeCaptureSink(o, display, error);
  if (!sink) Fail(error);

  CaptureProgress progress(ProgressModeFor(o.Progress, isatty(STDERR_FILENO) != 0),
                           ExpectedFrames(o, music), stderr);
  const FrameLoopEnd end =
      RunFrameLoop(ShowOperations{PrepareShow, ComposeFrame, ReleaseShow}, music, o.Fps,
                   FrameSurface{[&] { display.Present(); }, [&] { display.Clear(); }}, *sink,
                   [&](uint64_t frames, const MusicPosition& p, bool last) {
                     progress.Update(frames, p, last);
                   });
  progress.Done();

  std::vector<std::string> notes;
  const std::string failure = sink->Finish(end, notes);
  if (!failure.empty()) Fail(failure);
  for (const std::string& note : notes) std::fprintf(stderr, "ket-capture: %s\n", note.c_str());
  return 0;
}

}  // namespace
}  // namespace ket

int main(int argc, char** argv) {
  // A dying ffmpeg must give an error line, not kill us with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  const ket::ParsedCaptureOptions parsed =
      ket::ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.Help) {
    std::fputs(ket::kCaptureUsage, stdout);
    return 0;
  }
  if (!parsed.Error.empty()) ket::Fail(parsed.Error);
  return ket::Run(parsed.Options);
}
