// A show's own program in the browser. See show_program.h for the contract: there it is the
// page's program, started without arguments, and a capture under node ("--capture").
#include "platform/web/web_platform.h"
#include "showprogram/show_parts.h"

namespace ket {

int RunShowProgram(const ShowDescription& show, std::string_view name_view, std::string_view music,
                   const std::vector<std::string>& args) {
  const std::string name(name_view);
  if (!args.empty() && args[0] == "--capture") {
    return CaptureShowProgram(show, name, music, {args.begin() + 1, args.end()});
  }
  int exitCode = 0;
  {
    const std::unique_ptr<StartDialogFor> dialog = ShowStartDialog(show, name);
    WebPlatform platform;
    platform.Install(&dialog->Table());
    // The page puts whichever music it serves at this one name in the program's files.
    exitCode = WinMain(show.Operations, kModuleFileName);
  }
  WebPlatform::ReportExit(exitCode);
  return exitCode;
}

}  // namespace ket
