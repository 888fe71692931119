// The display device on SDL: the main window taken full screen (desktop size, the chosen
// mode as the logical size), a streaming texture in the depth's own layout as the back
// buffer, and a present as the flip.
#include <array>

#include "platform/sdl/sdl_parts.h"

namespace ket::sdl {

namespace {

struct DepthLayout {
  int32_t Depth;
  Uint32 Format;
  uint32_t BitCount;
  uint32_t RedMask, GreenMask, BlueMask;
};

// The texture format whose memory layout is exactly the depth's pixel layout.
constexpr std::array<DepthLayout, 4> kDepthLayouts = {{
    {15, SDL_PIXELFORMAT_RGB555, 16, 0x7C00, 0x03E0, 0x001F},
    {16, SDL_PIXELFORMAT_RGB565, 16, 0xF800, 0x07E0, 0x001F},
    {24, SDL_PIXELFORMAT_BGR24, 24, 0xFF0000, 0x00FF00, 0x0000FF},
    {32, SDL_PIXELFORMAT_RGB888, 32, 0xFF0000, 0x00FF00, 0x0000FF},
}};

const DepthLayout* LayoutOf(int32_t depth) {
  for (const DepthLayout& layout : kDepthLayouts) {
    if (layout.Depth == depth) return &layout;
  }
  return nullptr;
}

// What the device object and its surfaces share; the last of them to go frees it.
struct SdlScreen {
  SdlOs& Os;
  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Texture = nullptr;
  const DepthLayout* Layout = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Locked = false;
  bool CursorHidden = false;

  explicit SdlScreen(SdlOs& os) : Os(os) {}
  ~SdlScreen() {
    DropTexture();
    if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
    if (CursorHidden) SDL_ShowCursor(SDL_ENABLE);
  }
  void DropTexture() {
    if (Texture != nullptr) SDL_DestroyTexture(Texture);
    Texture = nullptr;
    Locked = false;
  }
};

class Counted {
 protected:
  uint32_t Drop() { return --references_; }
  void Keep() { ++references_; }

 private:
  uint32_t references_ = 1;
};

class Surface final : public DisplaySurface, private Counted {
 public:
  Surface(std::shared_ptr<SdlScreen> screen, Surface* back)
      : screen_(std::move(screen)), back_(back) {}

  DeviceResult Lock(const Rect* rect, SurfaceDesc* desc, uint32_t /*flags*/,
                    void* /*event*/) override {
    SdlScreen& s = *screen_;
    // Only the back buffer is drawn into, always whole.
    if (back_ != nullptr || rect != nullptr || desc == nullptr || desc->Size != kSurfaceDescSize) {
      return kDeviceFailed;
    }
    if (s.Texture == nullptr) return kDeviceSurfaceLost;
    if (s.Locked) return kDeviceFailed;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(s.Texture, nullptr, &pixels, &pitch) != 0) return kDeviceFailed;
    s.Locked = true;
    desc->Surface = pixels;
    desc->Pitch = pitch;
    desc->Width = static_cast<uint32_t>(s.Width);
    desc->Height = static_cast<uint32_t>(s.Height);
    return kDeviceOk;
  }

  DeviceResult Unlock(const Rect* /*rect*/) override {
    SdlScreen& s = *screen_;
    if (back_ != nullptr || !s.Locked || s.Texture == nullptr) return kDeviceFailed;
    SDL_UnlockTexture(s.Texture);
    s.Locked = false;
    return kDeviceOk;
  }

  DeviceResult Flip(DisplaySurface* /*overrideSurface*/, uint32_t /*flags*/) override {
    SdlScreen& s = *screen_;
    if (back_ == nullptr || s.Renderer == nullptr || s.Texture == nullptr) {
      return kDeviceSurfaceLost;
    }
    if (s.Locked) return kDeviceFailed;
    SDL_SetRenderDrawColor(s.Renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.Renderer);  // the letterbox bars
    SDL_RenderCopy(s.Renderer, s.Texture, nullptr, nullptr);
    SDL_RenderPresent(s.Renderer);  // waits for the display where vsync is on
    return kDeviceOk;
  }

  DeviceResult GetAttachedSurface(uint32_t caps, DisplaySurface** attached) override {
    if (back_ == nullptr || caps != kCapsBackBuffer || attached == nullptr) return kDeviceFailed;
    back_->Keep();
    *attached = back_;
    return kDeviceOk;
  }

