// The platform object: one of each SDL implementation, installed into Platform.
#include "platform/sdl/sdl_platform.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/sdl/sdl_parts.h"

namespace ket {

struct SdlPlatform::Parts {
  // The music goes first and the windows last.
  sdl::SdlBackend Backend;
  OsAdapter Os{Backend};
  PresentLead Lead;
  std::unique_ptr<DisplayDevice> Display = sdl::MakeDisplayDevice(Os, &Lead);
  std::unique_ptr<MusicLibrary> Music = sdl::MakeMusicLibrary(true, &Lead);
};

void SdlPlatform::ChooseVideoDrivers() {
  // Our programs start at main() without SDL's own entry point (on Windows it would take
  // over WinMain); this tells SDL the start-up it would have done is done.
  SDL_SetMainReady();
#if defined(_WIN32)
  // Windows has one display system, whatever a DISPLAY variable (under Wine) may say.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "windows");
#else
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') return;
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
  };
  // X11 first where both are named, as SDL itself prefers.
  std::string drivers;
  if (named("DISPLAY")) drivers = "x11";
  if (named("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "offscreen" : drivers.c_str());
#endif
}

float SdlPlatform::DisplayScale() {
  return sdl::VideoAvailable() ? sdl::DisplayScale() : 1.0f;
}

SdlPlatform::SdlPlatform() {
  ChooseVideoDrivers();
  // Ctrl+C in a terminal ends the process the usual way instead of becoming a window event
  // that the modal dialog would ignore.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  parts_ = std::make_unique<Parts>();
}

SdlPlatform::~SdlPlatform() {
  if (Platform.Os == &parts_->Os) Platform = PlatformState{};
  parts_.reset();
  SDL_Quit();
}

void SdlPlatform::Install(const ResourceTable* resources) {
  parts_->Os.SetResources(resources);
  Platform = PlatformState{
      .Os = &parts_->Os, .Display = parts_->Display.get(), .Music = parts_->Music.get()};
}

OsServices& SdlPlatform::Os() {
  return parts_->Os;
}
DisplayDevice& SdlPlatform::Display() {
  return *parts_->Display;
}
MusicLibrary& SdlPlatform::Music() {
  return *parts_->Music;
}
bool SdlPlatform::HasDisplay() const {
  return sdl::VideoAvailable();
}

std::string SdlPlatform::NoDisplayReason() {
  // Started here if it was not, so that SDL's reason is the one of this attempt.
  const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  const std::string failure = started ? "" : SDL_GetError();
  if (started && sdl::VideoAvailable()) return "";
#if !defined(_WIN32)
  const auto value = [](const char* variable) {
    const char* text = std::getenv(variable);
    return std::string(text != nullptr ? text : "");
  };
  // A driver chosen in the environment is what failed, whatever DISPLAY says.
  if (const std::string chosen = value("SDL_VIDEODRIVER"); !chosen.empty()) {
    if (started) {
      return "SDL_VIDEODRIVER names the video driver '" + std::string(SDL_GetCurrentVideoDriver()) +
             "', which shows nothing on a screen";
    }
    return "SDL_VIDEODRIVER names the video driver '" + chosen + "', which cannot start (" +
           failure + ")";
  }
  std::string named;
  int count = 0;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (value(variable).empty()) continue;
    named += (named.empty() ? "" : " and ") + std::string(variable) + "=" + value(variable);
    ++count;
  }
  if (count > 0) {
    return std::string(count > 1 ? "the displays " : "the display ") + named +
           (count > 1 ? " name" : " names") + " cannot be opened (" + failure + ")";
  }
  return "set DISPLAY to a running X display";
#else
  return "the Windows display cannot be opened (" + failure + ")";
#endif
}

}  // namespace ket
