// The one frame loop. See frame_loop.h for the contract.
#include "show/frame_loop.h"

#include "common/target.h"
#include "display/display.h"
#include "platform/platform.h"
#include "showfx/blend.h"

namespace ket {

namespace {

constexpr int32_t kFlashChannel = 0;

}  // namespace

std::optional<MusicPosition> LiveMusicClock::NextFrame() {
  // Asked in the order the show has always asked: row, order, time, then channel 0's level.
  MusicLibrary& music = *Platform.Music;
  MusicPosition position;
  position.MusicRow = music.GetRow(song_);
  position.MusicOrder = music.GetOrder(song_);
  position.MusicTime = music.GetTime(song_);
  position.MusicVU = music.GetCurrentVU(kFlashChannel);
  return position;
}

FrameSurface DisplayFrameSurface() {
  return {[] { PresentFrame(); }, [] { ClearScreenBuffer(); }};
}

void AdoptScreen() {
  Screen.ScreenWidth = GetScreenWidth();
  Screen.ScreenHeight = GetScreenHeight();
  Screen.ScreenBuffer = GetScreenBuffer();
  ClearScreenBuffer();
}

FrameRun RunFrames(const ShowOperations& show, FrameClock& clock, const FrameLoopSteps& steps) {
  FrameRun run;
  for (;;) {
    const std::optional<MusicPosition> next = clock.NextFrame();
    if (!next) {
      run.ClockEnded = true;
      break;
    }
    const MusicPosition& p = *next;
    // Show is what the process-wide routines read; the show's own step gets it as a value.
    static_cast<MusicPosition&>(Show) = p;
    show.ComposeFrame(FrameContext{.Canvas = ScreenTarget(), .Position = p});
    steps.Surface.Present();
    if (steps.Presented) steps.Presented(run.Frames, p);
    if (steps.Handle) {
      run.Failure = steps.Handle(run.Frames, p);
      if (run.Failure) break;
    }
    steps.Surface.Clear();
    const bool showEnds = show.End && EndsShow(*show.End, p.MusicOrder, p.MusicRow);
    if (showEnds) Show.QuitRequested = true;
    const bool last = Show.QuitRequested || (steps.Complete && steps.Complete());
    ++run.Frames;
    if (steps.Progress) steps.Progress(run.Frames, p, last);
    if (last) break;
  }
  return run;
}

}  // namespace ket
