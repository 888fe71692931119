// A show's own program. See show_program.h for the contract.
#include "showprogram/show_program.h"

#include <cstdio>
#include <filesystem>

#include "capture/capture.h"
#include "capture/options.h"
#include "common/command_line.h"
#include "common/files.h"
#include "common/version.h"
#include "display/display.h"
#include "platform/sdl/sdl_platform.h"

namespace ket {

namespace {

// The music's path, or its bare name when no folder holds it (the load then fails and says
// where it looked).
std::string MusicPath(std::string_view music, std::string_view name) {
  const std::filesystem::path found = FindShowDataFile(music, name);
  return found.empty() ? std::string(music) : PathText(found);
}

int Capture(const ShowDescription& show, const std::string& name, std::string_view music,
            const std::vector<std::string>& args) {
  ParsedCaptureOptions parsed = ParseCaptureOptions(args);
  const std::string help = CaptureUsage(name + " --capture") + "Here --module defaults to " +
                           std::string(music) + ", this show's music, and the video to " + name +
                           ".mp4.\n";
  if (const auto status = RunStandardOptions(parsed.Standard(), name, help)) return *status;
  CaptureOptions& o = parsed.Options;
  o.Program = name;
  if (o.Module == CaptureOptions{}.Module) o.Module = MusicPath(music, name);
  // The video is named after the show, not after ket.
  if (o.DefaultOutput) o.Video = name + ".mp4";
  return FinishCapture(o, CaptureShow(show.Operations, o));
}

}  // namespace

int RunShowProgram(const ShowDescription& show, std::string_view name_view, std::string_view music,
                   const std::vector<std::string>& args) {
  const std::string name(name_view);
  SdlPlatform::AttachToParentConsole();
  if (!args.empty() && args[0] == "--capture") {
    return Capture(show, name, music, {args.begin() + 1, args.end()});
  }
  const ParsedCommandLine parsed = ParseCommandLine(args, {});
  const std::string help = "usage: " + name +
                           " [--capture CAPTURE-OPTIONS]\n"
                           "Plays the show full screen after its start dialog; Escape leaves.\n"
                           "'" +
                           name + " --capture --help' lists the options of an offline capture.\n";
  if (const auto status = RunStandardOptions(parsed, name, help)) return *status;
  if (const auto error = PositionalError(parsed.Positionals, {}, 0)) {
    return UsageError(name, *error);
  }

  std::optional<BitmapResource> banner;
  if (show.Banner) {
    const ShowBanner& own = *show.Banner;
    banner = BitmapResource{
        .Width = own.Width, .Height = own.Height, .Palette = own.Palette, .Pixels = own.Pixels};
  }
  const StartDialogFor dialog(show.Caption.empty() ? name : show.Caption,
                              banner ? &*banner : nullptr);
  SdlPlatform platform;
  platform.Install(&dialog.Table());
  const std::string module = MusicPath(music, name);
  const int status = WinMain(show.Operations, module);
  if (Driver.Outcome == DriverOutcome::SongLoadFailed) {
    std::fprintf(stderr, "%s: cannot load the music %s (looked in %s)\n", name.c_str(),
                 Quoted(module).c_str(), ShowDataFoldersShown(name).c_str());
  } else if (Driver.Outcome == DriverOutcome::DisplayFailed && !platform.HasDisplay()) {
    std::fprintf(stderr, "%s: no display: %s, or render the show to a video with %s --capture\n",
                 name.c_str(), SdlPlatform::NoDisplayReason().c_str(), name.c_str());
  }
  return status;
}

}  // namespace ket
