/*
 * Implements the operating system, display device and music library for tests, recording calls as
 * text in one shared CallLog and returning the results a test scripted. TracedOs logs a call and
 * passes it to the wrapped system only if no result is scripted, while ScriptedOs feeds in window
 * input and plays dialog inputs. On the display side Create makes the object, SetDisplayMode fixes
 * its size and CreateSurface then makes the front and back surfaces. Release only logs and counts,
 * so tests can inspect objects afterwards. ScriptedPlatform publishes all of it through the global
 * Platform and clears that again when destroyed.
 */
#include "doubles/scripted.h"

#include <sstream>

#include "common/depth_layout.h"

namespace ket::testing {

namespace {

// Only the digits become upper case, as in 0xAB; the prefix is plain text and stays lower case.
// Expected strings in the tests depend on this form.
std::string Hex(uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << value;
  return out.str();
}

// A null pointer gives null without quotes, which keeps it distinct from the text "null" and
// avoids building a string from a null pointer. Quotes inside the text are not escaped.
std::string Quoted(const char* text) {
  return text == nullptr ? std::string("null") : "\"" + std::string(text) + "\"";
}

// Decimal, unlike instances and songs, which are logged in hexadecimal.
std::string Handle(WindowHandle window) {
  return std::to_string(static_cast<uintptr_t>(window));
}

// The 64-bit parameter lets unsigned 32-bit arguments such as flags and button ids print without
// turning negative.
std::string Number(int64_t value) {
  return std::to_string(value);
}

// A depth outside the layout table has no row size: the pitch given stays as it is.
int32_t RowBytes(int32_t width, int32_t depth) {
  const DepthLayout* layout = DepthLayoutOf(depth);
  return layout != nullptr ? width * static_cast<int32_t>(layout->BytesPerPixel) : 0;
}

}  // namespace

// Keeps the order of the calls, not of the prefixes. A prefix need not be a whole name, so
// "front." selects every call on the front surface; the break adds a call once even if several
// prefixes fit.
std::vector<std::string> CallLog::Matching(std::initializer_list<std::string_view> prefixes) const {
  std::vector<std::string> matching;
  for (const std::string& call : calls_) {
    for (std::string_view prefix : prefixes) {
      if (std::string_view(call).starts_with(prefix)) {
        matching.push_back(call);
        break;
      }
    }
  }
  return matching;
}

// Appends, so repeated calls for one name extend the sequence and results come out in the order
// given.
void CallLog::Queue(const std::string& name, std::initializer_list<int64_t> results) {
  auto& queue = queued_[name];
  queue.insert(queue.end(), results.begin(), results.end());
}

// Queued results come first and are used up one per call; after that a fixed result applies each
// time, and with neither the caller gets nothing. With one failure queued for SetCooperativeLevel
// and nothing fixed, the first call fails and the second falls back to its usual result.
std::optional<int64_t> CallLog::Scripted(const std::string& name) {
  auto queued = queued_.find(name);
  if (queued != queued_.end() && !queued->second.empty()) {
    const int64_t result = queued->second.front();
    queued->second.pop_front();
    return result;
  }
  auto fixed = fixed_.find(name);
  if (fixed == fixed_.end()) return std::nullopt;
  return fixed->second;
}

// Consumes a queued result, so a method should ask once per call it logs.
int64_t CallLog::Result(const std::string& name, int64_t usual) {
  return Scripted(name).value_or(usual);
}

// ---- operating system ----

std::optional<int64_t> TracedOs::Trace(const char* name, const std::string& arguments) {
  log_.Add(std::string(name) + "(" + arguments + ")");
  return log_.Scripted(name);
}

// The pattern for the methods below: a scripted result replaces the wrapped call entirely, side
// effects included, and is cast to the return type.
int32_t TracedOs::MessageBoxA(WindowHandle owner, const char* text, const char* caption,
                              uint32_t type) {
  const auto scripted = Trace("MessageBoxA", Handle(owner) + ", " + Quoted(text) + ", " +
                                                 Quoted(caption) + ", " + Number(type));
  if (scripted) return static_cast<int32_t>(*scripted);
  return os_.MessageBoxA(owner, text, caption, type);
}

WindowHandle TracedOs::GetForegroundWindow() {
  const auto scripted = Trace("GetForegroundWindow", "");
  if (scripted) return WindowHandle{static_cast<uintptr_t>(*scripted)};
  return os_.GetForegroundWindow();
}

void TracedOs::OutputDebugStringA(const char* text) {
  // There is no result to return, so any scripted value, zero included, simply keeps the text from
  // the wrapped system.
  if (Trace("OutputDebugStringA", Quoted(text))) return;
  os_.OutputDebugStringA(text);
}

int32_t TracedOs::ShowCursor(bool show) {
  const auto scripted = Trace("ShowCursor", show ? "true" : "false");
  if (scripted) return static_cast<int32_t>(*scripted);
  return os_.ShowCursor(show);
}

InstanceHandle TracedOs::GetModuleHandleA(const char* moduleName) {
  const auto scripted = Trace("GetModuleHandleA", Quoted(moduleName));
  if (scripted) return InstanceHandle{static_cast<uintptr_t>(*scripted)};
  return os_.GetModuleHandleA(moduleName);
}

uint16_t TracedOs::RegisterClassA(const WindowClass& windowClass) {
  // The procedure is logged as set or null because its address can differ from run to run, which
  // would make the line impossible to compare.
  const auto scripted = Trace(
      "RegisterClassA",
      "style=" + Hex(windowClass.Style) +
          ", proc=" + (windowClass.Proc != nullptr ? "set" : "null") + ", extra=" +
          Number(windowClass.ClassExtraBytes) + "/" + Number(windowClass.WindowExtraBytes) +
          ", instance=" + Hex(static_cast<uintptr_t>(windowClass.Instance)) +
          ", icon=" + Number(static_cast<int64_t>(windowClass.Icon)) +
          ", cursor=" + Number(static_cast<int64_t>(windowClass.Cursor)) +
          ", background=" + Number(static_cast<int64_t>(windowClass.Background)) +
          ", menu=" + Quoted(windowClass.MenuName) + ", name=" + Quoted(windowClass.ClassName));
  // Windows reports a failed registration as 0, so scripting 0 plays a failure.
  if (scripted) return static_cast<uint16_t>(*scripted);
  return os_.RegisterClassA(windowClass);
}

WindowHandle TracedOs::CreateWindowExA(uint32_t exStyle, const char* className,
                                       const char* windowName, uint32_t style, int32_t x, int32_t y,
                                       int32_t width, int32_t height, WindowHandle parent,
                                       uintptr_t menu, InstanceHandle instance, void* param) {
  // The extra parameter is logged by presence only, for the same reason as a procedure's address.
  const auto scripted =
      Trace("CreateWindowExA",
            Hex(exStyle) + ", " + Quoted(className) + ", " + Quoted(windowName) + ", " +
                Hex(style) + ", " + Number(x) + ", " + Number(y) + ", " + Number(width) + ", " +
                Number(height) + ", " + Handle(parent) + ", " + Number(static_cast<int64_t>(menu)) +
                ", " + Hex(static_cast<uintptr_t>(instance)) + ", " + (param ? "param" : "null"));
  if (scripted) return WindowHandle{static_cast<uintptr_t>(*scripted)};
  return os_.CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent,
                             menu, instance, param);
}

