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
  registry_.ForEachNative(
      [](void* window) { SDL_DestroyWindow(static_cast<SDL_Window*>(window)); });
}

int32_t SdlOs::MessageBoxA(WindowHandle owner, const char* text, const char* caption,
                           uint32_t type) {
  // An OK box: it blocks until dismissed, like the show expects.
  if (VideoAvailable() && SystemMessageBox(WindowOf(owner), text, caption, type)) {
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
  const int32_t count = registry_.CountCursor(show);
  if (VideoAvailable()) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return count;
}

InstanceHandle SdlOs::GetModuleHandleA(const char* /*moduleName*/) {
  return kProcessInstance;
}

uint16_t SdlOs::RegisterClassA(const WindowClass& windowClass) {
  return registry_.RegisterClass(windowClass);
}

WindowHandle SdlOs::CreateWindowExA(uint32_t /*exStyle*/, const char* className,
                                    const char* windowName, uint32_t /*style*/, int32_t x,
                                    int32_t y, int32_t width, int32_t height,
                                    WindowHandle /*parent*/, uintptr_t /*menu*/,
                                    InstanceHandle /*instance*/, void* /*param*/) {
  if (!registry_.HasClass(className) || !VideoAvailable()) return WindowHandle::None;
  // Created hidden: only the display device shows it, when it takes the screen.
  SDL_Window* window = SDL_CreateWindow(windowName != nullptr ? windowName : "", x, y,
                                        std::max(width, 1), std::max(height, 1), SDL_WINDOW_HIDDEN);
  if (window == nullptr) return WindowHandle::None;
  return registry_.Create(className, window);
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
  return registry_.Peek(message, (removeFlags & kPeekRemove) != 0);
}

int32_t SdlOs::GetMessageA(Message* message, WindowHandle /*window*/, uint32_t /*filterMin*/,
                           uint32_t /*filterMax*/) {
  while (registry_.Empty()) {
    if (!VideoAvailable()) return -1;
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0) return -1;
    Translate(event);
  }
  registry_.Peek(message, true);
  return 1;
}

bool SdlOs::TranslateMessage(const Message& /*message*/) {
  return false;
}

intptr_t SdlOs::DispatchMessageA(const Message& message) {
  return registry_.Dispatch(message);
}

intptr_t SdlOs::DialogBoxParamA(InstanceHandle /*instance*/, int32_t templateId, WindowHandle owner,
                                DialogProc proc, intptr_t initParam) {
  const ResourceTable* resources = Platform.Resources;
  const DialogTemplate* dialog = resources != nullptr ? resources->FindDialog(templateId) : nullptr;
  if (dialog == nullptr || proc == nullptr || registry_.Dialog.Buttons != nullptr ||
      !VideoAvailable()) {
    return -1;
  }
  return RunDialog(*this, *dialog, *resources, owner, proc, initParam);
}

bool SdlOs::EndDialog(WindowHandle dialog, intptr_t result) {
  return registry_.EndDialog(dialog, result);
}

bool SdlOs::CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) {
  return registry_.CheckDialogButton(dialog, buttonId, check);
}

uint32_t SdlOs::IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) {
  return registry_.IsDialogButtonChecked(dialog, buttonId);
}

SDL_Window* SdlOs::WindowOf(WindowHandle window) const {
  return static_cast<SDL_Window*>(registry_.NativeOf(window));
}

WindowHandle SdlOs::HandleOf(uint32_t sdlWindowId) const {
  SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
  return window == nullptr ? WindowHandle::None : registry_.HandleOf(window);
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
        registry_.Post({window, kMsgKeyDown, VirtualKey(event.key.keysym.sym), 0});
      }
      break;
    }
    case SDL_WINDOWEVENT: {
      const WindowHandle window = HandleOf(event.window.windowID);
      if (window == WindowHandle::None) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        registry_.Post({window, kMsgClose, 0, 0});
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        registry_.Post({window, kMsgPaint, 0, 0});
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
