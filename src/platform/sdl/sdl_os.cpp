// The SDL backend of the operating-system services: windows, events, message boxes,
// debugger lines and the pointer.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sdl/sdl_parts.h"

namespace ket::sdl {

namespace {

// The virtual key a window procedure sees for an SDL key: Escape, Return and Space keep
// their classic codes, letters are upper case, digits are themselves.
uintptr_t VirtualKey(SDL_Keycode key) {
  if (key == SDLK_ESCAPE) return kKeyEscape;
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return kKeyReturn;
  if (key == SDLK_SPACE) return kKeySpace;
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uintptr_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uintptr_t>(key);
  return kKeyOther;  // not Escape, so the show ignores it
}

WindowHandle HandleOf(const InputQueue& queue, uint32_t sdlWindowId) {
  SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
  return window == nullptr ? WindowHandle::None : queue.HandleOf(window);
}

void Translate(const SDL_Event& event, InputQueue& queue) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const WindowHandle window = HandleOf(queue, event.key.windowID);
      if (window != WindowHandle::None) {
        queue.Post({window, kMsgKeyDown, VirtualKey(event.key.keysym.sym), 0});
      }
      break;
    }
    case SDL_WINDOWEVENT: {
      const WindowHandle window = HandleOf(queue, event.window.windowID);
      if (window == WindowHandle::None) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        queue.Post({window, kMsgClose, 0, 0});
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        queue.Post({window, kMsgPaint, 0, 0});
      }
      break;
    }
    default:
      // Everything else (mouse, text, the quit that follows a window's close request) has
      // no message of its own.
      break;
  }
}

}  // namespace

bool VideoAvailable() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // These drivers draw nowhere: for the show they are no display at all.
  return driver != nullptr && std::strcmp(driver, "offscreen") != 0 &&
         std::strcmp(driver, "dummy") != 0;
}

void SdlBackend::ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t type) {
  if (VideoAvailable() && SystemMessageBox(static_cast<SDL_Window*>(owner), text, caption, type)) {
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

void SdlBackend::WriteDebugLine(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

void SdlBackend::ShowPointer(bool visible) {
  if (VideoAvailable()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void* SdlBackend::CreateNativeWindow(const char* title, int32_t x, int32_t y, int32_t width,
                                     int32_t height) {
  if (!VideoAvailable()) return nullptr;
  // Created hidden: only the display device shows it, when it takes the screen.
  return SDL_CreateWindow(title, x, y, std::max(width, 1), std::max(height, 1), SDL_WINDOW_HIDDEN);
}

void SdlBackend::DestroyNativeWindow(void* window) {
  SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

void* SdlBackend::FocusedWindow() {
  return VideoAvailable() ? SDL_GetKeyboardFocus() : nullptr;
}

bool SdlBackend::PollInput(InputQueue& queue, bool wait) {
  if (!VideoAvailable()) return false;
  SDL_Event event;
  if (wait) {
    if (SDL_WaitEvent(&event) == 0) return false;
    Translate(event, queue);
    return true;
  }
  while (SDL_PollEvent(&event) != 0) Translate(event, queue);
  return true;
}

}  // namespace ket::sdl
