#include "platform/adapter.h"

#include <cstdio>

#include "platform/platform.h"

namespace ket {

namespace {

constexpr uint32_t kPeekRemove = 0x0001;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string Quoted(const char* text) {
  return text == nullptr ? std::string("null") : "\"" + std::string(text) + "\"";
}

std::string Number(int64_t value) {
  return std::to_string(value);
}

std::string Handle(WindowHandle window) {
  return std::to_string(static_cast<uintptr_t>(window));
}

const char* TextOrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

class ScreenDevice final : public DisplayDevice {
 public:
  explicit ScreenDevice(std::function<std::shared_ptr<ScreenBackend>()> makeScreen)
      : makeScreen_(std::move(makeScreen)) {}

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

void DialogSession::Command(int32_t id) {
  // The command id is the low word of wParam, as the classic message carries it.
  proc_(running_.Handle, kMsgCommand, static_cast<uintptr_t>(id) & 0xFFFF, 0);
}

OsAdapter::OsAdapter(OsBackend& backend, OsCallHook* hook) : backend_(backend), hook_(hook) {}

OsAdapter::~OsAdapter() {
  registry_.ForEachNative([this](void* window) { backend_.DestroyNativeWindow(window); });
}

template <typename Describe>
std::optional<int64_t> OsAdapter::Trace(const char* name, Describe describe) {
  if (hook_ == nullptr) return std::nullopt;
  hook_->Called(std::string(name) + "(" + describe() + ")");
  return hook_->Scripted(name);
}

int32_t OsAdapter::MessageBoxA(WindowHandle owner, const char* text, const char* caption,
                               uint32_t type) {
  const auto scripted = Trace("MessageBoxA", [&] {
    return Handle(owner) + ", " + Quoted(text) + ", " + Quoted(caption) + ", " + Number(type);
  });
  if (scripted) return static_cast<int32_t>(*scripted);
  // An OK box: the backend returns once it is dismissed, as the show expects.
  backend_.ShowMessageBox(registry_.NativeOf(owner), TextOrEmpty(text), TextOrEmpty(caption), type);
  return kCommandOk;
}

WindowHandle OsAdapter::GetForegroundWindow() {
  if (const auto scripted = Trace("GetForegroundWindow", [] { return std::string(); })) {
    return WindowHandle{static_cast<uintptr_t>(*scripted)};
  }
  void* focus = backend_.FocusedWindow();
  return focus == nullptr ? WindowHandle::None : registry_.HandleOf(focus);
}

void OsAdapter::OutputDebugStringA(const char* text) {
  if (Trace("OutputDebugStringA", [&] { return Quoted(text); })) return;
  backend_.WriteDebugLine(TextOrEmpty(text));
}

int32_t OsAdapter::ShowCursor(bool show) {
  const auto scripted = Trace("ShowCursor", [&] { return std::string(show ? "true" : "false"); });
  if (scripted) return static_cast<int32_t>(*scripted);
  const int32_t count = registry_.CountCursor(show);
  backend_.ShowPointer(count >= 0);
  return count;
}

InstanceHandle OsAdapter::GetModuleHandleA(const char* moduleName) {
  const auto scripted = Trace("GetModuleHandleA", [&] { return Quoted(moduleName); });
  return scripted ? InstanceHandle{static_cast<uintptr_t>(*scripted)} : kInstance;
}

uint16_t OsAdapter::RegisterClassA(const WindowClass& windowClass) {
  const auto scripted = Trace("RegisterClassA", [&] {
    return "style=" + Hex(windowClass.Style) +
           ", proc=" + (windowClass.Proc != nullptr ? "set" : "null") +
           ", extra=" + Number(windowClass.ClassExtraBytes) + "/" +
           Number(windowClass.WindowExtraBytes) +
           ", instance=" + Hex(static_cast<uintptr_t>(windowClass.Instance)) +
           ", icon=" + Number(static_cast<int64_t>(windowClass.Icon)) +
           ", cursor=" + Number(static_cast<int64_t>(windowClass.Cursor)) +
           ", background=" + Number(static_cast<int64_t>(windowClass.Background)) +
           ", menu=" + Quoted(windowClass.MenuName) + ", name=" + Quoted(windowClass.ClassName);
  });
  if (scripted) return static_cast<uint16_t>(*scripted);
  return registry_.RegisterClass(windowClass);
}

WindowHandle OsAdapter::CreateWindowExA(uint32_t exStyle, const char* className,
                                        const char* windowName, uint32_t style, int32_t x,
                                        int32_t y, int32_t width, int32_t height,
                                        WindowHandle parent, uintptr_t menu,
                                        InstanceHandle instance, void* param) {
  const auto scripted = Trace("CreateWindowExA", [&] {
    return Hex(exStyle) + ", " + Quoted(className) + ", " + Quoted(windowName) + ", " + Hex(style) +
           ", " + Number(x) + ", " + Number(y) + ", " + Number(width) + ", " + Number(height) +
           ", " + Handle(parent) + ", " + Number(static_cast<int64_t>(menu)) + ", " +
           Hex(static_cast<uintptr_t>(instance)) + ", " + (param ? "param" : "null");
  });
  if (scripted) return WindowHandle{static_cast<uintptr_t>(*scripted)};
  if (!registry_.HasClass(className)) return WindowHandle::None;
  void* native = backend_.CreateNativeWindow(TextOrEmpty(windowName), x, y, width, height);
  if (native == nullptr) return WindowHandle::None;
  return registry_.Create(className, native);
}

bool OsAdapter::UpdateWindow(WindowHandle window) {
  if (const auto scripted = Trace("UpdateWindow", [&] { return Handle(window); })) {
    return *scripted != 0;
  }
  return registry_.NativeOf(window) != nullptr;
}

intptr_t OsAdapter::DefWindowProcA(WindowHandle window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  const auto scripted = Trace("DefWindowProcA", [&] {
    return Handle(window) + ", " + Hex(message) + ", " + Hex(wParam) + ", " + Number(lParam);
  });
  // Nothing the show sends needs more default handling than none.
  return static_cast<intptr_t>(scripted.value_or(0));
}

bool OsAdapter::ValidateRect(WindowHandle window, const Rect* rect) {
  const auto scripted =
      Trace("ValidateRect", [&] { return Handle(window) + ", " + (rect ? "rect" : "null"); });
  if (scripted) return *scripted != 0;
  // No platform keeps an invalid region: every frame is drawn whole.
  return registry_.NativeOf(window) != nullptr;
}

bool OsAdapter::PeekMessageA(Message* message, WindowHandle window, uint32_t filterMin,
                             uint32_t filterMax, uint32_t removeFlags) {
  const auto scripted = Trace("PeekMessageA", [&] {
    return Handle(window) + ", " + Number(filterMin) + ", " + Number(filterMax) + ", " +
           Hex(removeFlags);
  });
  if (scripted) return *scripted != 0;
  backend_.PollInput(*this, false);
  return registry_.Peek(message, (removeFlags & kPeekRemove) != 0);
}

int32_t OsAdapter::GetMessageA(Message* message, WindowHandle window, uint32_t filterMin,
                               uint32_t filterMax) {
  const auto scripted = Trace("GetMessageA", [&] {
    return Handle(window) + ", " + Number(filterMin) + ", " + Number(filterMax);
  });
  if (scripted) return static_cast<int32_t>(*scripted);
  while (registry_.Empty()) {
    if (!backend_.PollInput(*this, true)) return -1;
  }
  registry_.Peek(message, true);
  return 1;
}

bool OsAdapter::TranslateMessage(const Message& message) {
  const auto scripted = Trace("TranslateMessage", [&] { return Hex(message.Id); });
  // Keys arrive already as the messages the show reads: nothing to translate.
  return scripted.value_or(0) != 0;
}

intptr_t OsAdapter::DispatchMessageA(const Message& message) {
  const auto scripted = Trace("DispatchMessageA", [&] {
    return Handle(message.Window) + ", " + Hex(message.Id) + ", " + Hex(message.WParam);
  });
  if (scripted) return static_cast<intptr_t>(*scripted);
  return registry_.Dispatch(message);
}

intptr_t OsAdapter::DialogBoxParamA(InstanceHandle instance, int32_t templateId, WindowHandle owner,
                                    DialogProc proc, intptr_t initParam) {
  const auto scripted = Trace("DialogBoxParamA", [&] {
    return Hex(static_cast<uintptr_t>(instance)) + ", " + Number(templateId) + ", " +
           Handle(owner) + ", " + (proc ? "proc" : "null") + ", " + Number(initParam);
  });
  if (scripted) return static_cast<intptr_t>(*scripted);
  const ResourceTable* resources = Platform.Resources;
  const DialogTemplate* dialog = resources != nullptr ? resources->FindDialog(templateId) : nullptr;
  if (dialog == nullptr || proc == nullptr || registry_.Dialog.Buttons != nullptr) return -1;

  DialogButtons buttons(*dialog);
  registry_.Dialog = WindowRegistry::RunningDialog{.Handle = kDialog, .Buttons = &buttons};
  DialogSession session(*dialog, *resources, registry_.Dialog, proc, initParam);
  session.Owner = registry_.NativeOf(owner);
  const bool ended = backend_.RunDialog(session) && session.Ended();
  const intptr_t result = registry_.Dialog.Result;
  registry_.Dialog = WindowRegistry::RunningDialog{};
  return ended ? result : -1;
}

bool OsAdapter::EndDialog(WindowHandle dialog, intptr_t result) {
  const auto scripted = Trace("EndDialog", [&] { return Handle(dialog) + ", " + Number(result); });
  if (scripted) return *scripted != 0;
  return registry_.EndDialog(dialog, result);
}

bool OsAdapter::CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) {
  const auto scripted = Trace("CheckDlgButton", [&] {
    return Handle(dialog) + ", " + Number(buttonId) + ", " + Number(check);
  });
  if (scripted) return *scripted != 0;
  return registry_.CheckDialogButton(dialog, buttonId, check);
}

uint32_t OsAdapter::IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) {
  const auto scripted =
      Trace("IsDlgButtonChecked", [&] { return Handle(dialog) + ", " + Number(buttonId); });
  if (scripted) return static_cast<uint32_t>(*scripted);
  return registry_.IsDialogButtonChecked(dialog, buttonId);
}

std::unique_ptr<DisplayDevice> MakeScreenDevice(
    std::function<std::shared_ptr<ScreenBackend>()> makeScreen) {
  return std::make_unique<ScreenDevice>(std::move(makeScreen));
}

}  // namespace ket
