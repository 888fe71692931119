// platform/sdl/sdl_parts.h — the pieces of the SDL platform that see each other: the
// operating-system services keep the windows, which the display device and the dialog use.
// Included only by the files of this folder.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "platform/window_registry.h"

namespace ket::sdl {

// True when SDL's video runs on a real display (initialising it on first use).
bool VideoAvailable();

// The display's scale for drawn controls: 1 at 96 dots per inch, 2 at 192 (200%), never
// below 1 nor above 4. Windows's setting; on Linux the X server's Xft.dpi resource.
float DisplayScale();
// The Xft.dpi value in the X resources text, 0 when it is not there or not a number.
double XftDpiOf(std::string_view resources);

// The system's own modal message box (Windows's MessageBox with its type; SDL's box
// elsewhere); false when it cannot be shown.
bool SystemMessageBox(SDL_Window* owner, const char* text, const char* caption, uint32_t type);

class SdlOs final : public OsServices {
 public:
  SdlOs() = default;
  ~SdlOs() override;

  int32_t MessageBoxA(WindowHandle owner, const char* text, const char* caption,
                      uint32_t type) override;
  WindowHandle GetForegroundWindow() override;
  void OutputDebugStringA(const char* text) override;
  int32_t ShowCursor(bool show) override;
  InstanceHandle GetModuleHandleA(const char* moduleName) override;
  uint16_t RegisterClassA(const WindowClass& windowClass) override;
  WindowHandle CreateWindowExA(uint32_t exStyle, const char* className, const char* windowName,
                               uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                               WindowHandle parent, uintptr_t menu, InstanceHandle instance,
                               void* param) override;
  bool UpdateWindow(WindowHandle window) override;
  intptr_t DefWindowProcA(WindowHandle window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) override;
  bool ValidateRect(WindowHandle window, const Rect* rect) override;
  bool PeekMessageA(Message* message, WindowHandle window, uint32_t filterMin, uint32_t filterMax,
                    uint32_t removeFlags) override;
  int32_t GetMessageA(Message* message, WindowHandle window, uint32_t filterMin,
                      uint32_t filterMax) override;
  bool TranslateMessage(const Message& message) override;
  intptr_t DispatchMessageA(const Message& message) override;
  intptr_t DialogBoxParamA(InstanceHandle instance, int32_t templateId, WindowHandle owner,
                           DialogProc proc, intptr_t initParam) override;
  bool EndDialog(WindowHandle dialog, intptr_t result) override;
  bool CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) override;
  uint32_t IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) override;

  SDL_Window* WindowOf(WindowHandle window) const;

  // The dialog that DialogBoxParamA is running, if any.
  WindowRegistry::RunningDialog& Dialog() { return registry_.Dialog; }

 private:
  void PumpEvents();
  void Translate(const SDL_Event& event);
  WindowHandle HandleOf(uint32_t sdlWindowId) const;

  WindowRegistry registry_;
};

// Runs the modal dialog of the template until its procedure calls EndDialog.
intptr_t RunDialog(SdlOs& os, const DialogTemplate& dialog, const ResourceTable& resources,
                   WindowHandle owner, DialogProc proc, intptr_t initParam);

std::unique_ptr<DisplayDevice> MakeDisplayDevice(SdlOs& os);
// Without a usable sound device the music plays on silentDriver, an SDL audio driver that
// consumes the audio at real-time pace (SDL's "dummy"); tests name one that does not exist.
std::unique_ptr<MusicLibrary> MakeMusicLibrary(const char* silentDriver = "dummy");

}  // namespace ket::sdl
