// show/show_module.h — a show's scenes built as a shared module that a player (ket-studio)
// loads, and swaps for a rebuilt one while the show runs.
//
// Contract:
//  * A show module exports one C function, kShowModuleEntry ("ket_show_module"), giving a
//    ShowModuleInfo: the interface version it was built for (kShowModuleVersion), the show's
//    name and the function that gives its ShowOperations. `ket_add_show` (the CMake
//    package's helper) writes that function for a show; nobody needs to by hand.
//  * A module calls ket's libraries through the player that loads it, which holds the one
//    copy of them (and so of the process-wide screen and show state): the module links none
//    of them itself.
#pragma once

#include <cstdint>

#include "show/driver.h"

namespace ket {

inline constexpr uint32_t kShowModuleVersion = 1;
inline constexpr char kShowModuleEntry[] = "ket_show_module";

struct ShowModuleInfo {
  uint32_t Version = kShowModuleVersion;
  const char* Name = "";
  ShowOperations (*Operations)() = nullptr;
};

using ShowModuleEntryFunction = const ShowModuleInfo* (*)();

}  // namespace ket