bool TracedOs::UpdateWindow(WindowHandle window) {
  const auto scripted = Trace("UpdateWindow", Handle(window));
  if (scripted) return *scripted != 0;
  return os_.UpdateWindow(window);
}

intptr_t TracedOs::DefWindowProcA(WindowHandle window, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam) {
  // wParam appears in hexadecimal but lParam as signed decimal, so a negative lParam stays
  // readable.
  const auto scripted = Trace("DefWindowProcA", Handle(window) + ", " + Hex(message) + ", " +
                                                    Hex(wParam) + ", " + Number(lParam));
  if (scripted) return static_cast<intptr_t>(*scripted);
  return os_.DefWindowProcA(window, message, wParam, lParam);
}

bool TracedOs::ValidateRect(WindowHandle window, const Rect* rect) {
  const auto scripted = Trace("ValidateRect", Handle(window) + ", " + (rect ? "rect" : "null"));
  if (scripted) return *scripted != 0;
  return os_.ValidateRect(window, rect);
}

bool TracedOs::PeekMessageA(Message* message, WindowHandle window, uint32_t filterMin,
                            uint32_t filterMax, uint32_t removeFlags) {
  const auto scripted = Trace("PeekMessageA", Handle(window) + ", " + Number(filterMin) + ", " +
                                                  Number(filterMax) + ", " + Hex(removeFlags));
  // A scripted result returns without filling message, so scripting a nonzero value suits only a
  // caller that does not rely on the message's contents.
  if (scripted) return *scripted != 0;
  return os_.PeekMessageA(message, window, filterMin, filterMax, removeFlags);
}

