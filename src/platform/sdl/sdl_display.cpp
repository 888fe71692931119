// The display device on SDL: the main window taken full screen (desktop size, the chosen
// mode as the logical size), a streaming texture in the depth's own layout as the back
// buffer, and a present as the flip. The device's objects and their checks are the shared
// flip chain; this file only says how SDL shows.
#include "common/fit.h"
#include "platform/flip_chain.h"
#include "platform/sdl/sdl_parts.h"

namespace ket::sdl {

namespace {

// The texture format whose memory layout is exactly the depth's pixel layout, found by its
// masks (15: RGB555, 16: RGB565, 24: BGR24, 32: RGB888).
Uint32 TextureFormatOf(const DepthLayout& layout) {
  return SDL_MasksToPixelFormatEnum(static_cast<int>(layout.BitCount), layout.RedMask,
                                    layout.GreenMask, layout.BlueMask, 0);
}

class SdlScreen final : public ScreenBackend {
 public:
  SdlScreen(const OsAdapter& os, PresentLead* lead) : os_(os), lead_(lead) {}
  ~SdlScreen() override {
    DropBuffer();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (cursorHidden_) SDL_ShowCursor(SDL_ENABLE);
  }

  bool Bind(WindowHandle window) override {
    auto* sdlWindow = static_cast<SDL_Window*>(os_.NativeOf(window));
    if (sdlWindow == nullptr) return false;
    window_ = sdlWindow;
    return true;
  }

  bool SetMode(int32_t width, int32_t height, const DepthLayout& layout) override {
    SDL_SetWindowSize(window_, width, height);
    SDL_ShowWindow(window_);
    // No modern screen offers 320x240 itself: the desktop mode stays and each present fits
    // the picture to it (common/fit.h), with black bars where it does not fill the screen.
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    SDL_RaiseWindow(window_);
    if (renderer_ == nullptr) {
      renderer_ =
          SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
      if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (renderer_ == nullptr) return false;
    }
    format_ = TextureFormatOf(layout);
    width_ = width;
    height_ = height;
    // The exclusive mode shows no pointer over the show.
    if (!cursorHidden_) SDL_ShowCursor(SDL_DISABLE);
    cursorHidden_ = true;
    return true;
  }

  void RestoreMode() override {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_HideWindow(window_);
    if (cursorHidden_) SDL_ShowCursor(SDL_ENABLE);
    cursorHidden_ = false;
  }

  bool CreateBuffer() override {
    if (renderer_ == nullptr) return false;
    texture_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    if (texture_ == nullptr) return false;
    // The picture starts black, not with whatever the texture memory held.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    return true;
  }

  void DropBuffer() override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }

  bool HasBuffer() const override { return texture_ != nullptr; }

  bool LockBuffer(void** pixels, int32_t* pitch) override {
    int sdlPitch = 0;
    if (SDL_LockTexture(texture_, nullptr, pixels, &sdlPitch) != 0) return false;
    *pitch = sdlPitch;
    return true;
  }

  void UnlockBuffer() override { SDL_UnlockTexture(texture_); }

  bool Present() override {
    if (renderer_ == nullptr) return false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);  // the letterbox bars
    // Measured at every present, in the output's own pixels (a scaled desktop's, not its
    // points), so a screen that changes under the show is filled again at once.
    int roomWidth = 0;
    int roomHeight = 0;
    if (SDL_GetRendererOutputSize(renderer_, &roomWidth, &roomHeight) != 0) return false;
    const PictureFit fit = FitPicture(width_, height_, roomWidth, roomHeight);
    SDL_SetTextureScaleMode(texture_, fit.Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const SDL_Rect drawn = {fit.Left, fit.Top, fit.Width, fit.Height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &drawn);
    SDL_RenderPresent(renderer_);  // waits for the display where vsync is on
    if (lead_ != nullptr) lead_->Presented(std::chrono::steady_clock::now());
    return true;
  }

 private:
  const OsAdapter& os_;
  PresentLead* const lead_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Uint32 format_ = SDL_PIXELFORMAT_RGB888;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool cursorHidden_ = false;
};

}  // namespace

std::unique_ptr<DisplayDevice> MakeDisplayDevice(const OsAdapter& os, PresentLead* lead) {
  return MakeScreenDevice([&os, lead]() -> std::shared_ptr<ScreenBackend> {
    if (!VideoAvailable()) return nullptr;
    return std::make_shared<SdlScreen>(os, lead);
  });
}

}  // namespace ket::sdl
