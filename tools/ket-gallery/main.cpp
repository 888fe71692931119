// ket-gallery [--sheet OUT.png] [--size 320x240|640x480] [--time MS]: every library effect.
//   --sheet OUT.png  writes a labelled contact sheet of every effect at one time and exits
//   --size WxH       the size of one effect's frame (default 320x240)
//   --time MS        the moment of the animation the sheet shows, or where the window's
//                    animations start (default 10000)
// Without --sheet a window cycles through the effects, animated, drawn at the display's
// scale with the effect's name and the keys below it: the left and right arrows switch,
// Escape or closing the window quits. Bad arguments exit with 2, a failure while
// working (no display included) with 1, each with one line on standard error.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "assetio/png.h"
#include "common/command_line.h"
#include "common/files.h"
#include "common/fit.h"
#include "ket-gallery/gallery.h"
#include "platform/sdl/sdl_platform.h"

namespace {

constexpr const char* kProgram = "ket-gallery";
constexpr ket::CommandLineOption kOptions[] = {
    {"--sheet", true}, {"--size", true}, {"--time", true}};
constexpr const char* kHelp =
    "usage: ket-gallery [--sheet OUT.png] [--size 320x240|640x480] [--time MS]\n"
    "Shows every effect of the library. Without --sheet a window cycles through them,\n"
    "animated: the left and right arrows switch, Escape or closing the window quits.\n"
    "  --sheet OUT.png  write a labelled contact sheet of every effect and exit\n"
    "  --size WxH       one effect's frame, 320x240 (default) or 640x480\n"
    "  --time MS        the moment the sheet shows, or where the window's animations start,\n"
    "                   in milliseconds from 0 to 86400000 (default 10000)\n"
    "  -h, --help       this help\n"
    "      --version    the version\n";
constexpr int32_t kDefaultTimeMs = 10000;
constexpr int32_t kLongestTimeMs = 86'400'000;  // a day is far past any effect's interest

struct Options {
  std::string sheet_path;
  int32_t width = 320;
  int32_t height = 240;
  int32_t time_ms = kDefaultTimeMs;
};

// Fills options from the command line; nothing on success, else the reason.
std::optional<std::string> ReadOptions(const ket::ParsedCommandLine& line, Options& options) {
  if (const auto sheet = line.Value("--sheet")) {
    if (sheet->empty()) return "option '--sheet' needs a file name";
    if (auto error = ket::ExtensionError(*sheet, "a PNG", {".png"})) return error;
    options.sheet_path = *sheet;
  }
  if (const auto size = line.Value("--size")) {
    if (*size == "320x240") {
      options.width = 320;
      options.height = 240;
    } else if (*size == "640x480") {
      options.width = 640;
      options.height = 480;
    } else {
      return "bad size " + ket::Quoted(*size) + ": expected 320x240 or 640x480";
    }
  }
  if (const auto time = line.Value("--time")) {
    const std::optional<int64_t> time_ms = ket::WholeNumber(*time);
    if (!time_ms || *time_ms < 0 || *time_ms > kLongestTimeMs) {
      return "bad time " + ket::Quoted(*time) + ": expected milliseconds from 0 to " +
             std::to_string(kLongestTimeMs);
    }
    options.time_ms = static_cast<int32_t>(*time_ms);
  }
  return std::nullopt;
}

int WriteSheet(const Options& options) {
  ket::TextFont captions;
  if (const auto error = ket::ReadFont(ket::kGalleryCaptionFont, captions)) {
    return ket::RuntimeError(kProgram, *error);
  }
  // The size was checked with the options, so the sheet is drawn.
  const ket::GalleryImage sheet =
      ket::GallerySheet(options.width, options.height, options.time_ms, captions).value();
  const auto error = ket::WritePngFile(options.sheet_path, sheet.Pixels.data(), sheet.Width,
                                       sheet.Height, sheet.Width);
  return error ? ket::RuntimeError(kProgram, *error) : 0;
}

void ShowTitle(SDL_Window* window, int32_t effect) {
  const std::string title = "ket-gallery: " + std::string(ket::GalleryCaption(effect)) + " (" +
                            std::to_string(effect + 1) + "/" +
                            std::to_string(ket::GalleryEffectCount()) +
                            ")  left/right switch, Escape quits";
  SDL_SetWindowTitle(window, title.c_str());
}

// What the window shows: the effect fitted above (common/fit.h, as the show fills a screen)
// and the strip with its name and the keys below, both at the display's scale.
struct LiveWindow {
  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Frame = nullptr;
  SDL_Texture* Label = nullptr;
  float Scale = 1.0f;
  int LabelHeight = 0;  // 0 without lettering: the frame alone, named in the title bar