int32_t TracedOs::GetMessageA(Message* message, WindowHandle window, uint32_t filterMin,
                              uint32_t filterMax) {
  const auto scripted =
      Trace("GetMessageA", Handle(window) + ", " + Number(filterMin) + ", " + Number(filterMax));
  // The signed cast keeps -1, which Windows uses for an error, apart from 0 for the quit message.
  // As with PeekMessageA, message is left as it was.
  if (scripted) return static_cast<int32_t>(*scripted);
  return os_.GetMessageA(message, window, filterMin, filterMax);
}

bool TracedOs::TranslateMessage(const Message& message) {
  const auto scripted = Trace("TranslateMessage", Hex(message.Id));
  if (scripted) return *scripted != 0;
  return os_.TranslateMessage(message);
}

intptr_t TracedOs::DispatchMessageA(const Message& message) {
  const auto scripted = Trace("DispatchMessageA", Handle(message.Window) + ", " + Hex(message.Id) +
                                                      ", " + Hex(message.WParam));
  if (scripted) return static_cast<intptr_t>(*scripted);
  return os_.DispatchMessageA(message);
}

intptr_t TracedOs::DialogBoxParamA(InstanceHandle instance, int32_t templateId, WindowHandle owner,
                                   DialogProc proc, intptr_t initParam) {
  const auto scripted =
      Trace("DialogBoxParamA", Hex(static_cast<uintptr_t>(instance)) + ", " + Number(templateId) +
                                   ", " + Handle(owner) + ", " + (proc ? "proc" : "null") + ", " +
                                   Number(initParam));
  // A scripted result means proc is never called, so choices already stored in Display stay in
  // force. Tests script -1 for exactly that.
  if (scripted) return static_cast<intptr_t>(*scripted);
  return os_.DialogBoxParamA(instance, templateId, owner, proc, initParam);
}

bool TracedOs::EndDialog(WindowHandle dialog, intptr_t result) {
  const auto scripted = Trace("EndDialog", Handle(dialog) + ", " + Number(result));
  if (scripted) return *scripted != 0;
  return os_.EndDialog(dialog, result);
}

bool TracedOs::CheckDlgButton(WindowHandle dialog, int32_t buttonId, uint32_t check) {
  const auto scripted =
      Trace("CheckDlgButton", Handle(dialog) + ", " + Number(buttonId) + ", " + Number(check));
  // The wrapped system is skipped when scripted, so the button's state does not change then.
  if (scripted) return *scripted != 0;
  return os_.CheckDlgButton(dialog, buttonId, check);
}

uint32_t TracedOs::IsDlgButtonChecked(WindowHandle dialog, int32_t buttonId) {
  const auto scripted = Trace("IsDlgButtonChecked", Handle(dialog) + ", " + Number(buttonId));
  if (scripted) return static_cast<uint32_t>(*scripted);
  return os_.IsDlgButtonChecked(dialog, buttonId);
}

void* ScriptedOs::CreateNativeWindow(const char* /*title*/, int32_t /*x*/, int32_t /*y*/,
                                     int32_t /*width*/, int32_t /*height*/) {
  // The address of a new element serves as the native window, so each window gets its own; it
  // stays usable only while windows_ does not move its elements.
  return &windows_.emplace_back();
}

