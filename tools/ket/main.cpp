// ket [FILE]: the show. The driver runs the start dialog, the full-screen display and the
// music on the real platform (SDL2, libopenmpt, Dear ImGui) and calls the show's timeline at
// its three steps. The music is FILE, or vorn.it from the working directory, else from the
// installed data folder.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/files.h"
#include "common/version.h"
#include "display/display.h"
#include "platform/sdl/sdl_platform.h"
#include "show/driver.h"
#include "show/frame_log.h"
#include "show/music.h"
#include "show/timeline.h"

namespace {

constexpr const char* kProgram = "ket";
#if defined(_WIN32)
constexpr const char* kSoundChoice = "";
#else
constexpr const char* kSoundChoice =
    "The sound goes to PulseAudio, else ALSA; SDL_AUDIODRIVER=pulseaudio, alsa or dummy\n"
    "(silence) chooses one, AUDIODEV names the ALSA device.\n";
#endif

// Why a module could not be loaded, as far as the file system tells: its own reason when
// the file cannot be opened, else the content was not a module the library could play.
std::string LoadFailureReason(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(ket::FilePath(path), error);
  if (status.type() == std::filesystem::file_type::not_found) return std::strerror(ENOENT);
  if (error) return error.message();
  if (status.type() == std::filesystem::file_type::directory) return std::strerror(EISDIR);
  if (std::FILE* file = ket::OpenFile(path, "rb")) {
    std::fclose(file);
    return "not a module the music library can play";
  }
  return std::strerror(errno);
}

std::string Help() {
  return "usage: ket [--frame-log LOG] [FILE]\n"
         "Plays the show full screen after a start dialog that chooses the depth and the\n"
         "resolution; Escape ends it. The music is FILE, an Impulse Tracker module, or else\n"
         "vorn.it, looked for in " +
         ket::DataFoldersShown() +
         ".\n"
         "  -h, --help         this help\n"
         "      --version      the version\n"
         "      --frame-log LOG\n"
         "                     append a line per frame shown to LOG: the wall-clock time in\n"
         "                     microseconds since 1970 just after the frame reached the\n"
         "                     screen, then the order, row, time in ms and level it was\n"
         "                     drawn from (for reports of the picture out of step)\n" +
         std::string(kSoundChoice) + "Without a display, " + ket::ProgramFileName("ket-capture") +
         " renders the show to a video instead.\n";
}

}  // namespace

int main(int argc, char** argv) {
  ket::SdlPlatform::AttachToParentConsole();
  const ket::CommandLineOption options[] = {{"--frame-log", true}};
  ket::ParsedCommandLine line;
  const std::string help = Help();
  if (const auto status = ket::ReadCommandLine(
          argc, argv,
          {.Program = kProgram, .Help = help, .Options = options, .Positionals = {"FILE"}}, line)) {
    return *status;
  }
  const bool given = !line.Positionals.empty();
  std::string module = ket::kModuleFileName;
  if (given) {
    module = line.Positionals[0];
  } else if (const std::filesystem::path found = ket::FindDataFile(module); !found.empty()) {
    module = ket::PathText(found);
  }

  ket::FrameLog frameLog;
  ket::PresentedObserver presented = nullptr;
  if (const auto path = line.Value("--frame-log")) {
    if (!frameLog.Open(*path)) {
      return ket::RuntimeError(
          kProgram, "cannot write the frame log " + ket::Quoted(*path) + ": " + frameLog.Error());
    }
    presented = [&frameLog](uint64_t, const ket::MusicPosition& p) { frameLog.Presented(p); };
  }

  ket::SdlPlatform platform;
  platform.Install(&ket::DisplayResources());
  const int status = ket::WinMain(ket::KetShow(), module.c_str(), presented);
  // The boxes keep their fixed texts; these lines say what they cannot.
  if (ket::Driver.Outcome == ket::DriverOutcome::SongLoadFailed) {
    const std::string where = given ? "" : " (looked in " + ket::DataFoldersShown() + ")";
    std::fprintf(stderr, "ket: cannot load the music %s%s: %s\n", ket::Quoted(module).c_str(),
                 where.c_str(), LoadFailureReason(module).c_str());
  } else if (ket::Driver.Outcome == ket::DriverOutcome::DisplayFailed && !platform.HasDisplay()) {
    std::fprintf(stderr, "ket: no display: %s, or render the show to a video with %s\n",
                 ket::SdlPlatform::NoDisplayReason().c_str(),
                 ket::ProgramFileName("ket-capture").c_str());
  }
  return status;
}
