// show/driver.h — the show from its first step to its last.
//
// Contract:
//  * WinMain(show, module) runs the whole show on the platform in Platform and returns the
//    process exit code. Start-up: music library version check (a warning box below 3.5,
//    then on), Init(44100, 32, 2), LoadSong(module) ("vorn.it", kModuleFileName, unless a
//    show of its own names its music), full master volume, the main window, the
//    display set-up, the screen state copied into Screen and cleared, show.PrepareShow,
//    QuitRequested cleared, the song started. The main loop is RunFrames (show/frame_loop.h)
//    on the playing song's LiveMusicClock: each pass reads row, order, time and channel-0
//    level in that order, composes, PresentFrame, tells the presented observer, PumpMessages,
//    clears the ScreenBuffer; the loop ends after the pass at which the show ends (show.End,
//    see below), or one in which QuitRequested was set. Shutdown: show.ReleaseShow, the
//    cursor shown, the song stopped and freed, the library closed, CloseDisplay; result 0.
//  * A failed Init or LoadSong shows its box ("fmod init error" / "fmod load error", the
//    library's error text) and returns 1 at once, releasing nothing. A failed display
//    set-up shows "directx fukfuk error" / "cant open", stops and frees the song, closes
//    the library and the display, and returns 1 without touching the show's operations:
//    a show that never ran has failed, whatever the box says.
//  * FrameContext is what a show's ComposeFrame is handed each frame: the canvas it draws
//    on (the ScreenBuffer as a Target) and the frame's MusicPosition, the same values the
//    loop has put in Screen and Show for the routines that read those.
//  * WinMain's presented observer (the last argument) is called once per frame just after
//    the present returned, with the frame's number and position.
//  * Driver.Song is the loaded song's handle while the show runs. Driver.Outcome tells how
//    the last WinMain ended, so the program can add what the boxes cannot (which file,
//    what to do about a missing display).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/screen.h"
#include "common/target.h"
#include "platform/music_library.h"
#include "show/music.h"

namespace ket {

// Where a show ends in its music: its last frame is the first one composed at order
// Order, row Row or later.
struct ShowEnd {
  int32_t Order = 0;
  int32_t Row = 0;
};

// True when position a comes before b in the song: by order, then by row. Every comparison
// of music positions (a show's end, the capture's --at positions) is this one.
bool PositionBefore(int32_t orderA, int32_t rowA, int32_t orderB, int32_t rowB);
// True when a frame composed at (order, row) is the last of a show ending at `end`: the
// position is not before the end.
bool EndsShow(const ShowEnd& end, int32_t order, int32_t row);
// The end as messages name it: "order 12", or "order 11 row 31" when it is not a row 0.
std::string ShowEndText(const ShowEnd& end);

// The three operations of the show's content, called at start-up, once per frame and at
// shutdown, and where the show ends. Without an End the show runs until the viewer leaves
// (an offline capture: until its music has played through). ket's own show ends at the
// first frame of order 12 (show/timeline.h, KetShow).
struct FrameContext {
  Target Canvas;
  MusicPosition Position;
};

//
// A player that seeks (the studio) reaches a frame by replaying the frames before it from the
// start. Two optional operations make that cheap: AdvanceFrame(position) changes the show's
// frame-to-frame state exactly as ComposeFrame at that position would and draws nothing;
// RewindShow puts that state back where PrepareShow left it. Without AdvanceFrame the frames
// are replayed by composing them into a scratch canvas, without RewindShow by ReleaseShow and
// PrepareShow again.
struct ShowOperations {
  std::function<void()> PrepareShow;
  std::function<void(FrameContext frame)> ComposeFrame;
  std::function<void()> ReleaseShow;
  std::optional<ShowEnd> End;
  std::function<void(const MusicPosition& position)> AdvanceFrame = nullptr;
  std::function<void()> RewindShow = nullptr;
};

enum class DriverOutcome { Running, Ended, MusicInitFailed, SongLoadFailed, DisplayFailed };

struct DriverState {
  SongHandle Song = SongHandle::None;
  DriverOutcome Outcome = DriverOutcome::Running;
};

extern DriverState Driver;

// Called after each present with the frame's number (from 0) and position.
using PresentedObserver = std::function<void(uint64_t frame, const MusicPosition& position)>;

int WinMain(const ShowOperations& show, const std::string& module = kModuleFileName,
            const PresentedObserver& presented = nullptr);

}  // namespace ket
