// What a show program does alike on every platform: its capture, its music's place and
// its start dialog. See show_parts.h for the contract.
#include <filesystem>

#include "capture/capture.h"
#include "capture/options.h"
#include "common/command_line.h"
#include "common/files.h"
#include "common/version.h"
#include "showprogram/show_parts.h"

namespace ket {

std::string ShowMusicPath(std::string_view music, std::string_view name) {
  const std::filesystem::path found = FindShowDataFile(music, name);
  return found.empty() ? std::string(music) : PathText(found);
}

int CaptureShowProgram(const ShowDescription& show, const std::string& name, std::string_view music,
                       const std::vector<std::string>& args) {
  ParsedCaptureOptions parsed = ParseCaptureOptions(args);
  const std::string help = CaptureUsage(name + " --capture") + "Here --module defaults to " +
                           std::string(music) + ", this show's music, and the video to " + name +
                           ".mp4.\n";
  if (const auto status = RunStandardOptions(parsed.Standard(), name, help)) return *status;
  CaptureOptions& o = parsed.Options;
  o.Program = name;
  if (o.Module == CaptureOptions{}.Module) o.Module = ShowMusicPath(music, name);
  // The video is named after the show, not after ket.
  if (o.DefaultOutput) o.Video = name + ".mp4";
  return FinishCapture(o, CaptureShow(show.Operations, o));
}

std::unique_ptr<StartDialogFor> ShowStartDialog(const ShowDescription& show,
                                                const std::string& name) {
  const std::string& caption = show.Caption.empty() ? name : show.Caption;
  // The desktop names the show by its main window, so that window carries the same caption
  // as the dialog; the driver creates it later and nothing resets the display state before.
  Display.MainWindowName = caption;
  if (!show.Banner) return std::make_unique<StartDialogFor>(caption, nullptr);
  const ShowBanner& own = *show.Banner;
  const BitmapResource banner{
      .Width = own.Width, .Height = own.Height, .Palette = own.Palette, .Pixels = own.Pixels};
  return std::make_unique<StartDialogFor>(caption, &banner);
}

}  // namespace ket
