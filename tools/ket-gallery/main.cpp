// ket-gallery [--sheet OUT.png] [--size 320x240|640x480] [--time MS]: every library effect.
//   --sheet OUT.png  writes a labelled contact sheet of every effect at one time and exits
//   --size WxH       the size of one effect's frame (default 320x240)
//   --time MS        the moment of the animation the sheet shows, or where the window's
//                    animations start (default 10000)
// Without --sheet a window cycles through the effects, animated: the left and right arrows
// switch, Escape or closing the window quits. Any failure prints one line on standard error
// and exits with status 1 (2 for bad arguments).
#include <SDL.h>
#include <stb_image_write.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ket-gallery/gallery.h"

namespace {

constexpr const char* kUsage =
    "usage: ket-gallery [--sheet OUT.png] [--size 320x240|640x480] [--time MS]";
constexpr int32_t kDefaultTimeMs = 10000;
constexpr int32_t kLongestTimeMs = 86'400'000;  // a day is far past any effect's interest

int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "ket-gallery: %s\n", message.c_str());
  return status;
}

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

// Fills options from the arguments; an empty string on success, else the reason.
std::string ParseArguments(int argc, char** argv, Options& options) {
  for (int k = 1; k < argc; ++k) {
    const std::string option = argv[k];
    if (option != "--sheet" && option != "--size" && option != "--time") {
      return "unknown option '" + option + "'; " + kUsage;
    }
    if (k + 1 == argc) return "option '" + option + "' needs a value; " + kUsage;
    const std::string value = argv[++k];
    if (option == "--sheet") {
      if (value.empty()) return "option '--sheet' needs a path; " + std::string(kUsage);
      options.sheet_path = value;
    } else if (option == "--size") {
      if (value == "320x240") {
        options.width = 320;
        options.height = 240;
      } else if (value == "640x480") {
        options.width = 640;
        options.height = 480;
      } else {
        return "bad size '" + value + "': expected 320x240 or 640x480";
      }
    } else {
      const int64_t time_ms = ParseCount(value);
      if (time_ms < 0 || time_ms > kLongestTimeMs) {
        return "bad time '" + value + "': expected milliseconds from 0 to " +
               std::to_string(kLongestTimeMs);
      }
      options.time_ms = static_cast<int32_t>(time_ms);
    }
  }
  return {};
}

int WriteSheet(const Options& options) {
  ket::GalleryImage sheet;
  try {
    sheet = ket::GallerySheet(options.width, options.height, options.time_ms);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  std::vector<uint8_t> rgb;
  rgb.reserve(sheet.Pixels.size() * 3);
  for (const uint32_t p : sheet.Pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  if (stbi_write_png(options.sheet_path.c_str(), sheet.Width, sheet.Height, 3, rgb.data(),
                     sheet.Width * 3) == 0) {
    return Fail("cannot write '" + options.sheet_path + "'");
  }
  return 0;
}

void ShowTitle(SDL_Window* window, int32_t effect) {
  const std::string title =
      "ket-gallery: " + std::string(ket::kGalleryEffects[static_cast<size_t>(effect)]) + " (" +
      std::to_string(effect + 1) + "/" + std::to_string(ket::kGalleryEffectCount) +
      ")  left/right switch, Escape quits";
  SDL_SetWindowTitle(window, title.c_str());
}

int RunLive(const Options& options) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return Fail(std::string("cannot open a window (no display?): ") + SDL_GetError());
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
    status = Fail(std::string("cannot open a window: ") + SDL_GetError());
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
          effect = (effect + (key == SDLK_LEFT ? ket::kGalleryEffectCount - 1 : 1)) %
                   ket::kGalleryEffectCount;
          shown_at = SDL_GetTicks();
          ShowTitle(window, effect);
        }
      }
      // Each effect plays from the chosen start time onward.
      const auto elapsed = static_cast<int32_t>(
          (static_cast<uint64_t>(options.time_ms) + SDL_GetTicks() - shown_at) % kLongestTimeMs);
      const std::vector<uint32_t> frame =
          ket::RenderGalleryFrame(effect, options.width, options.height, elapsed);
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
  Options options;
  const std::string error = ParseArguments(argc, argv, options);
  if (!error.empty()) return Fail(error, 2);
  if (!options.sheet_path.empty()) return WriteSheet(options);
  try {
    return RunLive(options);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