  ~LiveWindow() {
    if (Label != nullptr) SDL_DestroyTexture(Label);
    if (Frame != nullptr) SDL_DestroyTexture(Frame);
    if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
    if (Window != nullptr) SDL_DestroyWindow(Window);
  }
};

// The window at the display's scale with its renderer and the frame's texture; false when
// any of them cannot be made.
bool OpenLiveWindow(LiveWindow& live, const Options& options, bool lettered) {
  live.Scale = ket::SdlPlatform::DisplayScale();
  live.LabelHeight = lettered ? ket::GalleryLabelHeight(live.Scale) : 0;
  const auto scaled = [&](int32_t pixels) {
    return static_cast<int>(std::lround(static_cast<float>(pixels) * live.Scale));
  };
  live.Window =
      SDL_CreateWindow("ket-gallery", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       scaled(options.width), scaled(options.height) + live.LabelHeight, 0);
  if (live.Window == nullptr) return false;
  live.Renderer = SDL_CreateRenderer(live.Window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (live.Renderer == nullptr) return false;
  live.Frame = SDL_CreateTexture(live.Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 options.width, options.height);
  return live.Frame != nullptr;
}

// The strip for this effect as wide as the window, drawn one to one below the frame.
bool ShowLabel(LiveWindow& live, int32_t effect, const ket::TextFont& captions) {
  if (live.LabelHeight == 0) return true;
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(live.Renderer, &width, &height) != 0) return false;
  const ket::GalleryImage label = ket::GalleryLabel(effect, width, live.Scale, captions).value();
  if (live.Label != nullptr) SDL_DestroyTexture(live.Label);
  live.Label = SDL_CreateTexture(live.Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC,
                                 label.Width, label.Height);
  if (live.Label == nullptr) return false;
  return SDL_UpdateTexture(live.Label, nullptr, label.Pixels.data(),
                           label.Width * static_cast<int>(sizeof(uint32_t))) == 0;
}

void Present(const LiveWindow& live, const std::vector<uint32_t>& frame, const Options& options) {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(live.Renderer, &width, &height);
  const int labelHeight = live.LabelHeight;
  SDL_UpdateTexture(live.Frame, nullptr, frame.data(),
                    options.width * static_cast<int>(sizeof(uint32_t)));
  const ket::PictureFit fit =
      ket::FitPicture(options.width, options.height, width, height - labelHeight);
  SDL_SetTextureScaleMode(live.Frame, fit.Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const SDL_Rect drawn = {fit.Left, fit.Top, fit.Width, fit.Height};
  const SDL_Rect strip = {0, height - labelHeight, width, labelHeight};
  SDL_SetRenderDrawColor(live.Renderer, 0, 0, 0, 255);
  SDL_RenderClear(live.Renderer);
  SDL_RenderCopy(live.Renderer, live.Frame, nullptr, &drawn);
  if (live.Label != nullptr) SDL_RenderCopy(live.Renderer, live.Label, nullptr, &strip);
  SDL_RenderPresent(live.Renderer);
}

int RunLive(const Options& options) {
  // SDL's offscreen and dummy drivers open windows nobody sees, and vsync never paces
  // them: without a real display, say so at once rather than spin.
  ket::SdlPlatform::ChooseVideoDrivers();
  if (const std::string reason = ket::SdlPlatform::NoDisplayReason(); !reason.empty()) {
    SDL_Quit();
    return ket::RuntimeError(kProgram, "no display to open a window on (" + reason +
                                           ", or write a contact sheet with --sheet OUT.png)");
  }
  // The lettering is DejaVu's, which a system may lack: the effects still play, named in
  // the title bar only, and one line says why.
  ket::TextFont captions;
  if (const auto error = ket::ReadFont(ket::kGalleryCaptionFont, captions)) {
    std::fprintf(stderr, "%s: the window shows no names or keys: %s\n", kProgram, error->c_str());
  }
  int status = 0;
  {
    LiveWindow live;
    int32_t effect = 0;
    if (!OpenLiveWindow(live, options, captions != nullptr) || !ShowLabel(live, effect, captions)) {
      status = ket::RuntimeError(kProgram, std::string("cannot open a window: ") + SDL_GetError());
    } else {
      uint32_t shown_at = SDL_GetTicks();
      ShowTitle(live.Window, effect);
      for (bool running = true; running;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
          if (event.type == SDL_QUIT) running = false;
          if (event.type != SDL_KEYDOWN) continue;
          const SDL_Keycode key = event.key.keysym.sym;
          if (key == SDLK_ESCAPE) running = false;
          if (key == SDLK_LEFT || key == SDLK_RIGHT) {
            effect = (effect + (key == SDLK_LEFT ? ket::GalleryEffectCount() - 1 : 1)) %
                     ket::GalleryEffectCount();
            shown_at = SDL_GetTicks();
            ShowTitle(live.Window, effect);
            ShowLabel(live, effect, captions);
          }
        }
        // Each effect plays from the chosen start time onward.
        const auto elapsed = static_cast<int32_t>(
            (static_cast<uint64_t>(options.time_ms) + SDL_GetTicks() - shown_at) % kLongestTimeMs);
        Present(live,
                ket::RenderGalleryFrame(effect, options.width, options.height, elapsed).value(),
                options);
      }
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ket::SdlPlatform::AttachToParentConsole();
  ket::ParsedCommandLine line;
  if (const auto status = ket::ReadCommandLine(
          argc, argv, {.Program = kProgram, .Help = kHelp, .Options = kOptions}, line)) {
    return *status;
  }
  Options options;
  if (const auto error = ReadOptions(line, options)) return ket::UsageError(kProgram, *error);
  return ket::RunWork(kProgram, [&] {
    return options.sheet_path.empty() ? RunLive(options) : WriteSheet(options);
  });
}
