// show/frame_loop.h — the one loop that turns a clock's positions into presented frames, for
// the show on a screen and for the offline capture alike.
//
// Contract:
//  * A FrameClock says where the music is for each frame: NextFrame() gives the position the
//    next frame is drawn from, or nothing once the clock has no more to give (an offline
//    song that ended before its show did). LiveMusicClock reads the music library's playing
//    song as the show always has: GetRow, GetOrder, GetTime, then GetCurrentVU(0), once per
//    frame, and never runs out. The capture's clock renders the music itself (capture/
//    frame_loop.h); a clock that seeks, pauses or loops is one more kind of FrameClock.
//  * AdoptScreen() fills Screen from the opened display (GetScreenWidth, GetScreenHeight,
//    GetScreenBuffer) and clears the buffer: the one place both the show and the capture
//    take their canvas from.
//  * RunFrames(show, clock, steps) runs passes until the show ends. Each pass: the clock's
//    position; Show's MusicPosition set from it (QuitRequested untouched) and
//    show.ComposeFrame handed the frame's context (ScreenTarget() and the position) as a
//    value; steps.Surface.Present; steps.Presented (the frame and its position, just after
//    the present returned); steps.Handle, whose reason, if it gives one, ends the loop at
//    once; steps.Surface.Clear; then the ending: the show's End reached (EndsShow) sets
//    QuitRequested and ends the loop, as does QuitRequested set during the pass or
//    steps.Complete() saying nothing more is wanted; steps.Progress (frames so far, the
//    position, whether it is the last) after every whole pass.
//  * RunFrames calls nothing else: PrepareShow, starting the music and ReleaseShow are the
//    caller's, since the show and the capture order them differently around their clocks.
//  * The result counts the passes that ended whole (a pass ended by Handle's reason is not
//    counted), says whether the clock ran out and holds Handle's reason.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/screen.h"
#include "platform/music_library.h"
#include "show/driver.h"

namespace ket {

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual std::optional<MusicPosition> NextFrame() = 0;
};

// The playing song's position as the music library reports it.
class LiveMusicClock final : public FrameClock {
 public:
  explicit LiveMusicClock(SongHandle song) : song_(song) {}
  std::optional<MusicPosition> NextFrame() override;

 private:
  SongHandle song_;
};

// Where the frame goes: the display's presentation and the clearing of the buffer unless a
// test puts something else in.
struct FrameSurface {
  std::function<void()> Present;
  std::function<void()> Clear;
};
FrameSurface DisplayFrameSurface();

struct FrameLoopSteps {
  FrameSurface Surface = DisplayFrameSurface();
  std::function<void(uint64_t frame, const MusicPosition& position)> Presented;
  std::function<std::optional<std::string>(uint64_t frame, const MusicPosition& position)> Handle;
  std::function<bool()> Complete;
  std::function<void(uint64_t frames, const MusicPosition& position, bool last)> Progress;
};

struct FrameRun {
  uint64_t Frames = 0;
  bool ClockEnded = false;
  std::optional<std::string> Failure;
};

void AdoptScreen();
FrameRun RunFrames(const ShowOperations& show, FrameClock& clock, const FrameLoopSteps& steps);

}  // namespace ket
