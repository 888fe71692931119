// my-show: a show of its own on ket's library. Started without arguments it runs like ket:
// the start dialog, full screen, its music, Escape to leave. With --capture it renders
// offline with ket-capture's options (frames, video, --at positions, progress bar):
//
//   my-show --capture --at 2:0 --out frame.png
//
// Its music is my-show.it from the working directory, else the one built beside it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/options.h"
#include "common/command_line.h"
#include "display/display.h"
#include "music.h"
#include "platform/sdl/sdl_platform.h"
#include "scenes.h"
#include "show/driver.h"

namespace {

std::string ModulePath() {
  constexpr const char* kName = "my-show.it";
  return std::filesystem::is_regular_file(kName) ? kName : MY_SHOW_MODULE;
}

const ket::ShowOperations kShow{
    .PrepareShow = myshow::PrepareScenes,
    .ComposeFrame = myshow::ComposeScene,
    .ReleaseShow = myshow::ReleaseScenes,
    // The show ends on its music's last row, not at ket's order 12.
    .End = ket::ShowEnd{.Order = myshow::kMusicOrders - 1, .Row = myshow::kMusicRows - 1},
};

constexpr const char* kProgram = "my-show";

int Capture(const std::vector<std::string>& args) {
  ket::ParsedCaptureOptions parsed = ket::ParseCaptureOptions(args);
  const std::string help = ket::CaptureUsage(std::string(kProgram) + " --capture") +
                           "Here --module defaults to this show's own music, my-show.it.\n";
  if (const auto status = ket::RunStandardOptions(parsed.Standard(), kProgram, help)) {
    return *status;
  }
  ket::CaptureOptions& o = parsed.Options;
  o.Program = kProgram;
  // Without --module the show captures its own music, not ket's.
  if (o.Module == ket::CaptureOptions{}.Module) o.Module = ModulePath();
  return ket::FinishCapture(o, ket::CaptureShow(kShow, o));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = ket::ProgramArguments(argc, argv);
  if (!args.empty() && args[0] == "--capture") return Capture({args.begin() + 1, args.end()});
  // Anything else is --help, --version or a mistake, answered as every ket program does.
  const ket::ParsedCommandLine parsed = ket::ParseCommandLine(args, {});
  const std::string help =
      "usage: my-show [--capture CAPTURE-OPTIONS]\n"
      "Plays the show full screen after its start dialog; Escape leaves.\n"
      "'my-show --capture --help' lists the options of an offline capture.\n";
  if (const auto status = ket::RunStandardOptions(parsed, kProgram, help)) return *status;
  if (const auto error = ket::PositionalError(parsed.Positionals, {}, 0)) {
    return ket::UsageError(kProgram, *error);
  }
  ket::SdlPlatform platform;
  platform.Install(&ket::DisplayResources());
  return ket::WinMain(kShow, ModulePath());
}
