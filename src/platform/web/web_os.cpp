// The operating-system services in the browser: windows and the message queue kept by the
// shared registry, the page's events as messages, its overlay as the message box and its
// form controls as the modal dialog.
#include <cstdio>
#include <vector>

#include "platform/flip_chain.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_parts.h"
#include "platform/web/web_platform.h"

namespace ket::web {

namespace {

constexpr uint32_t kPeekRemove = 0x0001;
constexpr InstanceHandle kProcessInstance{1};
constexpr WindowHandle kDialogHandle{0xD1A106};

// A bitmap resource as RGBA bytes for the page.
std::vector<uint8_t> BitmapRgba(const BitmapResource& bitmap) {
  const std::vector<uint32_t> colours = BitmapColours(bitmap);
  std::vector<uint8_t> rgba(colours.size() * 4);
  for (size_t i = 0; i < colours.size(); ++i) {
    // A 0x00RRGGBB word is a pixel of the 32-bit layout.
    const Rgb8 c = DecodePixel(kDepthLayout<32>, colours[i]);
    rgba[i * 4 + 0] = c.Red;
    rgba[i * 4 + 1] = c.Green;
    rgba[i * 4 + 2] = c.Blue;
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

}  // namespace

int32_t WebOs::MessageBoxA(WindowHandle /*owner*/, const char* text, const char* caption,
                           uint32_t /*type*/) {
  // The console keeps a copy for whoever reads it; the page shows the box and waits.
  std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  ket_page_message_box(caption != nullptr ? caption : "", text != nullptr ? text : "");
  return kCommandOk;
}

WindowHandle WebOs::GetForegroundWindow() {
  return firstWindow_;
}

void WebOs::OutputDebugStringA(const char* text) {
  ket_page_debug_line(text != nullptr ? text : "");
}

int32_t WebOs::ShowCursor(bool show) {
  const int32_t count = registry_.CountCursor(show);
  ket_page_cursor(count >= 0 ? 1 : 0);
  return count;
}

InstanceHandle WebOs::GetModuleHandleA(const char* /*moduleName*/) {
  return kProcessInstance;
}

uint16_t WebOs::RegisterClassA(const WindowClass& windowClass) {
  return registry_.RegisterClass(windowClass);
}

WindowHandle WebOs::CreateWindowExA(uint32_t /*exStyle*/, const char* className,
                                    const char* /*windowName*/, uint32_t /*style*/, int32_t /*x*/,
                                    int32_t /*y*/, int32_t /*width*/, int32_t /*height*/,
                                    WindowHandle /*parent*/, uintptr_t /*menu*/,
                                    InstanceHandle /*instance*/, void* /*param*/) {
  // A window here is only an address for messages: the page has one surface, the screen.
  const WindowHandle window = registry_.Create(className, this);
  if (firstWindow_ == WindowHandle::None) firstWindow_ = window;
  return window;
}

bool WebOs::UpdateWindow(WindowHandle window) {
  return IsWindow(window);
}

intptr_t WebOs::DefWindowProcA(WindowHandle /*window*/, uint32_t /*message*/, uintptr_t /*wParam*/,
                               intptr_t /*lParam*/) {
  return 0;
}

bool WebOs::ValidateRect(WindowHandle window, const Rect* /*rect*/) {
  // The canvas keeps no invalid region: every frame is drawn whole.
  return IsWindow(window);
}

bool WebOs::PeekMessageA(Message* message, WindowHandle /*window*/, uint32_t /*filterMin*/,
                         uint32_t /*filterMax*/, uint32_t removeFlags) {
  PumpEvents();
  return registry_.Peek(message, (removeFlags & kPeekRemove) != 0);
}

int32_t WebOs::GetMessageA(Message* message, WindowHandle /*window*/, uint32_t /*filterMin*/,
                           uint32_t /*filterMax*/) {
  PumpEvents();
  // Waiting means letting the browser run until the page has something to say.
  while (registry_.Empty()) {
    if (firstWindow_ == WindowHandle::None) return -1;
    ket_page_wait_frame();
    PumpEvents();
  }
  registry_.Peek(message, true);
  return 1;
}

bool WebOs::TranslateMessage(const Message& /*message*/) {
  return false;
}

intptr_t WebOs::DispatchMessageA(const Message& message) {
  return registry_.Dispatch(message);
}

intptr_t WebOs::DialogBoxParamA(InstanceHandle /*instance*/, int32_t templateId,
                                WindowHandle /*owner*/, DialogProc proc, intptr_t initParam) {
  const ResourceTable* resources = Platform.Resources;
  const DialogTemplate* dialog = resources != nullptr ? resources->FindDialog(templateId) : nullptr;
  if (dialog == nullptr || proc == nullptr || registry_.Dialog.Buttons != nullptr) return -1;
  return RunDialog(*dialog, *resources, proc, initParam);
}

bool WebOs::EndDialog(WindowHandle dialog, intptr_t result) {
  return registry_.EndDialog(dialog, result);
}

bool WebOs::CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) {
  return registry_.CheckDialogButton(dialog, buttonId, check);
}

uint32_t WebOs::IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) {
  return registry_.IsDialogButtonChecked(dialog, buttonId);
}

intptr_t WebOs::RunDialog(const DialogTemplate& dialog, const ResourceTable& resources,
                          DialogProc proc, intptr_t initParam) {
  DialogButtons buttons(dialog);
  registry_.Dialog = WindowRegistry::RunningDialog{.Handle = kDialogHandle, .Buttons = &buttons};

  ket_page_dialog_open(dialog.Caption, dialog.Width, dialog.Height);
  for (size_t index = 0; index < dialog.Controls.size(); ++index) {
    const DialogControl& control = dialog.Controls[index];
    if (control.Kind == ControlKind::Bitmap) {
      const BitmapResource* bitmap = resources.FindBitmap(control.BitmapId);
      if (bitmap == nullptr) continue;
      const std::vector<uint8_t> rgba = BitmapRgba(*bitmap);
      if (rgba.empty()) continue;
      ket_page_dialog_picture(control.X, control.Y, control.Width, control.Height, rgba.data(),
                              bitmap->Width, bitmap->Height);
    } else {
      ket_page_dialog_control(static_cast<int>(control.Kind), control.Id, buttons.GroupOf(index),
                              control.Text, control.X, control.Y, control.Width, control.Height);
    }
  }
  auto showChecks = [&] {
    for (const DialogControl& control : dialog.Controls) {
      if (control.Kind != ControlKind::AutoRadioButton) continue;
      ket_page_dialog_check(control.Id, buttons.IsChecked(control.Id) == kButtonChecked ? 1 : 0);
    }
  };

  proc(kDialogHandle, kMsgInitDialog, 0, initParam);
  showChecks();
  while (!registry_.Dialog.Ended) {
    const int32_t id = ket_page_dialog_next(buttons.DefaultButton());
    // A click on an automatic radio button checks it before the procedure hears of it.
    if (id != kCommandCancel) buttons.Click(id);
    proc(kDialogHandle, kMsgCommand, static_cast<uintptr_t>(id) & 0xFFFF, 0);
    showChecks();
  }
  ket_page_dialog_close();
  const intptr_t result = registry_.Dialog.Result;
  registry_.Dialog = WindowRegistry::RunningDialog{};
  return result;
}

void WebOs::PumpEvents() {
  int kind = 0;
  int key = 0;
  while (ket_page_poll_event(&kind, &key) != 0) {
    if (firstWindow_ == WindowHandle::None) continue;
    if (kind == kPageEventKey) {
      registry_.Post({firstWindow_, kMsgKeyDown, static_cast<uintptr_t>(key), 0});
    } else if (kind == kPageEventClose) {
      registry_.Post({firstWindow_, kMsgClose, 0, 0});
    } else if (kind == kPageEventPaint) {
      registry_.Post({firstWindow_, kMsgPaint, 0, 0});
    }
  }
}

}  // namespace ket::web

namespace ket {

struct WebPlatform::Parts {
  web::WebOs Os;
  std::unique_ptr<DisplayDevice> Display = web::MakeDisplayDevice(Os);
  std::unique_ptr<MusicLibrary> Music = web::MakeMusicLibrary();
};

WebPlatform::WebPlatform() : parts_(std::make_unique<Parts>()) {}

WebPlatform::~WebPlatform() {
  if (Platform.Os == &parts_->Os) Platform = PlatformState{};
}

void WebPlatform::ReportExit(int exitCode) {
  ket_page_finished(exitCode);
}

void WebPlatform::Install(const ResourceTable* resources) {
  Platform = PlatformState{.Os = &parts_->Os,
                           .Display = parts_->Display.get(),
                           .Music = parts_->Music.get(),
                           .Resources = resources};
}

}  // namespace ket
