// The exclusive full-screen set-up and its release.
#include <cstdlib>

#include "common/depth_layout.h"
#include "display/display.h"

namespace ket {

namespace {

constexpr char kDisplayErrorCaption[] = "dx error";
constexpr char kDisplayErrorLine[] = "DDraw Error";
constexpr uint32_t kExclusiveFullScreen = kCooperativeExclusive | kCooperativeFullScreen;

// The foreground window owns the box, and callers show it before FailDisplay, while the device and
// its mode are still held.
void ShowDisplayError(const char* text) {
  OsServices& os = *Platform.Os;
  os.MessageBoxA(os.GetForegroundWindow(), text, kDisplayErrorCaption, kMessageBoxOk);
}

// Each step only when its object exists and each pointer nulled after it, so this is safe
// after a partial set-up and when it has already run.
void ReleaseDisplay(WindowHandle window) {
  // Surfaces go before the device object that made them, and the back buffer, fetched from the
  // front buffer's chain, goes first.
  if (Display.BackBuffer != nullptr) {
    Display.BackBuffer->Release();
    Display.BackBuffer = nullptr;
  }
  if (Display.FrontBuffer != nullptr) {
    Display.FrontBuffer->Release();
    Display.FrontBuffer = nullptr;
  }
  if (Display.DirectDraw != nullptr) {
    // The results of these two calls are ignored, so a failure here cannot keep the object or the
    // ScreenBuffer from being released.
    Display.DirectDraw->SetCooperativeLevel(window, kExclusiveFullScreen);
    Display.DirectDraw->RestoreDisplayMode();
    Display.DirectDraw->Release();
    Display.DirectDraw = nullptr;
  }
  if (Display.ScreenBuffer != nullptr) {
    // Whatever Display.Allocate points to must therefore return memory that std::free accepts.
    std::free(Display.ScreenBuffer);
    Display.ScreenBuffer = nullptr;
  }
}

int32_t FailDisplay(WindowHandle window) {
  Platform.Os->OutputDebugStringA(kDisplayErrorLine);
  ReleaseDisplay(window);
  return 1;
}

}  // namespace

// Each object is stored in Display as soon as it is obtained, so FailDisplay can release exactly
// what exists at any step. Existing pointers are overwritten without release, so call CloseDisplay
// before opening again.
int32_t OpenDisplay(WindowHandle window, InstanceHandle instance) {
  OsServices& os = *Platform.Os;
  // The dialog's own result carries nothing: the choice is in ChosenDepth/ChosenResolution.
  os.DialogBoxParamA(instance, kStartDialogId, window, StartDialogProc, 0);

  DisplayObject* object = nullptr;
  // Nothing is stored yet, so this failure returns directly, without FailDisplay.
  if (Platform.Display->Create(nullptr, &object, nullptr) < 0 || object == nullptr) return 1;
  Display.DirectDraw = object;

  if (Display.DirectDraw->SetCooperativeLevel(window, kExclusiveFullScreen) < 0) {
    return FailDisplay(window);
  }

  if (Display.ChosenResolution == kResolution640x480) {
    Display.ModeWidth = 640;
    Display.ModeHeight = 480;
  } else if (Display.ChosenResolution == kResolution320x240) {
    Display.ModeWidth = 320;
    Display.ModeHeight = 240;
  } else {
    return FailDisplay(window);
  }

  const int32_t depth = Display.ChosenDepth;
  // Checked before the mode switch, so a depth without a layout never reaches the device.
  if (DepthLayoutOf(depth) == nullptr) return FailDisplay(window);
  if (SetScreenMode(Display.ModeWidth, Display.ModeHeight, depth) < 0) {
    return FailDisplay(window);
  }

  SurfaceDesc desc{};
  desc.Size = kSurfaceDescSize;
  desc.Flags = kDescCaps | kDescBackBufferCount;
  // One back buffer behind the primary surface makes the pair that PresentFrame uses: it locks the
  // back and flips the front.
  desc.BackBufferCount = 1;
  desc.Caps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCapsVideoMemory;
  DisplaySurface* front = nullptr;
  if (Display.DirectDraw->CreateSurface(&desc, &front, nullptr) < 0 || front == nullptr) {
    ShowDisplayError("cant open surface");
    return FailDisplay(window);
  }
  Display.FrontBuffer = front;

  DisplaySurface* back = nullptr;
  if (Display.FrontBuffer->GetAttachedSurface(kCapsBackBuffer, &back) < 0 || back == nullptr) {
    ShowDisplayError("cant get surface");
    return FailDisplay(window);
  }
  Display.BackBuffer = back;

  // The format is only asked for, not examined: each depth has its one assumed layout.
  PixelFormat format{};
  format.Size = kPixelFormatSize;
  if (Display.FrontBuffer->GetPixelFormat(&format) < 0) {
    ShowDisplayError("cant get pixel format");
    return FailDisplay(window);
  }

  // Four bytes a pixel whatever the screen depth, since ConvertFrame narrows later: 640x480 takes
  // 1,228,800 bytes, 320x240 takes 307,200.
  const size_t bytes = static_cast<size_t>(Display.ModeHeight) *
                       static_cast<size_t>(Display.ModeWidth) * sizeof(uint32_t);
  Display.ScreenBuffer = static_cast<uint32_t*>(Display.Allocate(bytes));
  if (Display.ScreenBuffer == nullptr) {
    ShowDisplayError("malloc sucks");
    return FailDisplay(window);
  }
  return 0;
}

void CloseDisplay(WindowHandle window) {
  ReleaseDisplay(window);
}

// The depth is recorded even when the call fails, and PresentFrame converts by it; ModeWidth and
// ModeHeight are left to the caller.
DeviceResult SetScreenMode(int32_t width, int32_t height, int32_t depth) {
  Display.ScreenDepth = depth;
  if (Display.DirectDraw == nullptr) return kDeviceFailed;
  return Display.DirectDraw->SetDisplayMode(width, height, depth);
}

// The size is set before the mode is accepted and survives CloseDisplay, so it does not show
// whether a display is open.
int32_t GetScreenWidth() {
  return Display.ModeWidth;
}
int32_t GetScreenHeight() {
  return Display.ModeHeight;
}
// Null until OpenDisplay reaches its last step, and again after CloseDisplay, which frees the
// memory behind earlier copies of this pointer.
uint32_t* GetScreenBuffer() {
  return Display.ScreenBuffer;
}

}  // namespace ket
