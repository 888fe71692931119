// platform/platform.h — which implementation of the three platform interfaces the
// process runs on.
//
// Contract:
//  * Platform holds the operating-system services, the display device and the music
//    library. The program (or a test) fills it before the show starts; every subsystem calls
//    the platform only through it. The program's resources are no part of it: they go to
//    the operating-system services that show its dialogs (OsAdapter::SetResources).
#pragma once

#include "platform/display_device.h"
#include "platform/music_library.h"
#include "platform/os.h"

namespace ket {

struct PlatformState {
  OsServices* Os = nullptr;
  DisplayDevice* Display = nullptr;
  MusicLibrary* Music = nullptr;
};

extern PlatformState Platform;

}  // namespace ket
