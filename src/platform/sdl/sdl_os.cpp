// The operating-system services on SDL: windows, the message queue, message boxes,
// debugger lines and the cursor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sdl/sdl_parts.h"

namespace ket::sdl {

namespace {

constexpr uint32_t kPeekRemove = 0x0001;
constexpr InstanceHandle kProcessInstance{1};

// The virtual key a window procedure sees for an SDL key: Escape, Return and Space keep
// their classic codes, letters are upper case, digits are themselves.
uintptr_t VirtualKey(SDL_Keycode key) {
  if (key == SDLK_ESCAPE) return kKeyEscape;
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return 0x0D;
  if (key == SDLK_SPACE) return 0x20;
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uintptr_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uintptr_t>(key);
  return 0xFF;  // any other key: not Escape, so the show ignores it
}

}  // namespace

bool VideoAvailable() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // These drivers draw nowhere: for the show they are no display at all.
  return driver != nullptr && std::strcmp(driver, "offscreen") != 0 &&
         std::strcmp(driver, "dummy") != 0;
}

SdlOs::~SdlOs() {
  for (auto& [id, record] : windows_) SDL_DestroyWindow(record.Window);
}

int32_t SdlOs::MessageBoxA(WindowHandle owner, const char* text, const char* caption,
                           uint32_t /*type*/) {
  // An OK box: it blocks until dismissed, like the show expects.
  if (VideoAvailable() && SDL_ShowSimpleMessageBox(0, caption, text, WindowOf(owner)) == 0) {
    return kCommandOk;
  }
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  return kCommandOk;
}

WindowHandle SdlOs::GetForegroundWindow() {
  if (!VideoAvailable()) return WindowHandle::None;
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return focus == nullptr ? WindowHandle::None : HandleOf(SDL_GetWindowID(focus));
}

void SdlOs::OutputDebugStringA(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

int32_t SdlOs::ShowCursor(bool show) {
  cursorCount_ += show ? 1 : -1;
  if (VideoAvailable()) SDL_ShowCursor(cursorCount_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return cursorCount_;
}

InstanceHandle SdlOs::GetModuleHandleA(const char* /*moduleName*/) {
  return kProcessInstance;
}

uint16_t SdlOs::RegisterClassA(const WindowClass& windowClass) {
  if (windowClass.ClassName == nullptr || windowClass.Proc == nullptr) return 0;
  if (classes_.contains(windowClass.ClassName)) return 0;
  classes_[windowClass.ClassName] = windowClass;
  return ++nextAtom_;
}

WindowHandle SdlOs::CreateWindowExA(uint32_t /*exStyle*/, const char* className,
                                    const char* windowName, uint32_t /*style*/, int32_t x,
                                    int32_t y, int32_t width, int32_t height,
                                    WindowHandle /*parent*/, uintptr_t /*menu*/,
                                    InstanceHandle /*instance*/, void* /*param*/) {
  if (className == nullptr || !classes_.contains(className) || !VideoAvailable()) {
    return WindowHandle::None;
  }
  // Created hidden: only the display device shows it, when it takes the screen.
  SDL_Window* window = SDL_CreateWindow(windowName != nullptr ? windowName : "", x, y,
                                        std::max(width, 1), std::max(height, 1), SDL_WINDOW_HIDDEN);
  if (window == nullptr) return WindowHandle::None;
  const uintptr_t id = nextWindow_++;
  windows_[id] = WindowRecord{window, classes_[className].Proc};
  return WindowHandle{id};
}

bool SdlOs::UpdateWindow(WindowHandle window) {
  return WindowOf(window) != nullptr;
}

intptr_t SdlOs::DefWindowProcA(WindowHandle /*window*/, uint32_t /*message*/, uintptr_t /*wParam*/,
                               intptr_t /*lParam*/) {
  return 0;
}

bool SdlOs::ValidateRect(WindowHandle window, const Rect* /*rect*/) {
  // SDL keeps no invalid region: every frame is drawn whole.
  return WindowOf(window) != nullptr;
}

bool SdlOs::PeekMessageA(Message* message, WindowHandle /*window*/, uint32_t /*filterMin*/,
                         uint32_t /*filterMax*/, uint32_t removeFlags) {
  PumpEvents();
  if (queue_.empty()) return false;
  *message = queue_.front();
  if (removeFlags & kPeekRemove) queue_.pop_front();
  return true;
}

int32_t SdlOs::GetMessageA(Message* message, WindowHandle /*window*/, uint32_t /*filterMin*/,
                           uint32_t /*filterMax*/) {
  while (queue_.empty()) {
    if (!VideoAvailable()) return -1;
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0) return -1;
    Translate(event);
  }
  *message = queue_.front();
  queue_.pop_front();
  return 1;
}

bool SdlOs::TranslateMessage(const Message& /*message*/) {
  return false;
}

intptr_t SdlOs::DispatchMessageA(const Message& message) {
  auto record = windows_.find(static_cast<uintptr_t>(message.Window));
  if (record == windows_.end()) return 0;
  return record->second.Proc(message.Window, message.Id, message.WParam, message.LParam);
}

intptr_t SdlOs::DialogBoxParamA(InstanceHandle /*instance*/, int32_t templateId, WindowHandle owner,
                                DialogProc proc, intptr_t initParam) {
  const ResourceTable* resources = Platform.Resources;
  const DialogTemplate* dialog = resources != nullptr ? resources->FindDialog(templateId) : nullptr;
  if (dialog == nullptr || proc == nullptr || Dialog.Buttons != nullptr || !VideoAvailable()) {
    return -1;
  }
  return RunDialog(*this, *dialog, *resources, owner, proc, initParam);
}

bool SdlOs::EndDialog(WindowHandle dialog, intptr_t result) {
  if (Dialog.Buttons == nullptr || dialog != Dialog.Handle) return false;
  Dialog.Ended = true;
  Dialog.Result = result;
  return true;
}

bool SdlOs::CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) {
  if (Dialog.Buttons == nullptr || dialog != Dialog.Handle) return false;
  return Dialog.Buttons->Check(buttonId, check);
}

uint32_t SdlOs::IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) {
  if (Dialog.Buttons == nullptr || dialog != Dialog.Handle) return kButtonUnchecked;
  return Dialog.Buttons->IsChecked(buttonId);
}

SDL_Window* SdlOs::WindowOf(WindowHandle window) const {
  auto record = windows_.find(static_cast<uintptr_t>(window));
  return record == windows_.end() ? nullptr : record->second.Window;
}

WindowHandle SdlOs::HandleOf(uint32_t sdlWindowId) const {
  for (const auto& [id, record] : windows_) {
    if (SDL_GetWindowID(record.Window) == sdlWindowId) return WindowHandle{id};
  }
  return WindowHandle::None;
}

void SdlOs::PumpEvents() {
  if (!VideoAvailable()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) Translate(event);
}

void SdlOs::Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const WindowHandle window = HandleOf(event.key.windowID);
      if (window != WindowHandle::None) {
        queue_.push_back({window, kMsgKeyDown, VirtualKey(event.key.keysym.sym), 0});
      }
      break;
    }
    case SDL_WINDOWEVENT: {
      const WindowHandle window = HandleOf(event.window.windowID);
      if (window == WindowHandle::None) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        queue_.push_back({window, kMsgClose, 0, 0});
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        queue_.push_back({window, kMsgPaint, 0, 0});
      }
      break;
    }
    default:
      // Everything else (mouse, text, the quit that follows a window's close request) has
      // no message of its own.
      break;
  }
}

}  // namespace ket::sdl
