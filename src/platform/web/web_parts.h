// platform/web/web_parts.h — the pieces of the browser platform that see each other.
// Included only by the files of this folder.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/window_registry.h"

namespace ket::web {

class WebOs final : public OsServices {
 public:
  ~WebOs() override = default;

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

  bool IsWindow(WindowHandle window) const { return registry_.NativeOf(window) != nullptr; }

 private:
  // Moves what the page has queued (keys, leaving the page) into the message queue.
  void PumpEvents();
  intptr_t RunDialog(const DialogTemplate& dialog, const ResourceTable& resources, DialogProc proc,
                     intptr_t initParam);

  WindowRegistry registry_;
  WindowHandle firstWindow_ = WindowHandle::None;
};

std::unique_ptr<DisplayDevice> MakeDisplayDevice(WebOs& os);
std::unique_ptr<MusicLibrary> MakeMusicLibrary();

}  // namespace ket::web
