// The hidden main window: it owns the start dialog, anchors the exclusive full-screen
// mode and receives the keys and close requests that end the show.
#include "common/screen.h"
#include "display/display.h"

namespace ket {

namespace {

constexpr char kMainWindowClass[] = "ket";

}  // namespace

DisplayLayerState Display;

void ResetDisplayState() {
  Display = DisplayLayerState{};
}

void RegisterMainWindow() {
  OsServices& os = *Platform.Os;
  Display.Instance = os.GetModuleHandleA(nullptr);
  Display.MainWindowClass = WindowClass{
      .Style = kClassHRedraw | kClassVRedraw,
      .Proc = MainWindowProc,
      .ClassExtraBytes = 0,
      .WindowExtraBytes = 0,
      .Instance = Display.Instance,
      .Icon = 0,
      .Cursor = 0,
      .Background = 0,
      .MenuName = nullptr,
      .ClassName = kMainWindowClass,
  };
  // Neither the registration nor the window is checked: without them the dialog and the
  // display set-up fail on their own and report it there.
  os.RegisterClassA(Display.MainWindowClass);
  CreateMainWindow();
}

void CreateMainWindow() {
  OsServices& os = *Platform.Os;
  // Never shown and never sized: everything visible goes through the display device.
  Display.MainWindow = os.CreateWindowExA(0, kMainWindowClass, Display.MainWindowName.c_str(),
                                          kStyleOverlappedWindow, 0, 0, 0, 0, WindowHandle::None, 0,
                                          Display.Instance, nullptr);
  os.UpdateWindow(Display.MainWindow);
}

intptr_t MainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  OsServices& os = *Platform.Os;
  switch (message) {
    case kMsgKeyDown:
      if (wParam == kKeyEscape) {
        Show.QuitRequested = true;
        return 0;
      }
      break;
    case kMsgClose:
      // The window stays: the main loop ends at the end of this pass and shuts down.
      Show.QuitRequested = true;
      return 0;
    case kMsgDestroy:
      return 0;
    case kMsgPaint:
      os.ValidateRect(window, nullptr);
      break;
    default:
      break;
  }
  return os.DefWindowProcA(window, message, wParam, lParam);
}

void PumpMessages() {
  OsServices& os = *Platform.Os;
  Message message;
  if (!os.PeekMessageA(&message, WindowHandle::None, 0, 0, kPeekNoRemove)) return;
  // The peek saw a message, so this takes that one and does not wait.
  os.GetMessageA(&message, WindowHandle::None, 0, 0);
  os.TranslateMessage(message);
  os.DispatchMessageA(message);
}

}  // namespace ket
