// doubles/scripted.h — scripted stand-ins for the three platform interfaces.
//
// Every call is written to one shared CallLog as a line such as
// `SetDisplayMode(640, 480, 32)`, so a test can check the order of calls across the
// operating system, the display device and the music library. Any call's result can be
// scripted by its name: queued results are used first, then a fixed one, then the
// double's usual success value. ScriptedPlatform points Platform at the three.
//
// The operating system is the adapter every platform shares, over a scripted backend and
// under TracedOs, which logs each classic call the show makes and answers it from the script
// in the adapter's place, else forwards it. The foreground window is scripted as 0xF0.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter.h"
#include "platform/platform.h"

namespace ket::testing {

class CallLog final {
 public:
  void Add(std::string call) { calls_.push_back(std::move(call)); }
  const std::vector<std::string>& Calls() const { return calls_; }
  // The calls whose text starts with one of the prefixes, in order.
  std::vector<std::string> Matching(std::initializer_list<std::string_view> prefixes) const;
  void Clear() { calls_.clear(); }

  void Set(const std::string& name, int64_t result) { fixed_[name] = result; }
  void Queue(const std::string& name, std::initializer_list<int64_t> results);
  // The result scripted under the call's name, if any (a queued one is used up).
  std::optional<int64_t> Scripted(const std::string& name);
  int64_t Result(const std::string& name, int64_t usual);

 private:
  std::vector<std::string> calls_;
  std::map<std::string, std::deque<int64_t>> queued_;
  std::map<std::string, int64_t> fixed_;
};

// What the viewer does in a dialog, in order.
struct DialogInput {
  enum Kind { Click, Enter, Escape, CloseBox } What = Click;
  int32_t Id = 0;  // for Click
};

// The backend: the viewer's input and dialog choices as the test scripts them.
class ScriptedOs final : public OsBackend {
 public:
  explicit ScriptedOs(CallLog& log) : log_(log) {}

  std::deque<Message> Queue;                      // input yet to arrive, one message a poll
  std::vector<DialogInput> DialogInputs;          // replayed by the dialog
  std::map<int32_t, uint32_t> LastDialogButtons;  // button states when the dialog ended
  bool DialogEnded = false;

  void ShowMessageBox(void*, const char*, const char*, uint32_t) override {}
  void WriteDebugLine(const char*) override {}
  void ShowPointer(bool) override {}
  void* CreateNativeWindow(const char* title, int32_t x, int32_t y, int32_t width,
                           int32_t height) override;
  void DestroyNativeWindow(void*) override {}
  void* FocusedWindow() override { return nullptr; }
  bool PollInput(InputQueue& queue, bool wait) override;
  bool RunDialog(DialogSession& session) override;

  static constexpr InstanceHandle kInstance = OsAdapter::kInstance;
  static constexpr WindowHandle kDialog = OsAdapter::kDialog;
  static constexpr WindowHandle kForeground{0xF0};

 private:
  CallLog& log_;
  std::deque<char> windows_;  // one element per window: its address is the native window
};

// The classic calls as the show makes them: each logged as one line naming the call and its
// arguments (`ShowCursor(false)`), then answered by its scripted result if it has one (the
// call then never reaches `os`), else by `os`.
class TracedOs final : public OsServices {
 public:
  TracedOs(CallLog& log, OsServices& os) : log_(log), os_(os) {}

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
  // Logs `name(arguments)`; the result scripted under `name`, if any.
  std::optional<int64_t> Trace(const char* name, const std::string& arguments);

  CallLog& log_;
  OsServices& os_;
};

class ScriptedSurface;

class ScriptedDisplayObject final : public DisplayObject {
 public:
  ScriptedDisplayObject(CallLog& log, int32_t pitchBytes);
  ~ScriptedDisplayObject();
  DeviceResult SetCooperativeLevel(WindowHandle window, uint32_t flags) override;
  DeviceResult SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) override;
  DeviceResult RestoreDisplayMode() override;
  DeviceResult CreateSurface(SurfaceDesc* desc, DisplaySurface** surface, void* outer) override;
  uint32_t Release() override;

  int32_t ReleaseCount = 0;
  ScriptedSurface* Front() const { return front_.get(); }
  ScriptedSurface* Back() const { return back_.get(); }

 private:
  CallLog& log_;
  int32_t pitchBytes_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<ScriptedSurface> front_;
  std::unique_ptr<ScriptedSurface> back_;
};

class ScriptedSurface final : public DisplaySurface {
 public:
  ScriptedSurface(CallLog& log, std::string name, ScriptedSurface* attached)
      : log_(log), name_(std::move(name)), attached_(attached) {}
  DeviceResult Lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags, void* event) override;
  DeviceResult Unlock(const Rect* rect) override;
  DeviceResult Flip(DisplaySurface* overrideSurface, uint32_t flags) override;
  DeviceResult GetAttachedSurface(uint32_t caps, DisplaySurface** attached) override;
  DeviceResult GetPixelFormat(PixelFormat* format) override;
  uint32_t Release() override;

  // The surface memory: Pitch bytes per row, filled with kUntouched until written.
  static constexpr uint8_t kUntouched = 0xA5;
  std::vector<uint8_t> Memory;
  int32_t Pitch = 0;
  int32_t ReleaseCount = 0;

 private:
  CallLog& log_;
  std::string name_;
  ScriptedSurface* attached_;
};

class ScriptedDisplayDevice final : public DisplayDevice {
 public:
  explicit ScriptedDisplayDevice(CallLog& log) : log_(log) {}
  DeviceResult Create(const void* driver, DisplayObject** object, void* outer) override;

  // Bytes per row the back buffer reports; 0 means exactly the row's bytes.
  int32_t PitchBytes = 0;
  ScriptedDisplayObject* Object() const { return object_.get(); }

 private:
  CallLog& log_;
  std::unique_ptr<ScriptedDisplayObject> object_;
};

class ScriptedMusic final : public MusicLibrary {
 public:
  explicit ScriptedMusic(CallLog& log) : log_(log) {}

  float Version = 3.5f;
  std::deque<float> Levels;  // GetCurrentVU results, then 0
  static constexpr SongHandle kSong{0x5016};

  float GetVersion() override;
  bool Init(int32_t mixRateHz, int32_t softwareChannels, uint32_t flags) override;
  int32_t GetError() override;
  SongHandle LoadSong(const char* fileName) override;
  bool SetMasterVolume(SongHandle song, int32_t volume) override;
  bool PlaySong(SongHandle song) override;
  int32_t GetRow(SongHandle song) override;
  int32_t GetOrder(SongHandle song) override;
  int32_t GetTime(SongHandle song) override;
  float GetCurrentVU(int32_t channel) override;
  bool StopSong(SongHandle song) override;
  bool FreeSong(SongHandle song) override;
  void Close() override;

 private:
  CallLog& log_;
};

// The three doubles on one log, installed in Platform for the lifetime of the object, the
// adapter's dialogs taken from `resources`.
struct ScriptedPlatform {
  CallLog Log;
  ScriptedOs Os{Log};
  OsAdapter Adapter{Os};
  TracedOs Traced{Log, Adapter};
  ScriptedDisplayDevice Device{Log};
  ScriptedMusic Music{Log};

  explicit ScriptedPlatform(const ResourceTable* resources);
  ~ScriptedPlatform();
  // Points Platform at the doubles again (after a test put others in their place).
  void Install();
};

}  // namespace ket::testing
