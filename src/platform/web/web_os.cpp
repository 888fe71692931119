// The browser backend of the operating-system services: the page's events as messages, its
// overlay as the message box and its form controls as the modal dialog.
#include <cstdio>
#include <vector>

#include "platform/flip_chain.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_parts.h"
#include "platform/web/web_platform.h"

namespace ket::web {

namespace {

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

void WebBackend::ShowMessageBox(void* /*owner*/, const char* text, const char* caption,
                                uint32_t /*type*/) {
  // The console keeps a copy for whoever reads it; the page shows the box and waits.
  std::fprintf(stderr, "%s: %s\n", caption, text);
  ket_page_message_box(caption, text);
}

void WebBackend::WriteDebugLine(const char* text) {
  ket_page_debug_line(text);
}

void WebBackend::ShowPointer(bool visible) {
  ket_page_cursor(visible ? 1 : 0);
}

void* WebBackend::CreateNativeWindow(const char* /*title*/, int32_t /*x*/, int32_t /*y*/,
                                     int32_t /*width*/, int32_t /*height*/) {
  hasWindow_ = true;
  return this;
}

bool WebBackend::PollInput(InputQueue& queue, bool wait) {
  PumpEvents(queue);
  if (!wait) return true;
  if (!hasWindow_) return false;
  // Waiting means letting the browser run until the page has something to say.
  ket_page_wait_frame();
  PumpEvents(queue);
  return true;
}

bool WebBackend::RunDialog(DialogSession& session) {
  const DialogTemplate& dialog = session.Template;
  DialogButtons& buttons = session.Buttons();
  ket_page_dialog_open(dialog.Caption, dialog.Width, dialog.Height);
  for (size_t index = 0; index < dialog.Controls.size(); ++index) {
    const DialogControl& control = dialog.Controls[index];
    if (control.Kind == ControlKind::Bitmap) {
      const BitmapResource* bitmap = session.Resources.FindBitmap(control.BitmapId);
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

  session.Open();
  showChecks();
  while (!session.Ended()) {
    const int32_t id = ket_page_dialog_next(buttons.DefaultButton());
    // A click on an automatic radio button checks it before the procedure hears of it.
    if (id != kCommandCancel) buttons.Click(id);
    session.Command(id);
    showChecks();
  }
  ket_page_dialog_close();
  return true;
}

void WebBackend::PumpEvents(InputQueue& queue) {
  int kind = 0;
  int key = 0;
  while (ket_page_poll_event(&kind, &key) != 0) {
    const WindowHandle first = queue.HandleOf(this);
    if (first == WindowHandle::None) continue;
    if (kind == kPageEventKey) {
      queue.Post({first, kMsgKeyDown, static_cast<uintptr_t>(key), 0});
    } else if (kind == kPageEventClose) {
      queue.Post({first, kMsgClose, 0, 0});
    }
  }
}

}  // namespace ket::web

namespace ket {

struct WebPlatform::Parts {
  web::WebBackend Backend;
  OsAdapter Os{Backend};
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
  parts_->Os.SetResources(resources);
  Platform = PlatformState{
      .Os = &parts_->Os, .Display = parts_->Display.get(), .Music = parts_->Music.get()};
}

}  // namespace ket
