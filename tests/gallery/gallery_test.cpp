// The gallery's frames: every effect draws something of its own, the same arguments give
// the same pixels, and the library's shared state is left as it was.
#include "ket-gallery/gallery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "common/screen.h"

namespace ket {
namespace {

struct Size {
  int32_t width, height;
};

constexpr std::array<Size, 2> kSizes = {{{320, 240}, {640, 480}}};

// An effect's frame at a gallery size, which is always drawn.
std::vector<uint32_t> Frame(int32_t effect, int32_t width, int32_t height, int32_t time_ms) {
  std::optional<std::vector<uint32_t>> frame = RenderGalleryFrame(effect, width, height, time_ms);
  EXPECT_TRUE(frame.has_value());
  return frame.value_or(std::vector<uint32_t>{});
}

const TextFont& CaptionFont() {
  static const TextFont font = [] {
    TextFont read;
    EXPECT_EQ(ReadFont(kGalleryCaptionFont, read), std::nullopt);
    return read;
  }();
  return font;
}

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
    for (int32_t effect = 0; effect < GalleryEffectCount(); ++effect) {
      SCOPED_TRACE(std::string(GalleryCaption(effect)) + " at " + std::to_string(size.width));
      const std::vector<uint32_t> frame = Frame(effect, size.width, size.height, 10000);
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
  for (int32_t effect = 0; effect < GalleryEffectCount(); ++effect) {
    SCOPED_TRACE(GalleryCaption(effect));
    const std::vector<uint32_t> first = Frame(effect, 320, 240, 7000);
    // Something else in between must not leak into the next frame.
    Frame((effect + 5) % GalleryEffectCount(), 640, 480, 123456);
    EXPECT_EQ(Frame(effect, 320, 240, 7000), first);
    EXPECT_NE(Frame(effect, 320, 240, 9500), first) << "does not move with time";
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
  for (int32_t effect = 0; effect < GalleryEffectCount(); ++effect) {
    Frame(effect, 640, 480, 3000);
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
                       Case{GalleryEffectCount(), 320, 240}}) {
    SCOPED_TRACE(std::to_string(c.effect) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    EXPECT_FALSE(RenderGalleryFrame(c.effect, c.width, c.height, 0).has_value());
    std::vector<uint32_t> pixels(static_cast<size_t>(640 * 480), 0x123456u);
    EXPECT_FALSE(DrawGalleryFrame(c.effect, Target{pixels.data(), c.width, c.height, 640}, 0));
    EXPECT_EQ(pixels[0], 0x123456u) << "a refused frame draws nothing";
  }
  EXPECT_FALSE(GallerySheet(800, 600, 0, CaptionFont()).has_value());
}

TEST(GallerySheet, EachTileHoldsItsEffectsFrameWithACaptionBelow) {
  const GalleryImage sheet = GallerySheet(320, 240, 10000, CaptionFont()).value();
  ASSERT_EQ(sheet.Pixels.size(), static_cast<size_t>(sheet.Width * sheet.Height));
  EXPECT_EQ((std::array{sheet.Width, sheet.Height}), GallerySheetSize(320, 240));
  // The last row of tiles ends one margin above the sheet's bottom: no empty row below it.
  const int32_t last_top = GalleryTileOrigin(GalleryEffectCount() - 1, 320, 240)[1];
  EXPECT_EQ(last_top + 240 + kGallerySheetCaption + kGallerySheetMargin, sheet.Height);
  for (int32_t effect = 0; effect < GalleryEffectCount(); ++effect) {
    SCOPED_TRACE(GalleryCaption(effect));
    const std::vector<uint32_t> frame = Frame(effect, 320, 240, 10000);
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

// The live window's strip: as tall as the scale asks, the caption and the keys lettered on
// their two lines at that scale, whole within the narrowest window, different for every
// effect.
TEST(GalleryLabel, NameAndKeysOnTwoLinesAtTheDisplaysScale) {
  struct Lettering {
    size_t lit[2] = {0, 0};  // pixels not the background, in the top and the bottom half
    int32_t right = -1;      // the rightmost such column
  };
  const auto letteringOf = [](const GalleryImage& label) {
    Lettering seen;
    const uint32_t background = label.Pixels[0];
    for (int32_t y = 0; y < label.Height; ++y) {
      for (int32_t x = 0; x < label.Width; ++x) {
        if (label.Pixels[static_cast<size_t>(y * label.Width + x)] == background) continue;
        ++seen.lit[y < label.Height / 2 ? 0 : 1];
        seen.right = std::max(seen.right, x);
      }
    }
    return seen;
  };
  size_t litAtOne = 0;
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    const int32_t width = static_cast<int32_t>(320 * scale);
    EXPECT_EQ(GalleryLabelHeight(scale), std::lround(GalleryLabelHeight(1.0f) * double{scale}));
    std::set<std::vector<uint32_t>> labels;
    for (int32_t effect = 0; effect < GalleryEffectCount(); ++effect) {
      const GalleryImage label = GalleryLabel(effect, width, scale, CaptionFont()).value();
      ASSERT_EQ(label.Width, width);
      ASSERT_EQ(label.Height, GalleryLabelHeight(scale));
      ASSERT_EQ(label.Pixels.size(), static_cast<size_t>(label.Width * label.Height));
      const Lettering seen = letteringOf(label);
      EXPECT_GT(seen.lit[0], 0u) << "no caption";
      EXPECT_GT(seen.lit[1], 0u) << "no keys";
      EXPECT_LT(seen.right, width - 2) << "the lettering runs off the window";
      labels.insert(label.Pixels);
    }
    EXPECT_EQ(labels.size(), static_cast<size_t>(GalleryEffectCount()));
    // The keys' line is the same for every effect: its area grows with the scale squared.
    const size_t keys = letteringOf(GalleryLabel(0, width, scale, CaptionFont()).value()).lit[1];
    if (scale == 1.0f) litAtOne = keys;
    EXPECT_NEAR(static_cast<double>(keys) / static_cast<double>(litAtOne), scale * scale,
                0.3 * scale * scale);
  }
  EXPECT_FALSE(GalleryLabel(-1, 320, 1.0f, CaptionFont()).has_value());
  EXPECT_FALSE(GalleryLabel(GalleryEffectCount(), 320, 1.0f, CaptionFont()).has_value());
  EXPECT_FALSE(GalleryLabel(0, 0, 1.0f, CaptionFont()).has_value());
  EXPECT_FALSE(GalleryLabel(0, 320, 0.0f, CaptionFont()).has_value());
}

}  // namespace
}  // namespace ket
