// A show rendered offline. See capture.h for the contract.
#include "capture/capture.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "capture/capture_display.h"
#include "capture/frame_loop.h"
#include "capture/offline_music.h"
#include "capture/progress.h"
#include "capture/sinks.h"
#include "show/score.h"

namespace ket {

namespace {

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

}  // namespace

CaptureResult CaptureShow(const ShowOperations& show, const CaptureOptions& o) {
  // A dying ffmpeg must give an error line, not end the process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  CaptureResult result;
  OfflineMusic music;
  result.Error = music.Open(o.Module);
  if (!result.Error.empty()) return result;
  CaptureDisplay display(o.Width, o.Height, o.Depth);
  const std::unique_ptr<CaptureSink> sink = MakeCaptureSink(o, display, result.Error);
  if (!sink) return result;

  CaptureProgress progress(ProgressModeFor(o.Progress, isatty(STDERR_FILENO) != 0),
                           ExpectedFrames(o, music), stderr);
  const FrameLoopEnd end = RunFrameLoop(
      show, music, o.Fps, FrameSurface{[&] { display.Present(); }, [&] { display.Clear(); }}, *sink,
      [&](uint64_t frames, const MusicPosition& p, bool last) {
        progress.Update(frames, p, last);
      });
  progress.Done();
  result.Frames = end.Frames;
  result.Error = sink->Finish(end, result.Notes);
  return result;
}

}  // namespace ket