// Delivers one scripted input per call, in order. An empty queue is fine for a caller that only
// looks, which gets true; false is returned only when the caller wanted to wait.
bool ScriptedOs::PollInput(InputQueue& queue, bool wait) {
  if (!Queue.empty()) {
    queue.Post(Queue.front());
    Queue.pop_front();
    return true;
  }
  if (!wait) return true;
  // A real queue would block here for ever; record it so a test sees the wait.
  log_.Add("GetMessageA would wait");
  return false;
}

// Plays DialogInputs against an opened session and returns whether the dialog ended. The inputs
// are not consumed, so another dialog would play the same list again.
bool ScriptedOs::RunDialog(DialogSession& session) {
  DialogButtons& buttons = session.Buttons();
  session.Open();
  for (const DialogInput& input : DialogInputs) {
    // Checked before each input, so whatever follows the one that ended the dialog is dropped.
    if (session.Ended()) break;
    int32_t command = kCommandCancel;
    switch (input.What) {
      case DialogInput::Click:
        // The button changes state before its command is sent, so the dialog procedure handles the
        // command with the new state in place.
        buttons.Click(input.Id);
        command = input.Id;
        break;
      case DialogInput::Enter:
        // Enter sends the default button's id as a command without clicking it, so no check state
        // changes.
        command = buttons.DefaultButton();
        break;
      case DialogInput::Escape:
      case DialogInput::CloseBox:
        command = kCommandCancel;
        break;
    }
    session.Command(command);
  }
  LastDialogButtons.clear();
  // The states are copied because tests look at them after the session is over. Every control gets
  // an entry under its id, pictures included, and this happens whether or not the dialog ended.
  for (const DialogControl& control : session.Template.Controls) {
    LastDialogButtons[control.Id] = buttons.IsChecked(control.Id);
  }
  DialogEnded = session.Ended();
  // Leaves a trace of inputs that ran out with the dialog open, so a test comparing the whole log
  // notices it.
  if (!DialogEnded) log_.Add("dialog still open");
  return DialogEnded;
}

// ---- display device ----

DeviceResult ScriptedDisplayDevice::Create(const void* driver, DisplayObject** object,
                                           void* outer) {
  log_.Add(std::string("Create(") + (driver ? "driver" : "null") + ", " +
           (outer ? "outer" : "null") + ")");
  // Negative results are failures and all others success, as with COM result codes. On failure the
  // caller's pointer is left alone.
  const auto result = static_cast<DeviceResult>(log_.Result("Create", kDeviceOk));
  if (result < 0) return result;
  // PitchBytes is read here, so a later change does not affect this object. Creating again
  // destroys the previous object with its surfaces, and pointers to them become invalid.
  object_ = std::make_unique<ScriptedDisplayObject>(log_, PitchBytes);
  *object = object_.get();
  return result;
}

ScriptedDisplayObject::ScriptedDisplayObject(CallLog& log, int32_t pitchBytes)
    : log_(log), pitchBytes_(pitchBytes) {}

ScriptedDisplayObject::~ScriptedDisplayObject() = default;

DeviceResult ScriptedDisplayObject::SetCooperativeLevel(WindowHandle window, uint32_t flags) {
  log_.Add("SetCooperativeLevel(" + Handle(window) + ", " + Hex(flags) + ")");
  return static_cast<DeviceResult>(log_.Result("SetCooperativeLevel", kDeviceOk));
}

// The size is stored even when the scripted result is a failure, and CreateSurface depends on it,
// so the mode has to be set first.
DeviceResult ScriptedDisplayObject::SetDisplayMode(int32_t width, int32_t height,
                                                   int32_t bitsPerPixel) {
  log_.Add("SetDisplayMode(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
           std::to_string(bitsPerPixel) + ")");
  width_ = width;
  height_ = height;
  const int32_t rowBytes = RowBytes(width, bitsPerPixel);
  // A requested pitch is a lower limit. For 320 pixels of 3 bytes, 1024 stays because a row needs
  // 960; for 640 pixels of 4 bytes, 0 becomes 2560. A later, smaller mode does not lower it again.
  if (pitchBytes_ < rowBytes) pitchBytes_ = rowBytes;
  return static_cast<DeviceResult>(log_.Result("SetDisplayMode", kDeviceOk));
}

