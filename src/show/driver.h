// show/driver.h — the show from its first step to its last.
//
// Contract:
//  * WinMain(show, module) runs the whole show on the platform in Platform and returns the
//    process exit code. Start-up: music library version check (a warning box below 3.5,
//    then on), Init(44100, 32, 2), LoadSong(module) ("vorn.it", kModuleFileName, unless a
//    show of its own names its music), full master volume, the main window, the
//    display set-up, the screen state copied into Screen and cleared, show.PrepareShow,
//    QuitRequested cleared, the song started. Each pass of the main loop: row, order, time
//    and channel-0 level read in that order, ComposeOneFrame, PresentFrame,
//    show.FramePresented (when set) with the position drawn, PumpMessages, the ScreenBuffer
//    cleared; the loop ends after the pass at which the show
//    ends (show.End, see below), or one in which QuitRequested was set. Shutdown: show.ReleaseShow,
//    the cursor shown, the song stopped and freed, the library closed, CloseDisplay; result 0.
//  * A failed Init or LoadSong shows its box ("fmod init error" / "fmod load error", the
//    library's error text) and returns 1 at once, releasing nothing. A failed display
//    set-up shows "directx fukfuk error" / "cant open", stops and frees the song, closes
//    the library and the display, and returns 1 without touching the show's operations:
//    a show that never ran has failed, whatever the box says.
//  * ComposeOneFrame(show, position): the frame step the driver and the offline capture
//    share: the position becomes Show's (QuitRequested untouched), then show.ComposeFrame.
//  * Driver.Song is the loaded song's handle while the show runs. Driver.Outcome tells how
//    the last WinMain ended, so the program can add what the boxes cannot (which file,
//    what to do about a missing display).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/screen.h"
#include "platform/music_library.h"
#include "show/music.h"

namespace ket {

// Where a show ends in its music: its last frame is the first one composed at order
// Order, row Row or later.
struct ShowEnd {
  int32_t Order = 0;
  int32_t Row = 0;
};

// True when a frame composed at (order, row) is the last of a show ending at `end`.
bool EndsShow(const ShowEnd& end, int32_t order, int32_t row);
// The end as messages name it: "order 12", or "order 11 row 31" when it is not a row 0.
std::string ShowEndText(const ShowEnd& end);

// The three operations of the show's content, called at start-up, once per frame and at
// shutdown, and where the show ends. Without an End the show runs until the viewer leaves
// (an offline capture: until its music has played through). ket's own show ends at the
// first frame of order 12 (show/timeline.h, KetShow).
struct ShowOperations {
  std::function<void()> PrepareShow;
  std::function<void()> ComposeFrame;
  std::function<void()> ReleaseShow;
  std::optional<ShowEnd> End;
  // Told of each frame once its present has returned (the program's frame log).
  std::function<void(const MusicPosition&)> FramePresented = nullptr;
};

void ComposeOneFrame(const ShowOperations& show, const MusicPosition& position);

enum class DriverOutcome { Running, Ended, MusicInitFailed, SongLoadFailed, DisplayFailed };

struct DriverState {
  SongHandle Song = SongHandle::None;
  DriverOutcome Outcome = DriverOutcome::Running;
};

extern DriverState Driver;

int WinMain(const ShowOperations& show, const std::string& module = kModuleFileName);

}  // namespace ket
