// platform/web/web_parts.h — the pieces of the browser platform that see each other.
// Included only by the files of this folder.
#pragma once

#include <memory>

#include "platform/adapter.h"
#include "platform/platform.h"

namespace ket::web {

// What only the page can do for the shared adapter. A window here is only an address for
// messages (the page has one surface, the screen): every one is this object, and the page's
// events go to the first.
class WebBackend final : public OsBackend {
 public:
  void ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t type) override;
  void WriteDebugLine(const char* text) override;
  void ShowPointer(bool visible) override;
  void* CreateNativeWindow(const char* title, int32_t x, int32_t y, int32_t width,
                           int32_t height) override;
  void DestroyNativeWindow(void* /*window*/) override {}
  void* FocusedWindow() override { return this; }
  bool PollInput(InputQueue& queue, bool wait) override;
  bool RunDialog(DialogSession& session) override;

 private:
  // Moves what the page has queued (keys, leaving the page) into the message queue.
  void PumpEvents(InputQueue& queue);

  bool hasWindow_ = false;
};

std::unique_ptr<DisplayDevice> MakeDisplayDevice(const OsAdapter& os);
std::unique_ptr<MusicLibrary> MakeMusicLibrary();

}  // namespace ket::web
