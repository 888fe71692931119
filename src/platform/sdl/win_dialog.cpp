// The modal dialog on Windows: the system's own dialog manager runs the template, built in
// memory from the control table every platform draws from, so the dialog has Windows' keys,
// its dialog font, theme, high-contrast colours and DPI scaling, and standard controls that
// screen readers name by themselves. The checks live in the controls; the shared button
// record is brought up to date from them before the dialog procedure hears a command, and
// the controls from the record after it has run.
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_parts.h"

// The system headers last: their macros must not reach ours.
#define NOMINMAX 1
#define WIN32_LEAN_AND_MEAN
#include <SDL_syswm.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

namespace ket::sdl {

namespace {

// Sent to ourselves once Windows has rescaled the dialog for a new monitor's DPI.
constexpr UINT kMsgRedrawPictures = WM_APP + 1;
constexpr UINT kMsgDpiChanged = 0x02E0;  // WM_DPICHANGED, missing from older headers
constexpr UINT kDefaultDpi = 96;
// The face Windows maps to its dialog font (Tahoma, Microsoft Sans Serif, what the system
// chooses), which scales where a bitmap font cannot.
constexpr const char* kSystemDialogFace = "MS Shell Dlg";

HWND NativeHandle(void* window) {
  if (window == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) != SDL_TRUE) return nullptr;
  return info.info.win.window;
}

// Notes whether a face has an outline (TrueType or vector) version among those enumerated.
int CALLBACK NoteOutline(const LOGFONTA* /*font*/, const TEXTMETRICA* /*metrics*/, DWORD type,
                         LPARAM outline) {
  if ((type & RASTER_FONTTYPE) == 0) *reinterpret_cast<bool*>(outline) = true;
  return 1;  // every version of the face
}

// The face the template names where it has an outline version; the system's dialog face where
// it is only a bitmap font (as "MS Sans Serif" is on Windows), which has only the sizes made for
// 96 and 120 dots per inch, or where it is not installed.
const char* DialogFace(const DialogTemplate& dialog) {
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(wanted.lfFaceName, dialog.FontName, LF_FACESIZE - 1);
  bool scalable = false;
  if (const HDC screen = GetDC(nullptr)) {
    EnumFontFamiliesExA(screen, &wanted, NoteOutline, reinterpret_cast<LPARAM>(&scalable), 0);
    ReleaseDC(nullptr, screen);
  }
  return scalable ? dialog.FontName : kSystemDialogFace;
}

// The dots per inch the dialog is drawn at: its monitor's where Windows tells (Windows 10
// and later), else the system's.
UINT DpiOf(HWND window) {
  using ForWindow = UINT(WINAPI*)(HWND);
  if (const HMODULE user = GetModuleHandleW(L"user32.dll")) {
    // Through a function type without arguments, which every function pointer converts to.
    using Any = void (*)();
    if (const auto forWindow = reinterpret_cast<ForWindow>(
            reinterpret_cast<Any>(GetProcAddress(user, "GetDpiForWindow")))) {
      if (const UINT dpi = forWindow(window)) return dpi;
    }
  }
  const HDC dc = GetDC(window);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc != nullptr) ReleaseDC(window, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

// The bitmap as an 8-bit picture with its palette, as a dialog's bitmap resource is, enlarged
// to the dialog's DPI (each source pixel repeated, so it stays sharp at whole multiples), and
// made smaller, keeping its shape, where the control is smaller than that: the dialog's units
// follow its font, whose height is not always the DPI's multiple of the 96-dpi height.
HBITMAP MakePicture(const BitmapResource& bitmap, UINT dpi, SIZE room) {
  if (bitmap.Width <= 0 || bitmap.Height <= 0 || room.cx <= 0 || room.cy <= 0 ||
      bitmap.Pixels.size() < static_cast<size_t>(bitmap.Width) * bitmap.Height) {
    return nullptr;
  }
  int width = MulDiv(bitmap.Width, static_cast<int>(dpi), kDefaultDpi);
  int height = MulDiv(bitmap.Height, static_cast<int>(dpi), kDefaultDpi);
  if (width > room.cx) {
    height = MulDiv(height, room.cx, width);
    width = room.cx;
  }
  if (height > room.cy) {
    width = MulDiv(width, room.cy, height);
    height = room.cy;
  }
  if (width <= 0 || height <= 0) return nullptr;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD palette[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top row first
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  for (size_t i = 0; i < bitmap.Palette.size() && i < 256; ++i) {
    const uint32_t colour = bitmap.Palette[i];
    info.palette[i] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8),
                       static_cast<BYTE>(colour >> 16), 0};
  }
  void* bits = nullptr;
  const HBITMAP picture = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                                           DIB_RGB_COLORS, &bits, nullptr, 0);
  if (picture == nullptr || bits == nullptr) return picture;
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  auto* rows = static_cast<uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    const int sourceY = y * bitmap.Height / height;
    for (int x = 0; x < width; ++x) {
      const int sourceX = x * bitmap.Width / width;
      rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] =
          bitmap.Pixels[static_cast<size_t>(sourceY) * bitmap.Width + sourceX];
    }
  }
  return picture;
}

struct NativeDialog {
  DialogSession& Session;
  std::vector<HBITMAP> Pictures;  // every picture made, deleted once the dialog is gone
};

