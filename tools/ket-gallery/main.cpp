// ket-gallery [--sheet OUT.png] [--size 320x240|640x480] [--time MS]: every library effect.
//   --sheet OUT.png  writes a labelled contact sheet of every effect at one time and exits
//   --size WxH       the size of one effect's frame (default 320x240)
//   --time MS        the moment of the animation the sheet shows, or where the window's
//                    animations start (default 10000)
// Without --sheet a window cycles through the effects, animated: the left and right arrows
// switch, Escape or closing the window quits. Bad arguments exit with 2, a failure while
// working (no display included) with 1, each with one line on standard error.
#include <SDL.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "assetio/png.h"
#include "common/command_line.h"
#include "common/files.h"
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

// A whole decimal number with nothing around it, or -1.
int64_t ParseCount(std::string_view text) {
  int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

struct Options {
  std::string sheet_path;
  int32_t width = 320;
  int32_t height = 240;
  int32_t time_ms = kDefaultTimeMs;
};

// Fills options from the command line; nothing on success, else the reason.
std::optional<std::string> ReadOptions(const ket::ParsedCommandLine& line, Options& options) {
  if (!line.Positionals.empty()) {
    return "unexpected argument " + ket::Quoted(line.Positionals[0]);
  }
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
    const int64_t time_ms = ParseCount(*time);
    if (time_ms < 0 || time_ms > kLongestTimeMs) {
      return "bad time " + ket::Quoted(*time) + ": expected milliseconds from 0 to " +
             std::to_string(kLongestTimeMs);
    }
    options.time_ms = static_cast<int32_t>(time_ms);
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

int RunLive(const Options& options) {
  // SDL's offscreen and dummy drivers open windows nobody sees, and vsync never paces
  // them: without a real display, say so at once rather than spin.
  ket::SdlPlatform::ChooseVideoDrivers();
  if (const std::string reason = ket::SdlPlatform::NoDisplayReason(); !reason.empty()) {
    SDL_Quit();
    return ket::RuntimeError(kProgram, "no display to open a window on (" + reason +
                                           ", or write a contact sheet with --sheet OUT.png)");
  }
  SDL_Window* window = SDL_CreateWindow("ket-gallery", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, options.width, options.height, 0);
  SDL_Renderer* renderer =
      window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                                 SDL_TEXTUREACCESS_STREAMING,
                                                                 options.width, options.height)
                                             : nullptr;
  int status = 0;
  if (texture == nullptr) {
    status = ket::RuntimeError(kProgram, std::string("cannot open a window: ") + SDL_GetError());
  } else {
    int32_t effect = 0;
    uint32_t shown_at = SDL_GetTicks();
    ShowTitle(window, effect);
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
          ShowTitle(window, effect);
        }
      }
      // Each effect plays from the chosen start time onward.
      const auto elapsed = static_cast<int32_t>(
          (static_cast<uint64_t>(options.time_ms) + SDL_GetTicks() - shown_at) % kLongestTimeMs);
      const std::vector<uint32_t> frame =
          ket::RenderGalleryFrame(effect, options.width, options.height, elapsed).value();
      SDL_UpdateTexture(texture, nullptr, frame.data(),
                        options.width * static_cast<int>(sizeof(uint32_t)));
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
  }
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ket::SdlPlatform::AttachToParentConsole();
  const ket::ParsedCommandLine line =
      ket::ParseCommandLine(ket::ProgramArguments(argc, argv), kOptions);
  if (const auto status = ket::RunStandardOptions(line, kProgram, kHelp)) return *status;
  Options options;
  if (const auto error = ReadOptions(line, options)) {
    return ket::UsageError(kProgram, *error);
  }
  try {
    return options.sheet_path.empty() ? RunLive(options) : WriteSheet(options);
  } catch (const std::bad_alloc&) {
    return ket::RuntimeError(kProgram, "out of memory");
  }
}
