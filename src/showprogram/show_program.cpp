// A show's own program on the desktop. See show_program.h for the contract.
#include "showprogram/show_program.h"

#include <cstdio>
#include <memory>

#include "common/command_line.h"
#include "common/version.h"
#include "platform/sdl/sdl_platform.h"
#include "showprogram/show_parts.h"

namespace ket {

// Runs a show on the desktop along one of two paths. A leading --capture passes the remaining
// arguments to the offline capture; otherwise the command line is parsed and the show runs through
// WinMain. Afterwards Driver.Outcome only selects an extra line on standard error, and WinMain's
// status is returned unchanged.
int RunShowProgram(const ShowDescription& show, std::string_view name_view, std::string_view music,
                   const std::vector<std::string>& args) {
  const std::string name(name_view);
  SdlPlatform::AttachToParentConsole();
  // Tested before ReadCommandLine, so "--capture --help" reaches the capture's own help, not the
  // text below.
  if (!args.empty() && args[0] == "--capture") {
    return CaptureShowProgram(show, name, music, {args.begin() + 1, args.end()});
  }
  const std::string help = "usage: " + name +
                           " [--capture CAPTURE-OPTIONS]\n"
                           "Plays the show full screen after its start dialog; Escape leaves.\n"
                           "'" +
                           name + " --capture --help' lists the options of an offline capture.\n";
  ParsedCommandLine parsed;
  if (const auto status = ReadCommandLine(args, {.Program = name, .Help = help}, parsed)) {
    return *status;
  }

  // Declared before platform and so destroyed after it, because Install receives a pointer to this
  // dialog's table.
  const std::unique_ptr<StartDialogFor> dialog = ShowStartDialog(show, name);
  SdlPlatform platform;
  platform.Install(&dialog->Table());
  const std::string module = ShowMusicPath(music, name);
  const int status = WinMain(show.Operations, module);
  if (Driver.Outcome == DriverOutcome::SongLoadFailed) {
    std::fprintf(stderr, "%s: cannot load the music %s (looked in %s)\n", name.c_str(),
                 Quoted(module).c_str(), ShowDataFoldersShown(name).c_str());
  } else if (Driver.Outcome == DriverOutcome::DisplayFailed && !platform.HasDisplay()) {
    // Reached only when no display exists; a display failure with one present adds no line here.
    std::fprintf(stderr, "%s: no display: %s, or render the show to a video with %s --capture\n",
                 name.c_str(), SdlPlatform::NoDisplayReason().c_str(), name.c_str());
  }
  return status;
}

}  // namespace ket
