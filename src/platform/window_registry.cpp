/*
 * Keeps window classes, windows, queued messages and the running dialog's outcome in plain memory.
 * A class must be registered before Create can use it; the window then carries that class's
 * procedure, which Dispatch finds through the handle in the message. Post and Peek work a
 * first-in, first-out queue that Dispatch never touches, so the caller carries messages from one
 * to the other.
 */
#include "platform/window_registry.h"

namespace ket {

uint16_t WindowRegistry::RegisterClass(const WindowClass& windowClass) {
  if (windowClass.ClassName == nullptr || windowClass.Proc == nullptr) return 0;
  if (classes_.contains(windowClass.ClassName)) return 0;
  classes_[windowClass.ClassName] = windowClass;
  // The counter starts at 0xC000 and rises before it is returned, so the first atom is 0xC001.
  return ++nextAtom_;
}

bool WindowRegistry::HasClass(const char* className) const {
  return className != nullptr && classes_.contains(className);
}

WindowHandle WindowRegistry::Create(const char* className, void* native) {
  if (className == nullptr) return WindowHandle::None;
  auto found = classes_.find(className);
  if (found == classes_.end()) return WindowHandle::None;
  const uintptr_t id = nextWindow_++;
  windows_[id] = WindowRecord{native, found->second.Proc};
  return WindowHandle{id};
}

void* WindowRegistry::NativeOf(WindowHandle window) const {
  auto record = windows_.find(static_cast<uintptr_t>(window));
  return record == windows_.end() ? nullptr : record->second.Native;
}

WindowHandle WindowRegistry::HandleOf(const void* native) const {
  // The map is ordered by id and ids are handed out rising, so the oldest match wins. WebBackend
  // gives every window the same object, and its events therefore reach the first one created.
  for (const auto& [id, record] : windows_) {
    if (record.Native == native) return WindowHandle{id};
  }
  return WindowHandle::None;
}

void WindowRegistry::Post(const Message& message) {
  queue_.push_back(message);
}

bool WindowRegistry::Peek(Message* message, bool remove) {
  if (queue_.empty() || message == nullptr) return false;
  *message = queue_.front();
  if (remove) queue_.pop_front();
  return true;
}

intptr_t WindowRegistry::Dispatch(const Message& message) const {
  auto record = windows_.find(static_cast<uintptr_t>(message.Window));
  if (record == windows_.end()) return 0;
  return record->second.Proc(message.Window, message.Id, message.WParam, message.LParam);
}

int32_t WindowRegistry::CountCursor(bool show) {
  // Calls add up: from 0, two hides give -2, and two shows bring it back to 0.
  cursorCount_ += show ? 1 : -1;
  return cursorCount_;
}

bool WindowRegistry::EndDialog(WindowHandle dialog, intptr_t result) {
  // Without the Buttons test, None would match the Handle of an idle record.
  if (Dialog.Buttons == nullptr || dialog != Dialog.Handle) return false;
  Dialog.Ended = true;
  Dialog.Result = result;
  return true;
}

bool WindowRegistry::CheckDialogButton(WindowHandle dialog, int32_t buttonId, uint32_t check) {
  if (Dialog.Buttons == nullptr || dialog != Dialog.Handle) return false;
  return Dialog.Buttons->Check(buttonId, check);
}

uint32_t WindowRegistry::IsDialogButtonChecked(WindowHandle dialog, int32_t buttonId) const {
  if (Dialog.Buttons == nullptr || dialog != Dialog.Handle) return kButtonUnchecked;
  return Dialog.Buttons->IsChecked(buttonId);
}

}  // namespace ket
