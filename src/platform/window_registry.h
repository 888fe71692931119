// platform/window_registry.h — the bookkeeping every implementation of the operating-system
// services shares: window classes, windows and their procedures, the thread's message
// queue, the cursor's display counter and the modal dialog that is running.
//
// Contract:
//  * RegisterClass takes a class with a name and a procedure once per name and gives a
//    non-zero atom; anything else gives 0.
//  * Create makes a window of a registered class (None for an unknown class) and keeps the
//    implementation's own object for it, which NativeOf returns and the registry never owns.
//  * Post appends to the queue; Peek copies its head (and removes it when asked); Dispatch
//    calls the procedure of the message's window (0 for an unknown window).
//  * The dialog helpers answer for the running dialog only: EndDialog records the result,
//    Check and IsChecked go to its buttons; for any other handle they fail (unchecked).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "platform/os.h"
#include "platform/resources.h"

namespace ket {

class WindowRegistry {
 public:
  uint16_t RegisterClass(const WindowClass& windowClass);
  bool HasClass(const char* className) const;
  WindowHandle Create(const char* className, void* native);
  void* NativeOf(WindowHandle window) const;
  // The first window whose object is `native`, None if there is none.
  WindowHandle HandleOf(const void* native) const;
  // Every window's object, in creation order.
  template <typename Visit>
  void ForEachNative(Visit visit) const {
    for (const auto& [id, record] : windows_) visit(record.Native);
  }

  void Post(const Message& message);
  bool Peek(Message* message, bool remove);
  bool Empty() const { return queue_.empty(); }
  intptr_t Dispatch(const Message& message) const;

  // Moves the display counter and returns it, as ShowCursor does.
  int32_t CountCursor(bool show);

  struct RunningDialog {
    WindowHandle Handle = WindowHandle::None;
    DialogButtons* Buttons = nullptr;
    bool Ended = false;
    intptr_t Result = 0;
  };
  RunningDialog Dialog;
  bool EndDialog(WindowHandle dialog, intptr_t result);
  bool CheckDialogButton(WindowHandle dialog, int32_t buttonId, uint32_t check);
  uint32_t IsDialogButtonChecked(WindowHandle dialog, int32_t buttonId) const;

 private:
  struct WindowRecord {
    void* Native = nullptr;
    WindowProc Proc = nullptr;
  };

  std::map<std::string, WindowClass> classes_;
  std::map<uintptr_t, WindowRecord> windows_;
  uintptr_t nextWindow_ = 1;
  uint16_t nextAtom_ = 0xC000;
  int32_t cursorCount_ = 0;
  std::deque<Message> queue_;
};

}  // namespace ket
