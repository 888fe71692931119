// show/driver.h — the show from its first step to its last.
//
// Contract:
//  * WinMain(show, module) runs the whole show on the platform in Platform and returns the
//    process exit code. Start-up: music library version check (a warning box below 3.5,
//    then on), Init(44100, 32, 2), LoadSong(module) ("vorn.it", kModuleFileName, unless a
//    show of its own names its music), full master volume, the main window, the
//    display set-up, the screen state copied into Screen and cleared, show.PrepareShow,
//    QuitRequested cleared, the song started. Each pass of the main loop: row, order, time
//    and channel-0 level read into Show in that order, show.ComposeFrame, PresentFrame,
//    PumpMessages, the ScreenBuffer cleared; the loop ends after a pass of order 12 or
//    later, or one in which QuitRequested was set. Shutdown: show.ReleaseShow, the cursor
//    shown, the song stopped and freed, the library closed, CloseDisplay; result 0.
//  * A failed Init or LoadSong shows its box ("fmod init error" / "fmod load error", the
//    library's error text) and returns 1 at once, releasing nothing. A failed display
//    set-up shows "directx fukfuk error" / "cant open", stops and frees the song, closes
//    the library and the display, and returns 1 without touching the show's operations:
//    a show that never ran has failed, whatever the box says.
//  * Driver.Song is the loaded song's handle while the show runs. Driver.Outcome tells how
//    the last WinMain ended, so the program can add what the boxes cannot (which file,
//    what to do about a missing display).
#pragma once

#include <functional>
#include <string>

#include "platform/music_library.h"
#include "show/music.h"

namespace ket {

// The three operations of the show's content, called at start-up, once per frame and at
// shutdown.
struct ShowOperations {
  std::function<void()> PrepareShow;
  std::function<void()> ComposeFrame;
  std::function<void()> ReleaseShow;
};

enum class DriverOutcome { Running, Ended, MusicInitFailed, SongLoadFailed, DisplayFailed };

struct DriverState {
  SongHandle Song = SongHandle::None;
  DriverOutcome Outcome = DriverOutcome::Running;
};

extern DriverState Driver;

int WinMain(const ShowOperations& show, const std::string& module = kModuleFileName);

}  // namespace ket
