// platform/os.h — the operating-system services the show and the display layer call.
//
// Contract:
//  * OsServices mirrors, call for call, what the show needs from the system: message boxes
//    owned by the foreground window, debugger lines, the cursor, the module handle, one
//    window class and window, a thread message queue (peek, get, translate, dispatch), the
//    window's default handling, and a modal dialog built from a resource template whose
//    buttons the dialog procedure reads and sets.
//  * Handles are opaque numbers; the value None (0) means "no object", as a null handle.
//  * Message, key, command and flag numbers are the classic values, so a window or dialog
//    procedure written against them reads the same on every implementation.
//  * DispatchMessageA calls the window procedure of the class the target window was created
//    with; DialogBoxParamA sends kMsgInitDialog first, then kMsgCommand for every button
//    press (Enter presses the default button, Escape and the close box send kCommandCancel),
//    and returns once the procedure has called EndDialog, with the result EndDialog gave.
//    It returns -1 when the dialog cannot be shown at all.
#pragma once

#include <cstdint>

namespace ket {

enum class WindowHandle : uintptr_t { None = 0 };
enum class InstanceHandle : uintptr_t { None = 0 };

struct Rect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

struct Message {
  WindowHandle Window = WindowHandle::None;
  uint32_t Id = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
};

// Message numbers.
inline constexpr uint32_t kMsgDestroy = 0x0002;
inline constexpr uint32_t kMsgPaint = 0x000F;
inline constexpr uint32_t kMsgClose = 0x0010;
inline constexpr uint32_t kMsgKeyDown = 0x0100;
inline constexpr uint32_t kMsgInitDialog = 0x0110;
inline constexpr uint32_t kMsgCommand = 0x0111;

// Virtual keys, as kMsgKeyDown carries them in WParam: letters and digits are their upper-case
// ASCII codes; kKeyOther stands for any key without a code of its own here.
inline constexpr uintptr_t kKeyEscape = 0x1B;
inline constexpr uintptr_t kKeyReturn = 0x0D;
inline constexpr uintptr_t kKeySpace = 0x20;
inline constexpr uintptr_t kKeyOther = 0xFF;

// Command ids the dialog machinery itself sends.
inline constexpr int kCommandOk = 1;
inline constexpr int kCommandCancel = 2;

// Flags and states.
inline constexpr uint32_t kPeekNoRemove = 0x0000;
inline constexpr uint32_t kMessageBoxOk = 0x0000;
inline constexpr uint32_t kButtonUnchecked = 0;
inline constexpr uint32_t kButtonChecked = 1;
inline constexpr uint32_t kClassHRedraw = 0x0002;
inline constexpr uint32_t kClassVRedraw = 0x0001;
inline constexpr uint32_t kStyleOverlappedWindow = 0x00CF0000;

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);
using DialogProc = WindowProc;

struct WindowClass {
  uint32_t Style = 0;
  WindowProc Proc = nullptr;
  int32_t ClassExtraBytes = 0;
  int32_t WindowExtraBytes = 0;
  InstanceHandle Instance = InstanceHandle::None;
  uintptr_t Icon = 0;
  uintptr_t Cursor = 0;
  uintptr_t Background = 0;
  const char* MenuName = nullptr;
  const char* ClassName = nullptr;
};

class OsServices {
 public:
  virtual ~OsServices() = default;

  virtual int32_t MessageBoxA(WindowHandle owner, const char* text, const char* caption,
                              uint32_t type) = 0;
  virtual WindowHandle GetForegroundWindow() = 0;
  virtual void OutputDebugStringA(const char* text) = 0;
  // Returns the new display counter, as the classic call does.
  virtual int32_t ShowCursor(bool show) = 0;
  virtual InstanceHandle GetModuleHandleA(const char* moduleName) = 0;

  // Returns a non-zero class atom on success.
  virtual uint16_t RegisterClassA(const WindowClass& windowClass) = 0;
  virtual WindowHandle CreateWindowExA(uint32_t exStyle, const char* className,
                                       const char* windowName, uint32_t style, int32_t x, int32_t y,
                                       int32_t width, int32_t height, WindowHandle parent,
                                       uintptr_t menu, InstanceHandle instance, void* param) = 0;
  virtual bool UpdateWindow(WindowHandle window) = 0;
  virtual intptr_t DefWindowProcA(WindowHandle window, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam) = 0;
  // A null rect validates the whole client area.
  virtual bool ValidateRect(WindowHandle window, const Rect* rect) = 0;

  virtual bool PeekMessageA(Message* message, WindowHandle window, uint32_t filterMin,
                            uint32_t filterMax, uint32_t removeFlags) = 0;
  // Waits for a message; returns 0 for a quit message, -1 on error, else non-zero.
  virtual int32_t GetMessageA(Message* message, WindowHandle window, uint32_t filterMin,
                              uint32_t filterMax) = 0;
  virtual bool TranslateMessage(const Message& message) = 0;
  virtual intptr_t DispatchMessageA(const Message& message) = 0;

  virtual intptr_t DialogBoxParamA(InstanceHandle instance, int32_t templateId, WindowHandle owner,
                                   DialogProc proc, intptr_t initParam) = 0;
  virtual bool EndDialog(WindowHandle dialog, intptr_t result) = 0;
  virtual bool CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) = 0;
  virtual uint32_t IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) = 0;
};

}  // namespace ket