  DeviceResult GetPixelFormat(PixelFormat* format) override {
    const DepthLayout* layout = screen_->Layout;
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
  std::shared_ptr<SdlScreen> screen_;
  Surface* back_;  // set on the front surface only
};

class Object final : public DisplayObject, private Counted {
 public:
  explicit Object(SdlOs& os) : screen_(std::make_shared<SdlScreen>(os)) {}

  DeviceResult SetCooperativeLevel(WindowHandle window, uint32_t flags) override {
    SDL_Window* sdlWindow = screen_->Os.WindowOf(window);
    if (sdlWindow == nullptr || (flags & kCooperativeFullScreen) == 0) return kDeviceFailed;
    screen_->Window = sdlWindow;
    return kDeviceOk;
  }

  DeviceResult SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) override {
    SdlScreen& s = *screen_;
    const DepthLayout* layout = LayoutOf(bitsPerPixel);
    if (s.Window == nullptr || layout == nullptr || width <= 0 || height <= 0) {
      return kDeviceFailed;
    }
    s.DropTexture();
    SDL_SetWindowSize(s.Window, width, height);
    SDL_ShowWindow(s.Window);
    // No modern screen offers 320x240 itself: the desktop mode stays and the renderer
    // scales the logical size up by whole numbers, with black bars where it does not fit.
    if (SDL_SetWindowFullscreen(s.Window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return kDeviceFailed;
    SDL_RaiseWindow(s.Window);
    if (s.Renderer == nullptr) {
      s.Renderer =
          SDL_CreateRenderer(s.Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
      if (s.Renderer == nullptr)
        s.Renderer = SDL_CreateRenderer(s.Window, -1, SDL_RENDERER_SOFTWARE);
      if (s.Renderer == nullptr) return kDeviceFailed;
    }
    if (SDL_RenderSetLogicalSize(s.Renderer, width, height) != 0 ||
        SDL_RenderSetIntegerScale(s.Renderer, SDL_TRUE) != 0) {
      return kDeviceFailed;
    }
    s.Layout = layout;
    s.Width = width;
    s.Height = height;
    // The exclusive mode shows no pointer over the show.
    if (!s.CursorHidden) SDL_ShowCursor(SDL_DISABLE);
    s.CursorHidden = true;
    return kDeviceOk;
  }

  DeviceResult RestoreDisplayMode() override {
    SdlScreen& s = *screen_;
    if (s.Window == nullptr) return kDeviceFailed;
    SDL_SetWindowFullscreen(s.Window, 0);
    SDL_HideWindow(s.Window);
    if (s.CursorHidden) SDL_ShowCursor(SDL_ENABLE);
    s.CursorHidden = false;
    return kDeviceOk;
  }

  DeviceResult CreateSurface(SurfaceDesc* desc, DisplaySurface** surface,
                             void* /*outer*/) override {
    SdlScreen& s = *screen_;
    constexpr uint32_t kNeededCaps = kCapsPrimarySurface | kCapsFlip | kCapsComplex;
    if (desc == nullptr || surface == nullptr || desc->Size != kSurfaceDescSize ||
        (desc->Flags & (kDescCaps | kDescBackBufferCount)) != (kDescCaps | kDescBackBufferCount) ||
        (desc->Caps & kNeededCaps) != kNeededCaps || desc->BackBufferCount != 1 ||
        s.Renderer == nullptr || s.Layout == nullptr || s.Texture != nullptr) {
      return kDeviceFailed;
    }
    s.Texture = SDL_CreateTexture(s.Renderer, s.Layout->Format, SDL_TEXTUREACCESS_STREAMING,
                                  s.Width, s.Height);
    if (s.Texture == nullptr) return kDeviceFailed;
    // The picture starts black, not with whatever the texture memory held.
    SDL_SetRenderDrawColor(s.Renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.Renderer);
    auto* back = new Surface(screen_, nullptr);
    *surface = new Surface(screen_, back);
    return kDeviceOk;
  }

  uint32_t Release() override {
    const uint32_t left = Drop();
    if (left == 0) delete this;
    return left;
  }

 private:
  ~Object() = default;
  std::shared_ptr<SdlScreen> screen_;
};

class Device final : public DisplayDevice {
 public:
  explicit Device(SdlOs& os) : os_(os) {}
  DeviceResult Create(const void* driver, DisplayObject** object, void* /*outer*/) override {
    if (driver != nullptr || object == nullptr || !VideoAvailable()) return kDeviceFailed;
    *object = new Object(os_);
    return kDeviceOk;
  }

 private:
  SdlOs& os_;
};

}  // namespace

std::unique_ptr<DisplayDevice> MakeDisplayDevice(SdlOs& os) {
  return std::make_unique<Device>(os);
}

}  // namespace ket::sdl
