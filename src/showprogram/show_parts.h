// showprogram/show_parts.h — what the desktop's and the browser's show programs share
// (internal to this library).
//
// Contract:
//  * ShowMusicPath(music, name): the show's music found as show_program.h says, or the bare
//    file name when no folder holds it (the load then fails and says where it looked).
//  * CaptureShowProgram(show, name, music, args): the "--capture" branch of RunShowProgram,
//    args being the arguments after "--capture"; returns the exit status.
//  * ShowStartDialog(show, name): the start dialog's resources with the show's caption (its
//    name when it gives none) and banner (ket's when it gives none). It also names the main
//    window the driver creates after that caption (Display.MainWindowName), so the desktop's
//    title and task switcher show the show's name, not "ket".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "showprogram/show_program.h"

namespace ket {

std::string ShowMusicPath(std::string_view music, std::string_view name);

int CaptureShowProgram(const ShowDescription& show, const std::string& name, std::string_view music,
                       const std::vector<std::string>& args);

std::unique_ptr<StartDialogFor> ShowStartDialog(const ShowDescription& show,
                                                const std::string& name);

}  // namespace ket
