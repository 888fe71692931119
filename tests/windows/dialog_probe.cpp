// ket-dialog-probe.exe: what Windows itself knows of a program's start dialog, for the tests
// under Wine. It waits (up to the seconds given, 30 by default) for a top-level dialog
// window (class "#32770") titled "ket", then prints one line for the dialog and one per
// child window, read through the system's own calls from outside the program:
//
//   dialog class=#32770 text="ket" style=0x94C800C4 client=272x176 close=643,290
//   control id=1004 class=Button text="START" style=0x50010001 x=186 y=138 width=75
//           height=26 checked=0 focus=1 image=0 name="START" role=43
//
// (one line each). Places are screen pixels; name and role are what the accessibility
// interface (IAccessible, the one UI Automation reads standard controls through) gives.
// close= is a screen point inside the caption's close box. Exit code 0 when the dialog was
// found, 1 when not.
#define NOMINMAX 1
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (const wchar_t* c = text; c != nullptr && *c != L'\0'; ++c) {
    out += *c < 0x80 ? static_cast<char>(*c) : '?';
  }
  return out;
}

std::string TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return Narrow(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return Narrow(name);
}

// The name and role an assistive tool reads; empty and 0 when the window has none.
void Accessible(HWND window, std::string& name, long& role) {
  name.clear();
  role = 0;
  IAccessible* object = nullptr;
  // The interface's id from its declaration: the IID_IAccessible of the import library is
  // the DLL's data export, which a plain reference does not reach.
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object))) ||
      object == nullptr) {
    return;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (SUCCEEDED(object->get_accName(self, &text)) && text != nullptr) {
    name = Narrow(text);
    SysFreeString(text);
  }
  VARIANT kind;
  VariantInit(&kind);
  if (SUCCEEDED(object->get_accRole(self, &kind)) && kind.vt == VT_I4) role = kind.lVal;
  object->Release();
}

// A point of the caption's close box, as the window itself answers where the pointer is
// (WM_NCHITTEST); -1,-1 when its frame has none.
POINT CloseBox(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  for (LONG y = frame.top; y < frame.top + 64 && y < frame.bottom; ++y) {
    for (LONG x = frame.right - 1; x > frame.right - 96 && x > frame.left; --x) {
      const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
      if (SendMessageW(window, WM_NCHITTEST, 0, at) == HTCLOSE) {
        // The middle of the box's row, a few pixels in from where it was first met.
        return POINT{x - 4, y + 4};
      }
    }
  }
  return POINT{-1, -1};
}

}  // namespace

int main(int argc, char** argv) {
  // Sizes and places as the screen has them: a program unaware of the DPI would be shown
  // every window scaled back to 96 dots per inch.
  SetProcessDPIAware();
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  HWND dialog = nullptr;
  for (int i = 0; i < seconds * 10 && dialog == nullptr; ++i) {
    dialog = FindWindowW(L"#32770", L"ket");
    if (dialog == nullptr || !IsWindowVisible(dialog)) {
      dialog = nullptr;
      Sleep(100);
    }
  }
  if (dialog == nullptr) {
    std::puts("no dialog");
    return 1;
  }
  CoInitialize(nullptr);
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread);
  RECT client{};
  GetClientRect(dialog, &client);
  const POINT close = CloseBox(dialog);
  std::printf("dialog class=%s text=\"%s\" style=0x%08lX client=%ldx%ld close=%ld,%ld\n",
              ClassOf(dialog).c_str(), TextOf(dialog).c_str(),
              static_cast<unsigned long>(GetWindowLongW(dialog, GWL_STYLE)), client.right,
              client.bottom, close.x, close.y);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT frame{};
    GetWindowRect(child, &frame);
    std::string name;
    long role = 0;
    Accessible(child, name, role);
    const std::string kind = ClassOf(child);
    const bool button = _stricmp(kind.c_str(), "Button") == 0;
    std::printf(
        "control id=%d class=%s text=\"%s\" style=0x%08lX x=%ld y=%ld width=%ld height=%ld "
        "checked=%d focus=%d image=%d name=\"%s\" role=%ld\n",
        GetDlgCtrlID(child), kind.c_str(), TextOf(child).c_str(),
        static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE)), frame.left, frame.top,
        frame.right - frame.left, frame.bottom - frame.top,
        button ? static_cast<int>(SendMessageW(child, BM_GETCHECK, 0, 0)) : 0,
        thread.hwndFocus == child ? 1 : 0,
        !button && SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0 ? 1 : 0, name.c_str(),
        role);
  }
  CoUninitialize();
  return 0;
}
