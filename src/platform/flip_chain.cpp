/*
 * Answers the display calls by checking the arguments and the state, then handing the work to a
 * ScreenBackend. The device object and both surfaces share one Chain, so a mode set on the object
 * is what the surfaces report and lock. The calls build on each other: SetCooperativeLevel binds
 * the window, SetDisplayMode chooses the layout, CreateSurface makes the pair, and a frame is then
 * Lock and Unlock on the back surface followed by Flip on the front.
 */
#include "platform/flip_chain.h"

namespace ket {

namespace {

// What the device object and its surfaces share.
struct Chain {
  std::shared_ptr<ScreenBackend> Backend;
  const DepthLayout* Layout = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Bound = false;
  bool Locked = false;
};

// The count starts at 1 for whoever created the object. It is a plain integer, so one object must
// not be kept and dropped from two threads at once.
class Counted {
 protected:
  uint32_t Drop() { return --references_; }
  void Keep() { ++references_; }

 private:
  uint32_t references_ = 1;
};

// One class plays both roles, told apart by back_: Lock and Unlock refuse the front surface, Flip
// and GetAttachedSurface refuse the back one.
class Surface final : public DisplaySurface, private Counted {
 public:
  Surface(std::shared_ptr<Chain> chain, Surface* back) : chain_(std::move(chain)), back_(back) {}

  DeviceResult Lock(const Rect* rect, SurfaceDesc* desc, uint32_t /*flags*/,
                    void* /*event*/) override {
    Chain& c = *chain_;
    // Only the back buffer is drawn into, always whole.
    if (back_ != nullptr || rect != nullptr || desc == nullptr || desc->Size != kSurfaceDescSize) {
      return kDeviceFailed;
    }
    // Tested before Locked, so a buffer lost during a lock reads as lost and not as a plain
    // failure.
    if (!c.Backend->HasBuffer()) return kDeviceSurfaceLost;
    if (c.Locked) return kDeviceFailed;
    void* pixels = nullptr;
    int32_t pitch = 0;
    if (!c.Backend->LockBuffer(&pixels, &pitch)) return kDeviceFailed;
    // Set only after the backend has locked, so a failed attempt can be repeated.
    c.Locked = true;
    desc->Surface = pixels;
    desc->Pitch = pitch;
    desc->Width = static_cast<uint32_t>(c.Width);
    desc->Height = static_cast<uint32_t>(c.Height);
    return kDeviceOk;
  }

  DeviceResult Unlock(const Rect* /*rect*/) override {
    Chain& c = *chain_;
    if (back_ != nullptr || !c.Locked || !c.Backend->HasBuffer()) return kDeviceFailed;
    c.Backend->UnlockBuffer();
    c.Locked = false;
    return kDeviceOk;
  }

  DeviceResult Flip(DisplaySurface* /*overrideSurface*/, uint32_t /*flags*/) override {
    Chain& c = *chain_;
    if (back_ == nullptr || !c.Backend->HasBuffer()) return kDeviceSurfaceLost;
    if (c.Locked) return kDeviceFailed;
    return c.Backend->Present() ? kDeviceOk : kDeviceSurfaceLost;
  }

  DeviceResult GetAttachedSurface(uint32_t caps, DisplaySurface** attached) override {
    if (back_ == nullptr || caps != kCapsBackBuffer || attached == nullptr) return kDeviceFailed;
    // The caller gets a reference of its own and must release it. The back surface goes from 1 to
    // 2 here and is deleted once both the caller and the front have let go, in either order.
    back_->Keep();
    *attached = back_;
    return kDeviceOk;
  }

  DeviceResult GetPixelFormat(PixelFormat* format) override {
    const DepthLayout* layout = chain_->Layout;
    if (format == nullptr || format->Size != kPixelFormatSize || layout == nullptr) {
      return kDeviceFailed;
    }
    format->BitCount = layout->BitCount;
    format->RedMask = layout->RedMask;
    format->GreenMask = layout->GreenMask;
    format->BlueMask = layout->BlueMask;
    format->AlphaMask = 0;
    return kDeviceOk;
  }

  uint32_t Release() override {
    const uint32_t left = Drop();
    if (left == 0) {
      if (back_ != nullptr) back_->Release();  // the front's own hold on its back buffer
      delete this;
    }
    return left;
  }

 private:
  ~Surface() = default;
  std::shared_ptr<Chain> chain_;
  Surface* back_;  // set on the front surface only
};

class Object final : public DisplayObject, private Counted {
 public:
  explicit Object(std::shared_ptr<ScreenBackend> backend) : chain_(std::make_shared<Chain>()) {
    chain_->Backend = std::move(backend);
  }

  DeviceResult SetCooperativeLevel(WindowHandle window, uint32_t flags) override {
    if ((flags & kCooperativeFullScreen) == 0 || !chain_->Backend->Bind(window)) {
      return kDeviceFailed;
    }
    chain_->Bound = true;
    return kDeviceOk;
  }

  DeviceResult SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) override {
    Chain& c = *chain_;
    const DepthLayout* layout = DepthLayoutOf(bitsPerPixel);
    if (!c.Bound || layout == nullptr || width <= 0 || height <= 0) return kDeviceFailed;
    // The old buffer goes before the mode changes. CreateSurface refuses while a buffer exists, so
    // this is also what lets a new pair be made for the new mode.
    c.Backend->DropBuffer();
    c.Locked = false;
    if (!c.Backend->SetMode(width, height, *layout)) return kDeviceFailed;
    c.Layout = layout;
    c.Width = width;
    c.Height = height;
    return kDeviceOk;
  }

  DeviceResult RestoreDisplayMode() override {
    if (!chain_->Bound) return kDeviceFailed;
    chain_->Backend->RestoreMode();
    return kDeviceOk;
  }

  DeviceResult CreateSurface(SurfaceDesc* desc, DisplaySurface** surface,
                             void* /*outer*/) override {
    Chain& c = *chain_;
    constexpr uint32_t kNeededCaps = kCapsPrimarySurface | kCapsFlip | kCapsComplex;
    // The three needed caps must all be there, but extra ones such as kCapsVideoMemory pass. A
    // null Layout means that no mode has been set yet.
    if (desc == nullptr || surface == nullptr || desc->Size != kSurfaceDescSize ||
        (desc->Flags & (kDescCaps | kDescBackBufferCount)) != (kDescCaps | kDescBackBufferCount) ||
        (desc->Caps & kNeededCaps) != kNeededCaps || desc->BackBufferCount != 1 ||
        c.Layout == nullptr || c.Backend->HasBuffer()) {
      return kDeviceFailed;
    }
    if (!c.Backend->CreateBuffer()) return kDeviceFailed;
    // The back surface's first reference belongs to the front, which gives it up in its own
    // Release.
    auto* back = new Surface(chain_, nullptr);
    *surface = new Surface(chain_, back);
    return kDeviceOk;
  }

  uint32_t Release() override {
    const uint32_t left = Drop();
    if (left == 0) delete this;
    return left;
  }

 private:
  ~Object() = default;
  std::shared_ptr<Chain> chain_;
};

}  // namespace

// The caller owns the one reference and ends it with Release; the destructor is not open to it.
DisplayObject* MakeFlipChainObject(std::shared_ptr<ScreenBackend> backend) {
  return new Object(std::move(backend));
}

}  // namespace ket
