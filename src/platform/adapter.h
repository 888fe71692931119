// platform/adapter.h — the classic calls every platform shares, over the little each
// platform has to say for itself.
//
// Contract:
//  * OsAdapter answers all of OsServices as os.h describes it, the same on every platform:
//    window classes, windows and their procedures, the message queue, the cursor's display
//    counter, the module handle (kInstance) and the modal dialog with its buttons. What only
//    a platform can do it asks of an OsBackend.
//  * OsBackend is that platform part: show a modal box, write a debugger line, show or hide
//    the pointer, make and destroy a native window and say which one has the keyboard focus,
//    hand pending input to an InputQueue, and run a dialog. Native windows are the backend's
//    own pointers (never null for a window that exists); the adapter keeps them, never
//    dereferences them, and destroys every one it was given before it goes.
//  * PollInput posts what has arrived since the last call; with `wait` it may first block
//    until something arrives (it may still post nothing: the adapter asks again). It returns
//    false when no input can ever come (no display, no window): GetMessageA then fails.
//  * RunDialog shows the session's template, calls Open() once it can (the procedure then
//    hears kMsgInitDialog), reports each command with Command(id) until Ended(), and returns
//    true; false when the dialog cannot be shown, or was given up before it ended. The
//    session names the owner's native window (null for none) for a backend whose dialogs
//    are owned windows of the system's own.
//  * The program's resource table, given to SetResources (none until then), holds the
//    dialogs: DialogBoxParamA finds its template there and fails without one.
//  * Nothing here traces or scripts a call: a test that does wraps the adapter in an
//    OsServices of its own that records and forwards (tests/doubles), so the programs run
//    exactly the code the tests see under the wrapper.
//  * MakeScreenDevice gives the display device over a platform's screens: Create with the
//    primary display (a null driver) makes a flip chain (flip_chain.h) over a new screen,
//    and fails when the factory gives none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/flip_chain.h"
#include "platform/os.h"
#include "platform/resources.h"
#include "platform/window_registry.h"

namespace ket {

class InputQueue {
 public:
  // The classic handle of the backend's window, None when the adapter does not know it.
  virtual WindowHandle HandleOf(const void* native) const = 0;
  virtual void Post(const Message& message) = 0;

 protected:
  ~InputQueue() = default;
};

class DialogSession {
 public:
  DialogSession(const DialogTemplate& dialog, const ResourceTable& resources,
                WindowRegistry::RunningDialog& running, DialogProc proc, intptr_t initParam)
      : Template(dialog),
        Resources(resources),
        running_(running),
        proc_(proc),
        initParam_(initParam) {}

  const DialogTemplate& Template;
  const ResourceTable& Resources;
  // The owner's native window (the backend's own pointer), null for none.
  void* Owner = nullptr;
  DialogButtons& Buttons() { return *running_.Buttons; }

  void Open();
  // A button's id, or kCommandCancel for Escape and the close box.
  void Command(int32_t id);
  bool Ended() const { return running_.Ended; }

 private:
  WindowRegistry::RunningDialog& running_;
  DialogProc proc_;
  intptr_t initParam_;
};

class OsBackend {
 public:
  virtual ~OsBackend() = default;
  // `owner` may be null; texts are never null. Returns once the box is dismissed.
  virtual void ShowMessageBox(void* owner, const char* text, const char* caption,
                              uint32_t type) = 0;
  virtual void WriteDebugLine(const char* text) = 0;
  virtual void ShowPointer(bool visible) = 0;
  // A window, hidden until the display takes it; null when none can be made.
  virtual void* CreateNativeWindow(const char* title, int32_t x, int32_t y, int32_t width,
                                   int32_t height) = 0;
  virtual void DestroyNativeWindow(void* window) = 0;
  virtual void* FocusedWindow() = 0;
  virtual bool PollInput(InputQueue& queue, bool wait) = 0;
  virtual bool RunDialog(DialogSession& session) = 0;
};

class OsAdapter final : public OsServices, private InputQueue {
 public:
  static constexpr InstanceHandle kInstance{0x400000};
  static constexpr WindowHandle kDialog{0xD1A};

  explicit OsAdapter(OsBackend& backend) : backend_(backend) {}
  ~OsAdapter() override;
  OsAdapter(const OsAdapter&) = delete;
  OsAdapter& operator=(const OsAdapter&) = delete;

  // The backend's window behind a handle, null for none.
  void* NativeOf(WindowHandle window) const { return registry_.NativeOf(window); }
  // The program's resources (kept, not copied: they outlive the adapter's dialogs).
  void SetResources(const ResourceTable* resources) { resources_ = resources; }

  int32_t MessageBoxA(WindowHandle owner, const char* text, const char* caption,
                      uint32_t type) override;
  WindowHandle GetForegroundWindow() override;
  void OutputDebugStringA(const char* text) override;
  int32_t ShowCursor(bool show) override;
  InstanceHandle GetModuleHandleA(const char* moduleName) override;
  uint16_t RegisterClassA(const WindowClass& windowClass) override;
  WindowHandle CreateWindowExA(uint32_t exStyle, const char* className, const char* windowName,
                               uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                               WindowHandle parent, uintptr_t menu, InstanceHandle instance,
                               void* param) override;
  bool UpdateWindow(WindowHandle window) override;
  intptr_t DefWindowProcA(WindowHandle window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) override;
  bool ValidateRect(WindowHandle window, const Rect* rect) override;
  bool PeekMessageA(Message* message, WindowHandle window, uint32_t filterMin, uint32_t filterMax,
                    uint32_t removeFlags) override;
  int32_t GetMessageA(Message* message, WindowHandle window, uint32_t filterMin,
                      uint32_t filterMax) override;
  bool TranslateMessage(const Message& message) override;
  intptr_t DispatchMessageA(const Message& message) override;
  intptr_t DialogBoxParamA(InstanceHandle instance, int32_t templateId, WindowHandle owner,
                           DialogProc proc, intptr_t initParam) override;
  bool EndDialog(WindowHandle dialog, intptr_t result) override;
  bool CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) override;
  uint32_t IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) override;

 private:
  WindowHandle HandleOf(const void* native) const override { return registry_.HandleOf(native); }
  void Post(const Message& message) override { registry_.Post(message); }

  OsBackend& backend_;
  const ResourceTable* resources_ = nullptr;
  WindowRegistry registry_;
};

std::unique_ptr<DisplayDevice> MakeScreenDevice(
    std::function<std::shared_ptr<ScreenBackend>()> makeScreen);

}  // namespace ket
