/*
 * Gives the display layer memory buffers in place of a window and a screen. The constructor points
 * the global Platform, Display and Screen states at buffers held in Parts, and the destructor lets
 * go of them. Present has PresentFrame carry the ScreenBuffer into the back surface and flip,
 * after which Pixels and Pitch read the front one. Because the state is global, a CaptureDisplay
 * must outlive whatever draws through it.
 */
#include "capture/capture_display.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/depth_layout.h"
#include "common/screen.h"
#include "display/display.h"
#include "platform/adapter.h"
#include "platform/platform.h"
#include "showfx/blend.h"

namespace ket {

namespace {

// The system services a capture needs: only debugger lines and message boxes can happen
// while frames are presented, and both go to standard error. Nothing else exists offscreen.
class CaptureBackend final : public OsBackend {
 public:
  explicit CaptureBackend(std::string program) : program_(std::move(program)) {}
  void ShowMessageBox(void*, const char* text, const char* caption, uint32_t) override {
    std::fprintf(stderr, "%s: %s: %s\n", program_.c_str(), caption, text);
  }
  void WriteDebugLine(const char* text) override {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), text);
  }
  void ShowPointer(bool) override {}
  void* CreateNativeWindow(const char*, int32_t, int32_t, int32_t, int32_t) override {
    return nullptr;
  }
  void DestroyNativeWindow(void*) override {}
  void* FocusedWindow() override { return nullptr; }
  bool PollInput(InputQueue&, bool) override { return false; }
  bool RunDialog(DialogSession&) override { return false; }

 private:
  std::string program_;
};

// A surface in memory. The front one's Flip swaps its memory with the back one's, so the
// front always holds the last frame unlocked into the back.
class MemorySurface final : public DisplaySurface {
 public:
  // Rounds each row up to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, and (15 + 3) & ~3
  // gives 16.
  MemorySurface(int32_t width, int32_t height, const DepthLayout& layout)
      : pitch_(((width * static_cast<int32_t>(layout.BytesPerPixel)) + 3) & ~3),
        bytes_(static_cast<size_t>(pitch_) * height) {}

  void AttachBack(MemorySurface* back) { back_ = back; }
  const uint8_t* Bytes() const { return bytes_.data(); }
  int32_t Pitch() const { return pitch_; }

  // The rectangle is ignored: the caller gets the whole surface from its first row.
  DeviceResult Lock(const Rect*, SurfaceDesc* desc, uint32_t, void*) override {
    desc->Surface = bytes_.data();
    desc->Pitch = pitch_;
    return kDeviceOk;
  }
  DeviceResult Unlock(const Rect*) override { return kDeviceOk; }
  DeviceResult Flip(DisplaySurface*, uint32_t) override {
    if (back_ == nullptr) return kDeviceFailed;
    // Swapping the vectors exchanges their storage without copying a pixel. Both surfaces share
    // one size and pitch, so pitch_ stays right for either. A pointer taken from Bytes() earlier
    // now belongs to the back surface, so it has to be fetched again after each flip.
    std::swap(bytes_, back_->bytes_);
    return kDeviceOk;
  }
  DeviceResult GetAttachedSurface(uint32_t, DisplaySurface** attached) override {
    *attached = back_;
    return back_ != nullptr ? kDeviceOk : kDeviceFailed;
  }
  DeviceResult GetPixelFormat(PixelFormat*) override { return kDeviceFailed; }
  // Nothing is freed here, since Parts owns both surfaces.
  uint32_t Release() override { return 0; }

 private:
  // Declared before bytes_, whose size is computed from it.
  int32_t pitch_;
  std::vector<uint8_t> bytes_;
  MemorySurface* back_ = nullptr;
};

}  // namespace

struct CaptureDisplay::Parts {
  // The depth must have a layout, because the pointer from DepthLayoutOf is dereferenced here.
  Parts(int32_t width, int32_t height, int32_t depth, std::string program)
      : backend(std::move(program)),
        os(backend),
        front(width, height, *DepthLayoutOf(depth)),
        back(width, height, *DepthLayoutOf(depth)),
        screen(static_cast<size_t>(width) * static_cast<size_t>(height), 0u) {}
  // Comes before os, which is built on it and destroyed before it.
  CaptureBackend backend;
  OsAdapter os;
  MemorySurface front;
  MemorySurface back;
  // One 32-bit value per pixel, whatever the depth of the surfaces.
  std::vector<uint32_t> screen;
  PlatformState savedPlatform;
};

CaptureDisplay::CaptureDisplay(int32_t width, int32_t height, int32_t depth, std::string program)
    : parts_(std::make_unique<Parts>(width, height, depth, std::move(program))) {
  // Without a back surface attached, Flip fails.
  parts_->front.AttachBack(&parts_->back);
  // Saved before Os is replaced, so that the destructor can put the earlier platform back.
  parts_->savedPlatform = Platform;
  Platform.Os = &parts_->os;
  // Reset first, so that the fields below are set on a fresh state.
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
  // This body runs before parts_ is destroyed, so the globals are cleared while the buffers still
  // exist. Platform returns to its saved value; Display and Screen are reset instead.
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
