#include "capture/capture_display.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "common/depth_layout.h"
#include "common/screen.h"
#include "display/display.h"
#include "platform/adapter.h"
#include "platform/flip_chain.h"
#include "platform/platform.h"
#include "show/frame_loop.h"
#include "showfx/blend.h"

namespace ket {

namespace {

// The system services a capture needs: the start dialog, answered with the capture's size
// and depth, and the debugger lines and message boxes of the set-up and the presentation,
// which go to standard error. Nothing else exists offscreen.
class CaptureBackend final : public OsBackend {
 public:
  CaptureBackend(std::string program, int32_t width, int32_t depth)
      : program_(std::move(program)), width_(width), depth_(depth) {}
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

  // The buttons a viewer would press for this size and depth. The dialog offers 32 and 24
  // bits; for 15 and 16 neither stays checked, so the depth set before the dialog holds.
  bool RunDialog(DialogSession& session) override {
    DialogButtons& buttons = session.Buttons();
    session.Open();
    const auto press = [&](int32_t id) {
      buttons.Click(id);
      session.Command(id);
    };
    if (depth_ == 24) press(kButton24bpp);
    if (depth_ != 24 && depth_ != 32) buttons.Check(kButton32bpp, kButtonUnchecked);
    if (width_ == 320) press(kButton320x240);
    if (!session.Ended()) session.Command(kButtonStart);
    return session.Ended();
  }

 private:
  std::string program_;
  int32_t width_;
  int32_t depth_;
};

// A screen in memory under the flip chain: a pair of buffers in the mode's layout, rows
// padded to 4 bytes as a real surface's pitch may be. Presenting swaps them, so the front
// always holds the last frame unlocked into the back.
class MemoryScreen final : public ScreenBackend {
 public:
  bool Bind(WindowHandle) override { return true; }
  bool SetMode(int32_t width, int32_t height, const DepthLayout& layout) override {
    pitch_ = (width * static_cast<int32_t>(layout.BytesPerPixel) + 3) & ~3;
    height_ = height;
    return true;
  }
  void RestoreMode() override {}
  bool CreateBuffer() override {
    const size_t bytes = static_cast<size_t>(pitch_) * static_cast<size_t>(height_);
    front_.assign(bytes, 0);
    back_.assign(bytes, 0);
    hasBuffer_ = true;
    return true;
  }
  void DropBuffer() override { hasBuffer_ = false; }
  bool HasBuffer() const override { return hasBuffer_; }
  bool LockBuffer(void** pixels, int32_t* pitch) override {
    *pixels = back_.data();
    *pitch = pitch_;
    return true;
  }
  void UnlockBuffer() override {}
  bool Present() override {
    std::swap(front_, back_);
    return true;
  }

  const uint8_t* Front() const { return front_.data(); }
  int32_t Pitch() const { return pitch_; }

 private:
  int32_t pitch_ = 0;
  int32_t height_ = 0;
  bool hasBuffer_ = false;
  std::vector<uint8_t> front_;
  std::vector<uint8_t> back_;
};

}  // namespace

struct CaptureDisplay::Parts {
  Parts(int32_t width, int32_t depth, std::string program)
      : backend(std::move(program), width, depth),
        os(backend),
        screen(std::make_shared<MemoryScreen>()),
        device(MakeScreenDevice([this] { return screen; })) {}
  CaptureBackend backend;
  OsAdapter os;
  std::shared_ptr<MemoryScreen> screen;
  std::unique_ptr<DisplayDevice> device;
  PlatformState savedPlatform;
  bool opened = false;
};

CaptureDisplay::CaptureDisplay(int32_t width, int32_t height, int32_t depth, std::string program)
    : parts_(std::make_unique<Parts>(width, depth, std::move(program))) {
  parts_->savedPlatform = Platform;
  Platform.Os = &parts_->os;
  Platform.Display = parts_->device.get();
  parts_->os.SetResources(&DisplayResources());
  // The allocator stays as the process set it, so that its failure can be tried offline too.
  auto* const allocate = Display.Allocate;
  ResetDisplayState();
  Display.Allocate = allocate;
  Display.ChosenDepth = depth;
  // The set-up the show runs on a screen, with the dialog answered for this size.
  parts_->opened = OpenDisplay(WindowHandle::None, parts_->os.GetModuleHandleA(nullptr)) == 0 &&
                   Display.ModeWidth == width && Display.ModeHeight == height;
  if (parts_->opened) AdoptScreen();
}

CaptureDisplay::~CaptureDisplay() {
  CloseDisplay(WindowHandle::None);
  ResetDisplayState();
  Screen.ScreenWidth = 0;
  Screen.ScreenHeight = 0;
  Screen.ScreenBuffer = nullptr;
  Platform = parts_->savedPlatform;
}

bool CaptureDisplay::Opened() const {
  return parts_->opened;
}
void CaptureDisplay::Present() {
  PresentFrame();
}
void CaptureDisplay::Clear() {
  ClearScreenBuffer();
}
const uint8_t* CaptureDisplay::Pixels() const {
  return parts_->screen->Front();
}
int32_t CaptureDisplay::Pitch() const {
  return parts_->screen->Pitch();
}

}  // namespace ket
