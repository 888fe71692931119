// my-show: a show of its own on ket's library. ket_add_show (CMakeLists.txt) makes it a
// program that runs like ket, under its own name: started without arguments, the start
// dialog with the show's caption and banner, full screen, its music, Escape to leave; with
// --capture it renders offline with ket-capture's options (frames, video, --at positions):
//
//   my-show --capture --at 2:0 --out frame.png
//   my-show --capture                 # the whole show as my-show.mp4
//
// Its music, my-show.it, is looked for in the working directory, beside the program, then
// in the installed data folder (share/my-show).
#include <cmath>
#include <cstdint>

#include "common/pixel.h"
#include "music.h"
#include "scenes.h"
#include "showprogram/show_program.h"

namespace {

constexpr int32_t kBannerWidth = 250;   // the size of ket's own banner, which the dialog
constexpr int32_t kBannerHeight = 100;  // has room for

// The dialog's picture: the show's five-pointed star, dark against glowing rings, in a
// palette running from deep blue through orange to white.
ket::ShowBanner MakeBanner() {
  ket::ShowBanner banner{.Width = kBannerWidth, .Height = kBannerHeight};
  for (int32_t i = 0; i < 256; ++i) {
    const double heat = i / 255.0;
    banner.Palette.push_back(
        ket::PackRgb(20 + 235 * heat, 30 + 200 * heat * heat, 110 - 70 * heat));
  }
  banner.Palette[0] = 0x301838;  // the star's own colour in the show
  for (int32_t y = 0; y < kBannerHeight; ++y) {
    for (int32_t x = 0; x < kBannerWidth; ++x) {
      const double dx = x - kBannerWidth / 2.0, dy = y - kBannerHeight / 2.0;
      const double distance = std::hypot(dx, dy);
      const double reach = 26.0 + 14.0 * std::cos(5.0 * std::atan2(dy, dx) - 1.5707963);
      const double ring = 0.5 + 0.5 * std::cos(distance * 0.35);
      const double glow = std::exp(-distance / 90.0);
      const auto index = static_cast<uint8_t>(1 + std::lround(254 * ring * glow));
      banner.Pixels.push_back(distance < reach ? uint8_t{0} : index);
    }
  }
  return banner;
}

}  // namespace

ket::ShowDescription ket::DescribeShow() {
  return {
      .Operations =
          {
              .PrepareShow = myshow::PrepareScenes,
              .ComposeFrame = myshow::ComposeScene,
              .ReleaseShow = myshow::ReleaseScenes,
              // The show ends on its music's last row, not at ket's order 12.
              .End = ket::ShowEnd{.Order = myshow::kMusicOrders - 1, .Row = myshow::kMusicRows - 1},
          },
      .Caption = "my-show",
      .Banner = MakeBanner(),
  };
}