DeviceResult ScriptedDisplayObject::RestoreDisplayMode() {
  log_.Add("RestoreDisplayMode()");
  return static_cast<DeviceResult>(log_.Result("RestoreDisplayMode", kDeviceOk));
}

DeviceResult ScriptedDisplayObject::CreateSurface(SurfaceDesc* desc, DisplaySurface** surface,
                                                  void* outer) {
  log_.Add("CreateSurface(size=" + std::to_string(desc->Size) + ", flags=" + Hex(desc->Flags) +
           ", backbuffers=" + std::to_string(desc->BackBufferCount) + ", caps=" + Hex(desc->Caps) +
           ", " + (outer ? "outer" : "null") + ")");
  const auto result = static_cast<DeviceResult>(log_.Result("CreateSurface", kDeviceOk));
  if (result < 0) return result;
  // The back surface is made first because the front one receives a pointer to it, which
  // GetAttachedSurface hands out later.
  back_ = std::make_unique<ScriptedSurface>(log_, "back", nullptr);
  back_->Pitch = pitchBytes_;
  // The whole memory, row padding included, starts as the untouched marker, so tests can tell
  // written bytes from the rest. A pitch of 1024 and 240 rows give 245760 bytes.
  back_->Memory.assign(static_cast<size_t>(pitchBytes_) * static_cast<size_t>(height_),
                       ScriptedSurface::kUntouched);
  front_ = std::make_unique<ScriptedSurface>(log_, "front", back_.get());
  *surface = front_.get();
  return result;
}

// Destroys nothing: the device keeps ownership, so a test can read the count afterwards and catch
// a double release.
uint32_t ScriptedDisplayObject::Release() {
  log_.Add("object.Release()");
  ++ReleaseCount;
  return 0;
}

// Script names include the surface's name, so "back.Lock" can fail without touching the front.
// Only the memory pointer and the pitch are filled in, and neither on failure; a rectangle is
// logged but does not move the pointer.
DeviceResult ScriptedSurface::Lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags,
                                   void* event) {
  log_.Add(name_ + ".Lock(" + (rect ? "rect" : "null") + ", size=" + std::to_string(desc->Size) +
           ", " + Hex(flags) + ", " + (event ? "event" : "null") + ")");
  const auto result = static_cast<DeviceResult>(log_.Result(name_ + ".Lock", kDeviceOk));
  if (result < 0) return result;
  desc->Surface = Memory.data();
  desc->Pitch = Pitch;
  return result;
}

DeviceResult ScriptedSurface::Unlock(const Rect* rect) {
  log_.Add(name_ + ".Unlock(" + (rect ? "rect" : "null") + ")");
  return static_cast<DeviceResult>(log_.Result(name_ + ".Unlock", kDeviceOk));
}

// Does not exchange the memory of the surfaces, so the back surface still holds the frame just
// presented and tests can read it there.
DeviceResult ScriptedSurface::Flip(DisplaySurface* overrideSurface, uint32_t flags) {
  log_.Add(name_ + ".Flip(" + (overrideSurface ? "surface" : "null") + ", " + Hex(flags) + ")");
  return static_cast<DeviceResult>(log_.Result(name_ + ".Flip", kDeviceOk));
}

DeviceResult ScriptedSurface::GetAttachedSurface(uint32_t caps, DisplaySurface** attached) {
  log_.Add(name_ + ".GetAttachedSurface(" + Hex(caps) + ")");
  const auto result =
      static_cast<DeviceResult>(log_.Result(name_ + ".GetAttachedSurface", kDeviceOk));
  // A scripted failure is passed on as it is. A surface with nothing attached, such as the back
  // one, fails with kDeviceFailed even when the scripted result is a success.
  if (result < 0 || attached_ == nullptr) return result < 0 ? result : kDeviceFailed;
  *attached = attached_;
  return result;
}

// Reports success without filling format in; the logged size is the one the caller stored before
// the call.
DeviceResult ScriptedSurface::GetPixelFormat(PixelFormat* format) {
  log_.Add(name_ + ".GetPixelFormat(size=" + std::to_string(format->Size) + ")");
  return static_cast<DeviceResult>(log_.Result(name_ + ".GetPixelFormat", kDeviceOk));
}

