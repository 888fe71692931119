/*
 * Answers window, message, cursor and dialog calls by splitting each between two partners:
 * registry_ keeps handles, classes, waiting messages and the running dialog, while backend_ does
 * the native work. Input is pulled: PeekMessageA and GetMessageA let the backend poll with this
 * adapter at hand, then take a message from the registry, and DispatchMessageA hands it back
 * there. A modal dialog lives inside one DialogBoxParamA call, which lends the registry its button
 * state for that time. A small display device builds its screen on demand.
 */
#include "platform/adapter.h"

namespace ket {

namespace {

// Without this bit PeekMessageA leaves the message it reports in the queue.
constexpr uint32_t kPeekRemove = 0x0001;

const char* TextOrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

class ScreenDevice final : public DisplayDevice {
 public:
  explicit ScreenDevice(std::function<std::shared_ptr<ScreenBackend>()> makeScreen)
      : makeScreen_(std::move(makeScreen)) {}

  // Only the default driver, a null pointer, is accepted. The object pointer is written on success
  // alone, so a caller must check the result before using it.
  DeviceResult Create(const void* driver, DisplayObject** object, void* /*outer*/) override {
    if (driver != nullptr || object == nullptr) return kDeviceFailed;
    std::shared_ptr<ScreenBackend> screen = makeScreen_();
    if (screen == nullptr) return kDeviceFailed;
    *object = MakeFlipChainObject(std::move(screen));
    return kDeviceOk;
  }

