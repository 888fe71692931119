// ket-gallery's window as a viewer sees it, under a private X server: at the display's
// scale (the X server's Xft.dpi, as the start dialog), the effect above and its name and
// the keys on the window itself below it, the arrows switching and Escape quitting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/xserver.h"
#include "ket-gallery/gallery.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(GalleryWindow, DrawnAtTheDisplaysScaleWithTheNameAndTheKeysOnScreen) {
  const fs::path directory =
      fs::temp_directory_path() / ("ket_e2e_gallery_" + std::to_string(getpid()));
  fs::create_directories(directory);
  TextFont captions;
  ASSERT_EQ(ReadFont(kGalleryCaptionFont, captions), std::nullopt);
  {
    XServer server(directory);
    ASSERT_TRUE(server.Start(true)) << server.Error();
    for (const int dpi : {96, 192}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi");
      const float scale = static_cast<float>(dpi) / 96.0f;
      ASSERT_TRUE(SetXftDpi(dpi));
      const pid_t gallery =
          Spawn({KET_GALLERY}, directory, directory / "gallery.out", directory / "gallery.err");
      std::string window;
      ASSERT_TRUE(Eventually(
          [&] {
            window = Shell("xdotool search --onlyvisible --name '^ket-gallery: '").second;
            return !window.empty() && window.find('\n') == window.size() - 1;
          },
          20s))
          << ReadText(directory / "gallery.err");
      window.pop_back();
      const WindowPlace place = PlaceOf(window);
      const int left = place.Left;
      const int top = place.Top;
      const int width = place.Width;
      const int frameHeight = static_cast<int>(std::lround(240 * scale));
      EXPECT_EQ(width, std::lround(320 * scale));
      EXPECT_EQ(place.Height, frameHeight + GalleryLabelHeight(scale));
      ASSERT_GE(left, 0);
      ASSERT_LE(left + width, XServer::kWidth);
      ASSERT_LE(top + place.Height, XServer::kHeight);

      // The strip below the frame is the label of the effect shown, pixel for pixel; the
      // frame above it is lit.
      const auto expectShown = [&](int32_t effect) {
        SCOPED_TRACE(GalleryCaption(effect));
        const std::string title = Shell("xdotool getwindowname " + window).second;
        EXPECT_NE(title.find(GalleryCaption(effect)), std::string::npos) << title;
        const GalleryImage label = GalleryLabel(effect, width, scale, captions).value();
        const std::vector<uint8_t> shot = server.Screenshot();
        ASSERT_EQ(shot.size(), static_cast<size_t>(XServer::kWidth * XServer::kHeight * 3));
        int differing = 0;
        for (int y = 0; y < label.Height; ++y) {
          for (int x = 0; x < label.Width; ++x) {
            differing += XServer::PixelAt(shot, left + x, top + frameHeight + y) !=
                         label.Pixels[static_cast<size_t>(y * label.Width + x)];
          }
        }
        EXPECT_EQ(differing, 0) << "of the strip's " << label.Width * label.Height << " pixels";
        int lit = 0;
        for (int y = 0; y < frameHeight; ++y) {
          for (int x = 0; x < width; ++x) lit += XServer::PixelAt(shot, left + x, top + y) != 0;
        }
        EXPECT_GT(lit, width * frameHeight / 10);
      };
      Shell("xdotool windowactivate --sync " + window);
      std::this_thread::sleep_for(500ms);
      expectShown(0);
      // Kept for a look.
      const fs::path kept = fs::path(KET_BINARY_DIR) / "screenshots";
      fs::create_directories(kept);
      Shell("import -window " + window + " " +
            (kept / ("gallery-" + std::to_string(dpi) + "dpi.png")).string());
      Shell("xdotool key --clearmodifiers Right");
      std::this_thread::sleep_for(500ms);
      expectShown(1);
      Shell("xdotool key --clearmodifiers Escape");
      EXPECT_EQ(WaitFor(gallery, 20s), 0) << ReadText(directory / "gallery.err");
      Stop(gallery);
    }
  }
  fs::remove_all(directory);
}

}  // namespace
}  // namespace ket::testing
