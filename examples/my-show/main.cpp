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
#include "display/display.h"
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
};

int Capture(const std::vector<std::string>& args) {
  ket::ParsedCaptureOptions parsed = ket::ParseCaptureOptions(args);
  if (parsed.Help || parsed.Version) {
    std::puts("usage: my-show [--capture CAPTURE-OPTIONS]\nCAPTURE-OPTIONS as for ket-capture:");
    std::fputs(ket::kCaptureUsage, stdout);
    return 0;
  }
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "my-show: %s\n", parsed.Error.c_str());
    return 2;
  }
  // Without --module the show captures its own music, not ket's.
  if (parsed.Options.Module == ket::CaptureOptions{}.Module) parsed.Options.Module = ModulePath();
  const ket::CaptureResult result = ket::CaptureShow(kShow, parsed.Options);
  if (!result.Error.empty()) {
    std::fprintf(stderr, "my-show: %s\n", result.Error.c_str());
    return 2;
  }
  for (const std::string& note : result.Notes) std::fprintf(stderr, "my-show: %s\n", note.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--capture") return Capture({args.begin() + 1, args.end()});
  if (!args.empty()) {
    std::fprintf(stderr, "usage: my-show [--capture CAPTURE-OPTIONS]\n");
    return 2;
  }
  ket::SdlPlatform platform;
  platform.Install(&ket::DisplayResources());
  return ket::WinMain(kShow, ModulePath());
}
