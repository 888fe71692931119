// The gallery's frames: every effect draws something of its own, the same arguments give
// the same pixels, and the library's shared state is left as it was.
#include "ket-gallery/gallery.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "common/screen.h"

namespace ket {
namespace {

struct Size {
  int32_t width, height;
};

constexpr std::array<Size, 2> kSizes = {{{320, 240}, {640, 480}}};

// How many of the frame's pixels are not black, and how many colours it holds.
std::pair<size_t, size_t> Coverage(const std::vector<uint32_t>& frame) {
  size_t lit = 0;
  std::set<uint32_t> colours;
  for (const uint32_t p : frame) {
    if (p != 0) ++lit;
    colours.insert(p);
  }
  return {lit, colours.size()};
}

TEST(GalleryFrame, EveryEffectDrawsAPictureOfItsOwnAtBothSizes) {
  for (const Size size : kSizes) {
    std::set<std::vector<uint32_t>> seen;
    for (int32_t effect = 0; effect < kGalleryEffectCount; ++effect) {
      SCOPED_TRACE(std::string(kGalleryEffects[static_cast<size_t>(effect)]) + " at " +
                   std::to_string(size.width));
      const std::vector<uint32_t> frame =
          RenderGalleryFrame(effect, size.width, size.height, 10000);
      ASSERT_EQ(frame.size(), static_cast<size_t>(size.width * size.height));
      const auto [lit, colours] = Coverage(frame);
      // A tile left black, or flat, means the effect drew nothing.
      EXPECT_GT(lit, frame.size() / 10);
      EXPECT_GT(colours, 16u);
      for (const uint32_t p : frame) ASSERT_EQ(p >> 24, 0u);
      EXPECT_TRUE(seen.insert(frame).second) << "same pixels as another effect";
    }
  }
}

TEST(GalleryFrame, SameArgumentsSamePixelsAndTimeAnimates) {
  for (int32_t effect = 0; effect < kGalleryEffectCount; ++effect) {
    SCOPED_TRACE(kGalleryEffects[static_cast<size_t>(effect)]);
    const std::vector<uint32_t> first = RenderGalleryFrame(effect, 320, 240, 7000);
    // Something else in between must not leak into the next frame.
    RenderGalleryFrame((effect + 5) % kGalleryEffectCount, 640, 480, 123456);
    EXPECT_EQ(RenderGalleryFrame(effect, 320, 240, 7000), first);
    EXPECT_NE(RenderGalleryFrame(effect, 320, 240, 9500), first) << "does not move with time";
  }
}

TEST(GalleryFrame, LeavesScreenAndTablesAsItFoundThem) {
  ResetSharedState();
  uint32_t buffer[4] = {};
  uint8_t table[1] = {};
  Screen.ScreenWidth = 2;
  Screen.ScreenHeight = 2;
  Screen.ScreenBuffer = buffer;
  Tables.ShadeTable = table;
  const ScreenState screen = Screen;
  for (int32_t effect = 0; effect < kGalleryEffectCount; ++effect) {
    RenderGalleryFrame(effect, 640, 480, 3000);
  }
  EXPECT_EQ(Screen.ScreenWidth, screen.ScreenWidth);
  EXPECT_EQ(Screen.ScreenHeight, screen.ScreenHeight);
  EXPECT_EQ(Screen.ScreenBuffer, buffer);
  EXPECT_EQ(Screen.PictureTable, screen.PictureTable);
  EXPECT_EQ(Tables.ShadeTable, table);
  EXPECT_EQ(Tables.ContrastTable, nullptr);
  ResetSharedState();
}

TEST(GalleryFrame, RefusesSizesAndEffectsItDoesNotHave) {
  struct Case {
    int32_t effect, width, height;
  };
  for (const Case c : {Case{0, 320, 200}, Case{0, 640, 240}, Case{0, 0, 0}, Case{-1, 320, 240},
                       Case{kGalleryEffectCount, 320, 240}}) {
    SCOPED_TRACE(std::to_string(c.effect) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    EXPECT_THROW(RenderGalleryFrame(c.effect, c.width, c.height, 0), std::invalid_argument);
  }
  EXPECT_THROW(GallerySheet(800, 600, 0), std::invalid_argument);
}

TEST(GallerySheet, EachTileHoldsItsEffectsFrameWithACaptionBelow) {
  const GalleryImage sheet = GallerySheet(320, 240, 10000);
  ASSERT_EQ(sheet.Pixels.size(), static_cast<size_t>(sheet.Width * sheet.Height));
  for (int32_t effect = 0; effect < kGalleryEffectCount; ++effect) {
    SCOPED_TRACE(kGalleryEffects[static_cast<size_t>(effect)]);
    const std::vector<uint32_t> frame = RenderGalleryFrame(effect, 320, 240, 10000);
    const auto [left, top] = GalleryTileOrigin(effect, 320, 240);
    ASSERT_LE(left + 320, sheet.Width);
    ASSERT_LE(top + 240 + kGallerySheetCaption, sheet.Height);
    for (int32_t y = 0; y < 240; y += 7) {
      for (int32_t x = 0; x < 320; x += 5) {
        ASSERT_EQ(sheet.Pixels[static_cast<size_t>((top + y) * sheet.Width + left + x)],
                  frame[static_cast<size_t>(y * 320 + x)]);
      }
    }
    // The caption strip carries lettering: more than its one background colour.
    std::set<uint32_t> caption;
    for (int32_t y = 0; y < kGallerySheetCaption; ++y) {
      for (int32_t x = 0; x < 320; ++x) {
        caption.insert(sheet.Pixels[static_cast<size_t>((top + 240 + y) * sheet.Width + left + x)]);
      }
    }
    EXPECT_GT(caption.size(), 4u);
  }
}

}  // namespace
}  // namespace ket