uint32_t ScriptedSurface::Release() {
  log_.Add(name_ + ".Release()");
  ++ReleaseCount;
  return 0;
}

// ---- music library ----

float ScriptedMusic::GetVersion() {
  log_.Add("GetVersion()");
  return Version;
}

bool ScriptedMusic::Init(int32_t mixRateHz, int32_t softwareChannels, uint32_t flags) {
  log_.Add("Init(" + std::to_string(mixRateHz) + ", " + std::to_string(softwareChannels) + ", " +
           std::to_string(flags) + ")");
  // Succeeds unless a test scripts 0.
  return log_.Result("Init", 1) != 0;
}

int32_t ScriptedMusic::GetError() {
  log_.Add("GetError()");
  return static_cast<int32_t>(log_.Result("GetError", 0));
}

SongHandle ScriptedMusic::LoadSong(const char* fileName) {
  log_.Add("LoadSong(" + Quoted(fileName) + ")");
  // The scripted value only selects between failure and kSong; any nonzero value gives the same
  // handle.
  return log_.Result("LoadSong", 1) != 0 ? kSong : SongHandle::None;
}

namespace {
std::string Song(SongHandle song) {
  return Hex(static_cast<uintptr_t>(song));
}
}  // namespace

// Always succeeds; a result scripted under this name has no effect, and the same holds for
// playing, stopping and freeing a song.
bool ScriptedMusic::SetMasterVolume(SongHandle song, int32_t volume) {
  log_.Add("SetMasterVolume(" + Song(song) + ", " + std::to_string(volume) + ")");
  return true;
}

bool ScriptedMusic::PlaySong(SongHandle song) {
  log_.Add("PlaySong(" + Song(song) + ")");
  return true;
}

// Queued rows let a test move the song forward: after queuing 4 and 8, successive calls return 4,
// 8 and then 0 unless a fixed row is set.
int32_t ScriptedMusic::GetRow(SongHandle song) {
  log_.Add("GetRow(" + Song(song) + ")");
  return static_cast<int32_t>(log_.Result("GetRow", 0));
}

int32_t ScriptedMusic::GetOrder(SongHandle song) {
  log_.Add("GetOrder(" + Song(song) + ")");
  return static_cast<int32_t>(log_.Result("GetOrder", 0));
}

int32_t ScriptedMusic::GetTime(SongHandle song) {
  log_.Add("GetTime(" + Song(song) + ")");
  return static_cast<int32_t>(log_.Result("GetTime", 0));
}

float ScriptedMusic::GetCurrentVU(int32_t channel) {
  log_.Add("GetCurrentVU(" + std::to_string(channel) + ")");
  // One queue serves every channel: each call takes the next level whichever channel it asks
  // about, so levels must be listed in call order. Silence follows once they run out.
  if (Levels.empty()) return 0.0f;
  const float level = Levels.front();
  Levels.pop_front();
  return level;
}

bool ScriptedMusic::StopSong(SongHandle song) {
  log_.Add("StopSong(" + Song(song) + ")");
  return true;
}

bool ScriptedMusic::FreeSong(SongHandle song) {
  log_.Add("FreeSong(" + Song(song) + ")");
  return true;
}

void ScriptedMusic::Close() {
  log_.Add("Close()");
}

ScriptedPlatform::ScriptedPlatform(const ResourceTable* resources) {
  // The window that owns message boxes, other than the show's own.
  Log.Set("GetForegroundWindow", static_cast<int64_t>(ScriptedOs::kForeground));
  Adapter.SetResources(resources);
  Install();
}

// Platform receives plain pointers to this object's members, so the object must stay where it is
// while installed, and installing another replaces it.
void ScriptedPlatform::Install() {
  Platform = PlatformState{.Os = &Traced, .Display = &Device, .Music = &Music};
}

// Leaves no pointers to destroyed members behind. It clears Platform whoever installed it last, so
// the old platform has to be destroyed before a new one is built, the order the test fixture
// keeps.
ScriptedPlatform::~ScriptedPlatform() {
  Platform = PlatformState{};
}

}  // namespace ket::testing
