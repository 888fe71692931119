// ket-capture: renders the show offline, frame-exact, to PNG frames and a WAV, to a video
// through ffmpeg, to PNGs at music positions, or to nothing (for timing).
//
// The command line is read by capture/options.h; the rendering is the capture library's
// CaptureShow (capture/capture.h) run with the show's own PrepareShow / ComposeFrame /
// ReleaseShow, the same call any other show uses for its offline frames.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/options.h"
#include "show/timeline.h"

namespace ket {
namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "ket-capture: %s\n", message.c_str());
  std::exit(2);
}

}  // namespace
}  // namespace ket

int main(int argc, char** argv) {
  const ket::ParsedCaptureOptions parsed =
      ket::ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.Help) {
    std::fputs(ket::kCaptureUsage, stdout);
    return 0;
  }
  if (!parsed.Error.empty()) ket::Fail(parsed.Error);
  const ket::CaptureResult result = ket::CaptureShow(
      ket::ShowOperations{ket::PrepareShow, ket::ComposeFrame, ket::ReleaseShow}, parsed.Options);
  if (!result.Error.empty()) ket::Fail(result.Error);
  for (const std::string& note : result.Notes) {
    std::fprintf(stderr, "ket-capture: %s\n", note.c_str());
  }
  return 0;
}
