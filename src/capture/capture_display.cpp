#include "capture/capture_display.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/depth_layout.h"
#include "common/screen.h"
#include "display/display.h"
#include "platform/platform.h"
#include "showfx/blend.h"

namespace ket {

namespace {

// The system services a capture needs: only debugger lines and message boxes can happen
// while frames are presented, and both go to standard error. Nothing else exists offscreen.
class CaptureOs final : public OsServices {
 public:
  explicit CaptureOs(std::string program) : program_(std::move(program)) {}
  int32_t MessageBoxA(WindowHandle, const char* text, const char* caption, uint32_t) override {
    std::fprintf(stderr, "%s: %s: %s\n", program_.c_str(), caption, text);
    return kCommandOk;
  }
  WindowHandle GetForegroundWindow() override { return WindowHandle::None; }
  void OutputDebugStringA(const char* text) override {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), text);
  }
  int32_t ShowCursor(bool show) override { return show ? 0 : -1; }
  InstanceHandle GetModuleHandleA(const char*) override { return InstanceHandle::None; }
  uint16_t RegisterClassA(const WindowClass&) override { return 0; }
  WindowHandle CreateWindowExA(uint32_t, const char*, const char*, uint32_t, int32_t, int32_t,
                               int32_t, int32_t, WindowHandle, uintptr_t, InstanceHandle,
                               void*) override {
    return WindowHandle::None;
  }
  bool UpdateWindow(WindowHandle) override { return false; }
  intptr_t DefWindowProcA(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return 0; }
  bool ValidateRect(WindowHandle, const Rect*) override { return false; }
  bool PeekMessageA(Message*, WindowHandle, uint32_t, uint32_t, uint32_t) override { return false; }
  int32_t GetMessageA(Message*, WindowHandle, uint32_t, uint32_t) override { return -1; }
  bool TranslateMessage(const Message&) override { return false; }
  intptr_t DispatchMessageA(const Message&) override { return 0; }
  intptr_t DialogBoxParamA(InstanceHandle, int32_t, WindowHandle, DialogProc, intptr_t) override {
    return -1;
  }
  bool EndDialog(WindowHandle, intptr_t) override { return false; }
  bool CheckDlgButton(WindowHandle, int32_t, uint32_t) override { return false; }
  uint32_t IsDlgButtonChecked(WindowHandle, int32_t) override { return kButtonUnchecked; }

 private:
  std::string program_;
};

// A surface in memory. The front one's Flip swaps its memory with the back one's, so the
// front always holds the last frame unlocked into the back.
class MemorySurface final : public DisplaySurface {
 public:
  MemorySurface(int32_t width, int32_t height, const DepthLayout& layout)
      : pitch_(((width * static_cast<int32_t>(layout.BytesPerPixel)) + 3) & ~3),
        bytes_(static_cast<size_t>(pitch_) * height) {}

  void AttachBack(MemorySurface* back) { back_ = back; }
  const uint8_t* Bytes() const { return bytes_.data(); }
  int32_t Pitch() const { return pitch_; }

  DeviceResult Lock(const Rect*, SurfaceDesc* desc, uint32_t, void*) override {
    desc->Surface = bytes_.data();
    desc->Pitch = pitch_;
    return kDeviceOk;
  }
  DeviceResult Unlock(const Rect*) override { return kDeviceOk; }
  DeviceResult Flip(DisplaySurface*, uint32_t) override {
    if (back_ == nullptr) return kDeviceFailed;
    std::swap(bytes_, back_->bytes_);
    return kDeviceOk;
  }
  DeviceResult GetAttachedSurface(uint32_t, DisplaySurface** attached) override {
    *attached = back_;
    return back_ != nullptr ? kDeviceOk : kDeviceFailed;
  }
  DeviceResult GetPixelFormat(PixelFormat*) override { return kDeviceFailed; }
  uint32_t Release() override { return 0; }

 private:
  int32_t pitch_;
  std::vector<uint8_t> bytes_;
  MemorySurface* back_ = nullptr;
};

}  // namespace

struct CaptureDisplay::Parts {
  Parts(int32_t width, int32_t height, int32_t depth, std::string program)
      : os(std::move(program)),
        front(width, height, *DepthLayoutOf(depth)),
        back(width, height, *DepthLayoutOf(depth)),
        screen(static_cast<size_t>(width) * static_cast<size_t>(height), 0u) {}
  CaptureOs os;
  MemorySurface front;
  MemorySurface back;
  std::vector<uint32_t> screen;
  PlatformState savedPlatform;
};

CaptureDisplay::CaptureDisplay(int32_t width, int32_t height, int32_t depth, std::string program)
    : parts_(std::make_unique<Parts>(width, height, depth, std::move(program))) {
  parts_->front.AttachBack(&parts_->back);
  parts_->savedPlatform = Platform;
  Platform.Os = &parts_->os;
  ResetDisplayState();
  Display.ModeWidth = width;
  Display.ModeHeight = height;
  Display.ScreenDepth = depth;
  Display.ChosenDepth = depth;
  Display.FrontBuffer = &parts_->front;
  Display.BackBuffer = &parts_->back;
  Display.ScreenBuffer = parts_->screen.data();
  // What the driver copies from the display layer once it is open.
  Screen.ScreenWidth = width;
  Screen.ScreenHeight = height;
  Screen.ScreenBuffer = parts_->screen.data();
}

CaptureDisplay::~CaptureDisplay() {
  ResetDisplayState();
  Screen.ScreenWidth = 0;
  Screen.ScreenHeight = 0;
  Screen.ScreenBuffer = nullptr;
  Platform = parts_->savedPlatform;
}

void CaptureDisplay::Present() {
  PresentFrame();
}
void CaptureDisplay::Clear() {
  ClearScreenBuffer();
}
const uint8_t* CaptureDisplay::Pixels() const {
  return parts_->front.Bytes();
}
int32_t CaptureDisplay::Pitch() const {
  return parts_->front.Pitch();
}

}  // namespace ket
