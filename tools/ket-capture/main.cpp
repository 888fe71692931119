// ket-capture: renders the show offline, frame-exact, to a video through ffmpeg (ket.mp4 by
// default), to PNG frames and a WAV, to PNGs at music positions, or to nothing (for timing).
//
// The command line is read by capture/options.h; the rendering is the capture library's
// CaptureShow (capture/capture.h) run with the show's own PrepareShow / ComposeFrame /
// ReleaseShow, the same call any other show uses for its offline frames. Bad arguments exit
// with 2, a failure while working with 1, Ctrl+C with 130, each after one line on standard
// error.
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/options.h"
#include "common/command_line.h"
#include "common/files.h"
#include "common/version.h"
#include "show/timeline.h"

namespace {

constexpr const char* kProgram = "ket-capture";

}  // namespace

int main(int argc, char** argv) {
  ket::ParsedCaptureOptions parsed = ket::ParseCaptureOptions(ket::ProgramArguments(argc, argv));
  if (const auto status =
          ket::RunStandardOptions(parsed.Standard(), kProgram, ket::CaptureUsage(kProgram))) {
    return *status;
  }
  ket::CaptureOptions& o = parsed.Options;
  // The default module is looked for as the show looks for it.
  if (o.Module == ket::CaptureOptions{}.Module) {
    const std::filesystem::path found = ket::FindDataFile(o.Module);
    if (found.empty()) {
      return ket::RuntimeError(kProgram, "cannot find the music " + ket::Quoted(o.Module) +
                                             " (looked in " + ket::DataFoldersShown() +
                                             "); --module FILE names another");
    }
    o.Module = ket::PathText(found);
  }
  const ket::CaptureResult result = ket::CaptureShow(ket::KetShow(), o);
  return ket::FinishCapture(o, result);
}
