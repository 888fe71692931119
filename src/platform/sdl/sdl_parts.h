// platform/sdl/sdl_parts.h — the pieces of the SDL platform that see each other: the
// backend under the shared adapter makes the windows, which the display device shows.
// Included only by the files of this folder.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/adapter.h"
#include "platform/platform.h"
#include "platform/present_lead.h"

namespace ket::sdl {

// True when SDL's video runs on a real display (initialising it on first use).
bool VideoAvailable();

// The display's scale for drawn controls: 1 at 96 dots per inch, 2 at 192 (200%), never
// below 1 nor above 4. Windows's setting; on Linux the X server's Xft.dpi resource.
float DisplayScale();
// The Xft.dpi value in the X resources text, 0 when it is not there or not a number.
double XftDpiOf(std::string_view resources);

// The system's own modal message box (Windows's MessageBox with its type; SDL's box
// elsewhere); false when it cannot be shown.
bool SystemMessageBox(SDL_Window* owner, const char* text, const char* caption, uint32_t type);

// What only SDL can do for the shared adapter: its windows, boxes, pointer and events.
class SdlBackend final : public OsBackend {
 public:
  void ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t type) override;
  void WriteDebugLine(const char* text) override;
  void ShowPointer(bool visible) override;
  void* CreateNativeWindow(const char* title, int32_t x, int32_t y, int32_t width,
                           int32_t height) override;
  void DestroyNativeWindow(void* window) override;
  void* FocusedWindow() override;
  bool PollInput(InputQueue& queue, bool wait) override;
  // Runs the modal dialog of the session's template until its procedure ends it.
  bool RunDialog(DialogSession& session) override;
};

// The display notes in `lead` when each frame's present returned, the music when its
// position was read, so the music can answer for the moment the frame is seen.
std::unique_ptr<DisplayDevice> MakeDisplayDevice(const OsAdapter& os, PresentLead* lead = nullptr);
// Without a usable sound device the music plays in silence at the steady clock's pace;
// tests turn that fallback off to see Init fail.
std::unique_ptr<MusicLibrary> MakeMusicLibrary(bool silentFallback = true,
                                               PresentLead* lead = nullptr);

}  // namespace ket::sdl
