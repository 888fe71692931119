#include "common/fit.h"

#include <gtest/gtest.h>

#include <string>

namespace ket {
namespace {

struct FitCase {
  int32_t width, height, roomWidth, roomHeight;
  int32_t left, top, drawnWidth, drawnHeight;
  bool smooth;
};

// The screens people bring (a laptop, an old square monitor, a phone held upright, a 4K
// television) at both of the show's modes, the boundary of the whole-number rule, a room
// smaller than the picture and sizes that are not there.
TEST(FitPicture, WholeNumbersWhereTheyFillThreeQuartersElseTheLargestFactor) {
  const FitCase cases[] = {
      // 1.6x: 1x would cover 62 % of the height.
      {640, 480, 1366, 768, 171, 0, 1024, 768, true},
      {320, 240, 1366, 768, 203, 24, 960, 720, false},  // 3x covers 94 %
      {640, 480, 1280, 1024, 0, 32, 1280, 960, false},
      {320, 240, 1280, 1024, 0, 32, 1280, 960, false},
      // Upright: the width is the shorter side; 1x would cover 59 % of it.
      {640, 480, 1080, 1920, 0, 555, 1080, 810, true},
      {320, 240, 1080, 1920, 60, 600, 960, 720, false},  // 3x covers 89 %
      {640, 480, 3840, 2160, 640, 120, 2560, 1920, false},
      {320, 240, 3840, 2160, 480, 0, 2880, 2160, false},
      {640, 480, 1280, 720, 160, 0, 960, 720, true},
      // Exactly three quarters of the shorter side is enough; a pixel more room is not.
      {640, 480, 853, 640, 106, 80, 640, 480, false},
      {640, 480, 854, 641, 0, 0, 854, 640, true},
      {640, 480, 320, 200, 27, 0, 266, 200, true},  // shrunk, smoothed
      {640, 480, 640, 480, 0, 0, 640, 480, false},
      {0, 480, 1366, 768, 0, 0, 0, 0, false},
      {640, 480, 1366, -1, 0, 0, 0, 0, false},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                 std::to_string(c.roomWidth) + "x" + std::to_string(c.roomHeight));
    const PictureFit fit = FitPicture(c.width, c.height, c.roomWidth, c.roomHeight);
    EXPECT_EQ(fit.Left, c.left);
    EXPECT_EQ(fit.Top, c.top);
    EXPECT_EQ(fit.Width, c.drawnWidth);
    EXPECT_EQ(fit.Height, c.drawnHeight);
    EXPECT_EQ(fit.Smooth, c.smooth);
  }
}

// Over rooms from 200 to 2000 pixels a side (every height, and widths in steps of 13, so
// that many quotients are not exact in binary): the picture stays inside and centred, a
// whole-number scale is an integer that fills at least three quarters of the shorter side, and a
// smoothed one reaches the room's edge on the side that limits it, not a pixel short.
TEST(FitPicture, StaysInsideCentredAndASmoothedPictureTouchesTheLimitingSide) {
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{320, 240}}) {
    for (int32_t roomWidth = 200; roomWidth <= 2000; roomWidth += 13) {
      for (int32_t roomHeight = 200; roomHeight <= 2000; ++roomHeight) {
        const PictureFit fit = FitPicture(width, height, roomWidth, roomHeight);
        const std::string where = std::to_string(width) + " in " + std::to_string(roomWidth) + "x" +
                                  std::to_string(roomHeight);
        ASSERT_GE(fit.Left, 0) << where;
        ASSERT_GE(fit.Top, 0) << where;
        ASSERT_LE(fit.Left + fit.Width, roomWidth) << where;
        ASSERT_LE(fit.Top + fit.Height, roomHeight) << where;
        ASSERT_LE(roomWidth - fit.Width - 2 * fit.Left, 1) << where;
        ASSERT_LE(roomHeight - fit.Height - 2 * fit.Top, 1) << where;
        if (fit.Smooth) {
          ASSERT_TRUE(fit.Width == roomWidth || fit.Height == roomHeight) << where;
        } else {
          const auto scale = static_cast<int32_t>(fit.Scale);
          ASSERT_EQ(fit.Scale, scale) << where;
          ASSERT_EQ(fit.Width, width * scale) << where;
          ASSERT_EQ(fit.Height, height * scale) << where;
          const double filled =
              roomHeight <= roomWidth ? 1.0 * fit.Height / roomHeight : 1.0 * fit.Width / roomWidth;
          ASSERT_GE(filled, kWholeScaleFill) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ket
