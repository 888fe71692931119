// platform/platform.h — which implementation of the three platform interfaces the
// process runs on.
//
// Contract:
//  * Platform holds the operating-system services, the display device, the music library
//    and the program's resource table. The program (or a test) fills it before the show
//    starts; every subsystem calls the platform only through it.
#pragma once

#include "platform/display_device.h"
#include "platform/music_library.h"
#include "platform/os.h"
#include "platform/resources.h"

namespace ket {

struct PlatformState {
  OsServices* Os = nullptr;
  DisplayDevice* Display = nullptr;
  MusicLibrary* Music = nullptr;
  const ResourceTable* Resources = nullptr;
};

extern PlatformState Platform;

}  // namespace ket
