// What differs between the desktops SDL runs on: the display's scale, the console of a
// window program and the system's own message box. Windows has its calls; Linux reads the
// X server's Xft.dpi; elsewhere each falls back to SDL's portable behaviour.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/files.h"
#include "platform/sdl/sdl_parts.h"
#include "platform/sdl/sdl_platform.h"

// The system headers last: their macros must not reach ours.
#if defined(_WIN32)
#define NOMINMAX 1
#define WIN32_LEAN_AND_MEAN
#include <SDL_syswm.h>
#include <windows.h>

#include <cstdio>
#elif defined(__linux__)
#include <dlfcn.h>
#endif

namespace ket {

namespace {

// The scale a dots-per-inch figure means (96 is 100%), within what a dialog can use.
float ScaleOfDpi(double dpi) {
  if (!(dpi > 0)) return 1.0f;
  const double scale = dpi / 96.0;
  return static_cast<float>(scale < 1.0 ? 1.0 : scale > 4.0 ? 4.0 : scale);
}

#if defined(_WIN32)

bool HasHandle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

#elif defined(__linux__)

// The Xft.dpi resource the desktop sets on the X server (what GTK and Qt programs scale
// by), read through the X library SDL itself loads; 0 when there is none.
double XftDpi() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return 0;
  using Open = void* (*)(const char*);
  using Resources = char* (*)(void*);
  using Close = int (*)(void*);
  const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
  const auto resources = reinterpret_cast<Resources>(dlsym(x11, "XResourceManagerString"));
  const auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
  double dpi = 0;
  if (open != nullptr && resources != nullptr && close != nullptr) {
    if (void* display = open(nullptr)) {
      if (const char* text = resources(display)) dpi = sdl::XftDpiOf(text);
      close(display);
    }
  }
  dlclose(x11);
  return dpi;
}

#endif

}  // namespace

namespace sdl {

double XftDpiOf(std::string_view resources) {
  // One "name:\tvalue" per line; the name may carry leading blanks.
  size_t start = 0;
  while (start < resources.size()) {
    size_t end = resources.find('\n', start);
    if (end == std::string_view::npos) end = resources.size();
    std::string_view line = resources.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kName = "Xft.dpi:";
    if (line.substr(0, kName.size()) != kName) continue;
    const std::string value(line.substr(kName.size()));
    char* parsed = nullptr;
    const double dpi = std::strtod(value.c_str(), &parsed);
    return parsed != value.c_str() && dpi > 0 ? dpi : 0;
  }
  return 0;
}

float DisplayScale() {
#if defined(_WIN32)
  // The program declares itself DPI-aware (its manifest), so Windows reports the real
  // setting instead of pretending 96 and stretching the window's pixels.
  using SystemDpi = UINT(WINAPI*)();
  if (const HMODULE user = GetModuleHandleW(L"user32.dll")) {
    if (const auto forSystem =
            // Through the generic function pointer, which is how a looked-up entry point
            // is meant to be turned into its real type.
        reinterpret_cast<SystemDpi>(
            reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDpiForSystem")))) {
      return ScaleOfDpi(forSystem());
    }
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return ScaleOfDpi(dpi);
#elif defined(__linux__)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return 1.0f;
  return ScaleOfDpi(XftDpi());
#else
  return 1.0f;
#endif
}

bool SystemMessageBox(SDL_Window* owner, const char* text, const char* caption, uint32_t type) {
#if defined(_WIN32)
  HWND window = nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (owner != nullptr && SDL_GetWindowWMInfo(owner, &info) == SDL_TRUE) {
    window = info.info.win.window;
  }
  // A missing text or caption shows as an empty one, not the system's "Error".
  return MessageBoxW(window, WideText(text != nullptr ? text : "").c_str(),
                     WideText(caption != nullptr ? caption : "").c_str(), type) != 0;
#else
  (void)type;
  return SDL_ShowSimpleMessageBox(0, caption, text, owner) == 0;
#endif
}

}  // namespace sdl

void SdlPlatform::AttachToParentConsole() {
#if defined(_WIN32)
  // A window program gets no console of its own. Started from a console, its text goes
  // to that one; output already sent elsewhere (a pipe, a file) stays where it goes.
  const bool out = HasHandle(STD_OUTPUT_HANDLE);
  const bool err = HasHandle(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
#endif
}

}  // namespace ket