 private:
  std::function<std::shared_ptr<ScreenBackend>()> makeScreen_;
};

}  // namespace

void DialogSession::Open() {
  proc_(running_.Handle, kMsgInitDialog, 0, initParam_);
}

// An id of -1 therefore arrives as 0xFFFF, and 0x10002 arrives as 2.
void DialogSession::Command(int32_t id) {
  // The command id is the low word of wParam, as the classic message carries it.
  proc_(running_.Handle, kMsgCommand, static_cast<uintptr_t>(id) & 0xFFFF, 0);
}

// The body runs before the members are destroyed, so the registry can still list the windows to
// release.
OsAdapter::~OsAdapter() {
  registry_.ForEachNative([this](void* window) { backend_.DestroyNativeWindow(window); });
}

int32_t OsAdapter::MessageBoxA(WindowHandle owner, const char* text, const char* caption,
                               uint32_t type) {
  // An OK box: the backend returns once it is dismissed, as the show expects.
  backend_.ShowMessageBox(registry_.NativeOf(owner), TextOrEmpty(text), TextOrEmpty(caption), type);
  return kCommandOk;
}

WindowHandle OsAdapter::GetForegroundWindow() {
  void* focus = backend_.FocusedWindow();
  return focus == nullptr ? WindowHandle::None : registry_.HandleOf(focus);
}

void OsAdapter::OutputDebugStringA(const char* text) {
  backend_.WriteDebugLine(TextOrEmpty(text));
}

// The pointer follows the sign of the count: 0 shows it, -1 hides it.
int32_t OsAdapter::ShowCursor(bool show) {
  const int32_t count = registry_.CountCursor(show);
  backend_.ShowPointer(count >= 0);
  return count;
}

InstanceHandle OsAdapter::GetModuleHandleA(const char* /*moduleName*/) {
  return kInstance;
}

uint16_t OsAdapter::RegisterClassA(const WindowClass& windowClass) {
  return registry_.RegisterClass(windowClass);
}

WindowHandle OsAdapter::CreateWindowExA(uint32_t /*exStyle*/, const char* className,
                                        const char* windowName, uint32_t /*style*/, int32_t x,
                                        int32_t y, int32_t width, int32_t height,
                                        WindowHandle /*parent*/, uintptr_t /*menu*/,
                                        InstanceHandle /*instance*/, void* /*param*/) {
  // Checked before anything native exists, so an unknown class leaves no window behind to release.
  if (!registry_.HasClass(className)) return WindowHandle::None;
  void* native = backend_.CreateNativeWindow(TextOrEmpty(windowName), x, y, width, height);
  if (native == nullptr) return WindowHandle::None;
  return registry_.Create(className, native);
}

bool OsAdapter::UpdateWindow(WindowHandle window) {
  return registry_.NativeOf(window) != nullptr;
}

intptr_t OsAdapter::DefWindowProcA(WindowHandle /*window*/, uint32_t /*message*/,
                                   uintptr_t /*wParam*/, intptr_t /*lParam*/) {
  // Nothing the show sends needs more default handling than none.
  return 0;
}

bool OsAdapter::ValidateRect(WindowHandle window, const Rect* /*rect*/) {
  // No platform keeps an invalid region: every frame is drawn whole.
  return registry_.NativeOf(window) != nullptr;
}

bool OsAdapter::PeekMessageA(Message* message, WindowHandle /*window*/, uint32_t /*filterMin*/,
                             uint32_t /*filterMax*/, uint32_t removeFlags) {
  // Polling comes first, so a loop that only peeks still receives input. The window and filter
  // arguments are ignored.
  backend_.PollInput(*this, false);
  return registry_.Peek(message, (removeFlags & kPeekRemove) != 0);
}

int32_t OsAdapter::GetMessageA(Message* message, WindowHandle /*window*/, uint32_t /*filterMin*/,
                               uint32_t /*filterMax*/) {
  // Loops because a poll may succeed without queuing a message. A failed poll gives -1 and leaves
  // the caller's message unwritten.
  while (registry_.Empty()) {
    if (!backend_.PollInput(*this, true)) return -1;
  }
  registry_.Peek(message, true);
  return 1;
}

bool OsAdapter::TranslateMessage(const Message& /*message*/) {
  // Keys arrive already as the messages the show reads: nothing to translate.
  return false;
}

intptr_t OsAdapter::DispatchMessageA(const Message& message) {
  return registry_.Dispatch(message);
}

intptr_t OsAdapter::DialogBoxParamA(InstanceHandle /*instance*/, int32_t templateId,
                                    WindowHandle owner, DialogProc proc, intptr_t initParam) {
  const DialogTemplate* dialog =
      resources_ != nullptr ? resources_->FindDialog(templateId) : nullptr;
  // Non-null Buttons marks a dialog as running, so a nested call is refused with -1.
  if (dialog == nullptr || proc == nullptr || registry_.Dialog.Buttons != nullptr) return -1;

  // The registry points at this local, so the entry must be reset before the function returns.
  DialogButtons buttons(*dialog);
  registry_.Dialog = WindowRegistry::RunningDialog{.Handle = kDialog, .Buttons = &buttons};
  DialogSession session(*dialog, *resources_, registry_.Dialog, proc, initParam);
  session.Owner = registry_.NativeOf(owner);
  const bool ended = backend_.RunDialog(session) && session.Ended();
  // Read before the reset below wipes it. It is passed on only if the backend succeeded and the
  // session ended; otherwise the caller gets -1.
  const intptr_t result = registry_.Dialog.Result;
  registry_.Dialog = WindowRegistry::RunningDialog{};
  return ended ? result : -1;
}

bool OsAdapter::EndDialog(WindowHandle dialog, intptr_t result) {
  return registry_.EndDialog(dialog, result);
}

bool OsAdapter::CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) {
  return registry_.CheckDialogButton(dialog, buttonId, check);
}

uint32_t OsAdapter::IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) {
  return registry_.IsDialogButtonChecked(dialog, buttonId);
}

// Whatever makeScreen captures must stay valid as long as the device, which calls it on each
// accepted Create, not here.
std::unique_ptr<DisplayDevice> MakeScreenDevice(
    std::function<std::shared_ptr<ScreenBackend>()> makeScreen) {
  return std::make_unique<ScreenDevice>(std::move(makeScreen));
}

}  // namespace ket