// The template's controls, each with its window: the dialog manager makes them in template
// order, which is also the order of the dialog's children.
template <typename Visit>
void ForEachControl(HWND dialog, const DialogTemplate& layout, Visit visit) {
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const DialogControl& control : layout.Controls) {
    if (child == nullptr) return;
    visit(control, child);
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

void SetPictures(HWND dialog, NativeDialog& state) {
  const UINT dpi = DpiOf(dialog);
  ForEachControl(dialog, state.Session.Template, [&](const DialogControl& control, HWND window) {
    if (control.Kind != ControlKind::Bitmap) return;
    const BitmapResource* bitmap = state.Session.Resources.FindBitmap(control.BitmapId);
    RECT room{};
    GetClientRect(window, &room);
    const HBITMAP picture =
        bitmap != nullptr ? MakePicture(*bitmap, dpi, SIZE{room.right, room.bottom}) : nullptr;
    if (picture == nullptr) return;
    state.Pictures.push_back(picture);
    SendMessageW(window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  });
}

// The record from the controls, before the procedure reads it.
void ReadChecks(HWND dialog, NativeDialog& state) {
  ForEachControl(dialog, state.Session.Template, [&](const DialogControl& control, HWND window) {
    if (control.Kind != ControlKind::AutoRadioButton) return;
    const auto checked = static_cast<uint32_t>(SendMessageW(window, BM_GETCHECK, 0, 0));
    state.Session.Buttons().Check(control.Id,
                                  checked == BST_CHECKED ? kButtonChecked : kButtonUnchecked);
  });
}

// Whether the template's control at index is the only automatic radio button of its group.
bool AloneInGroup(const NativeDialog& state, size_t index) {
  const auto& controls = state.Session.Template.Controls;
  const int32_t group = state.Session.Buttons().GroupOf(index);
  for (size_t i = 0; i < controls.size(); ++i) {
    if (i != index && controls[i].Kind == ControlKind::AutoRadioButton &&
        state.Session.Buttons().GroupOf(i) == group) {
      return false;
    }
  }
  return true;
}

// The controls from the record, after the procedure may have set it.
void ShowChecks(HWND dialog, NativeDialog& state) {
  size_t index = 0;
  ForEachControl(dialog, state.Session.Template, [&](const DialogControl& control, HWND window) {
    const size_t at = index++;
    if (control.Kind != ControlKind::AutoRadioButton) return;
    const bool checked = state.Session.Buttons().IsChecked(control.Id) == kButtonChecked;
    SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // Unchecking a radio button takes its WS_TABSTOP away, so that Tab enters a group at its
    // checked button. A radio button alone in its group ("320x240") would then be no tab
    // stop at all until clicked, and the keyboard could not reach it; its tab stop is the
    // template's again, and Tab and Space treat it like a check box.
    if (!checked && control.TabStop && AloneInGroup(state, at)) {
      SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_TABSTOP);
    }
  });
}

// The template leaves the place to the dialog: the middle of its monitor's work area.
void Centre(HWND dialog) {
  RECT frame{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(dialog, &frame) ||
      !GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  const LONG x = area.left + (area.right - area.left - (frame.right - frame.left)) / 2;
  const LONG y = area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<NativeDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<NativeDialog*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      // Its owner, the show's window, stays hidden: without this the dialog would have no
      // taskbar button and no place in Alt+Tab.
      SetWindowLongPtrW(dialog, GWL_EXSTYLE,
                        GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_APPWINDOW);
      SetPictures(dialog, *state);
      Centre(dialog);
      state->Session.Open();
      ShowChecks(dialog, *state);
      if (state->Session.Ended()) EndDialog(dialog, 1);
      return TRUE;  // the focus goes to the first tab stop, START
    }
    case WM_COMMAND:
      // A button's click, Enter (the default button's id) or Escape and the close box
      // (the cancel command); other notifications are no commands.
      if (state == nullptr || HIWORD(wParam) != BN_CLICKED) return FALSE;
      ReadChecks(dialog, *state);
      state->Session.Command(LOWORD(wParam));
      if (state->Session.Ended()) {
        EndDialog(dialog, 1);
      } else {
        ShowChecks(dialog, *state);
      }
      return TRUE;
    case kMsgDpiChanged:
      // Windows rescales the dialog's layout and font itself; the pictures follow once it
      // has, at the new DPI.
      PostMessageW(dialog, kMsgRedrawPictures, 0, 0);
      return FALSE;
    case kMsgRedrawPictures:
      if (state != nullptr) SetPictures(dialog, *state);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool SdlBackend::RunDialog(DialogSession& session) {
  if (!VideoAvailable()) return false;
  // Loads the common controls, whose themed buttons the manifest asks for.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  const std::vector<uint8_t> layout =
      DialogTemplateBytes(session.Template, DialogFace(session.Template));
  NativeDialog state{session, {}};
  // The template's memory is 4-byte aligned, as the dialog manager requires.
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(layout.data()),
      NativeHandle(session.Owner), DialogProcedure, reinterpret_cast<LPARAM>(&state));
  for (HBITMAP picture : state.Pictures) DeleteObject(picture);
  return result != -1 && session.Ended();
}

}  // namespace ket::sdl
