// ket-capture: renders the show offline, frame-exact, to a video through ffmpeg (ket.mp4 by
// default), to PNG frames and a WAV, to PNGs at music positions, or to nothing (for timing).
//
// The command line is read by capture/options.h; the rendering is the capture library's
// CaptureShow (capture/capture.h) run with the show's own PrepareShow / ComposeFrame /
// ReleaseShow, the same call any other show uses for its offline frames. Bad arguments exit
// with 2, a failure while working with 1, Ctrl+C with 130, each after one line on standard
// error.
#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/options.h"
#include "common/command_line.h"
#include "common/version.h"
#include "show/timeline.h"

namespace {

constexpr const char* kProgram = "ket-capture";
constexpr int kInterruptedStatus = 130;  // as a shell reports a command ended by Ctrl+C

// Where the output went, for the line that ends a capture.
std::string Written(const ket::CaptureOptions& o, uint64_t frames) {
  const std::string count = std::to_string(frames) + " frame" + (frames == 1 ? "" : "s");
  switch (o.Mode) {
    case ket::CaptureOutput::Video:
      return "wrote " + o.Video + " (" + count + " at " + std::to_string(o.Fps) +
             " per second, with the music)";
    case ket::CaptureOutput::Frames:
      return "wrote " + count + " and audio.wav into " + o.Out + "/";
    case ket::CaptureOutput::At: {
      std::string files;
      for (const ket::CapturePosition& at : o.At) files += (files.empty() ? "" : ", ") + at.Path;
      return "wrote " + files;
    }
    case ket::CaptureOutput::Null:
      break;
  }
  return "rendered " + count + ", wrote nothing";
}

}  // namespace

int main(int argc, char** argv) {
  ket::ParsedCaptureOptions parsed =
      ket::ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
  ket::ParsedCommandLine standard;
  standard.Help = parsed.Help;
  standard.Version = parsed.Version;
  standard.Error = parsed.Error;
  if (const auto status = ket::RunStandardOptions(standard, kProgram, ket::kCaptureUsage)) {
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
    o.Module = found.string();
  }
  const ket::CaptureResult result = ket::CaptureShow(
      ket::ShowOperations{ket::PrepareShow, ket::ComposeFrame, ket::ReleaseShow}, o);
  for (const std::string& note : result.Notes) {
    std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
  }
  if (result.Interrupted) {
    const std::string kept = o.Mode == ket::CaptureOutput::Frames
                                 ? "; the frames written so far are in " + o.Out + "/"
                                 : "; nothing was written";
    std::fprintf(stderr, "%s: interrupted after %llu frames%s\n", kProgram,
                 static_cast<unsigned long long>(result.Frames), kept.c_str());
    return kInterruptedStatus;
  }
  if (result.BadArguments) return ket::UsageError(kProgram, result.Error);
  if (!result.Error.empty()) return ket::RuntimeError(kProgram, result.Error);
  if (o.Progress) std::fprintf(stderr, "%s: %s\n", kProgram, Written(o, result.Frames).c_str());
  return 0;
}
