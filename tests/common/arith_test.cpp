#include "common/arith.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/pixel.h"
#include "common/screen.h"

namespace ket {
namespace {

struct ConversionCase {
  double input;
  int32_t expected;
};

TEST(RealToInt32, TruncatesTowardZeroAndWrapsModulo2To32) {
  const double inf = std::numeric_limits<double>::infinity();
  const ConversionCase cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.9999, 1},
      {-1.9999, -1},
      {2147483647.0, 2147483647},
      {2147483647.9, 2147483647},
      {2147483648.0, -2147483647 - 1},  // 2^31 wraps to INT32_MIN
      {4294967295.0, -1},               // 2^32 - 1
      {4294967296.0, 0},                // 2^32
      {4294967297.5, 1},                // 2^32 + 1.5 truncates then wraps
      {-2147483649.0, 2147483647},      // -2^31 - 1
      {-4294967296.0, 0},
      {65536.0 * 40000.0, -1673527296},  // 2,621,440,000 - 2^32
      {9223372036854774784.0, -1024},    // 2^63 - 1024: the low 32 bits are -1024
      {9223372036854775808.0, 0},        // 2^63 is out of the 64-bit range
      {-9223372036854775808.0, 0},       // -2^63 fits but its low 32 bits are 0
      {1e300, 0},
      {-1e300, 0},
      {inf, 0},
      {-inf, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RealToInt32(c.input), c.expected) << "input " << c.input;
  }
}

TEST(Single, RoundsToFloatPrecision) {
  EXPECT_NE(Single(0.1), 0.1);
  EXPECT_EQ(Single(0.1), static_cast<double>(0.1f));
  EXPECT_EQ(Single(0.5), 0.5);
}

TEST(WrapArithmetic, WrapsInsteadOfOverflowing) {
  EXPECT_EQ(WrapAdd(2147483647, 1), -2147483647 - 1);
  EXPECT_EQ(WrapSub(-2147483647 - 1, 1), 2147483647);
  EXPECT_EQ(WrapMul(65536, 65536), 0);
  EXPECT_EQ(WrapMul(-3, 5), -15);
  EXPECT_EQ(WrapShl(1, 31), -2147483647 - 1);
  EXPECT_EQ(WrapShl(-1, 16), -65536);
}

TEST(SharedState, ResetClearsEverything) {
  static uint32_t pixel;
  Screen.ScreenWidth = 640;
  Screen.ScreenBuffer = &pixel;
  Screen.PictureTable[12] = &pixel;
  Show.MusicOrder = 7;
  Show.QuitRequested = true;
  ResetSharedState();
  EXPECT_EQ(Screen.ScreenWidth, 0);
  EXPECT_EQ(Screen.ScreenBuffer, nullptr);
  EXPECT_EQ(Screen.PictureTable[12], nullptr);
  EXPECT_EQ(Show.MusicOrder, 0);
  EXPECT_FALSE(Show.QuitRequested);
}

TEST(Pixel, ShadeColourAndTexelIndex) {
  static uint8_t table[65536];
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) table[r * 256 + c] = static_cast<uint8_t>((r * c) >> 8);
  EXPECT_EQ(ShadeColour(0x00FF8040u, 0, table), 0u);
  EXPECT_EQ(ShadeColour(0x00FF8040u, 128, table), 0x007F4020u);
  EXPECT_EQ(ShadeColour(0xAAFF8040u, 128 + 256, table), 0x007F4020u);  // level wraps
  // U picks the column, V the row; the integer parts wrap every 256 texels, negatives too.
  EXPECT_EQ(WrappedTexelIndex(3 << 16, 5 << 16), 5u * 256 + 3);
  EXPECT_EQ(WrappedTexelIndex((256 + 3) << 16 | 0xFFFF, 5 << 16), 5u * 256 + 3);
  EXPECT_EQ(WrappedTexelIndex(-(1 << 16), -(1 << 16)), 255u * 256 + 255);
}

// The rasterizer's spans address the texture differently: past column 255 they run on into
// the next row, below column 0 back into the previous one, wrapping only at 65,536 texels.
TEST(Pixel, RunOnTexelIndexRunsIntoTheNextRow) {
  const struct {
    int32_t u, v;
    uint32_t wrapped, run_on;
  } cases[] = {
      {3 << 16, 5 << 16, 5u * 256 + 3, 5u * 256 + 3},
      {(256 + 3) << 16 | 0xFFFF, 5 << 16, 5u * 256 + 3, 6u * 256 + 3},
      {-(1 << 16), 5 << 16, 5u * 256 + 255, 4u * 256 + 255},
      {(256 + 3) << 16, 255 << 16, 255u * 256 + 3, 3u},
      {-(1 << 16), -(1 << 16), 255u * 256 + 255, 254u * 256 + 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrappedTexelIndex(c.u, c.v), c.wrapped) << c.u << ", " << c.v;
    EXPECT_EQ(RunOnTexelIndex(c.u, c.v), c.run_on) << c.u << ", " << c.v;
  }
}

// A channel past either end saturates rather than carrying into its neighbour; doubles round
// to nearest, halves up.
TEST(Pixel, PackRgbClampsEachChannel) {
  EXPECT_EQ(PackRgb(0x12, 0x34, 0x56), 0x00123456u);
  EXPECT_EQ(PackRgb(256, -1, 300), 0x00FF00FFu);
  EXPECT_EQ(PackRgb(-500, 255, 0), 0x0000FF00u);
  EXPECT_EQ(PackRgb(0x12 + 0.49, 0x34 + 0.5, 0x56 - 0.5), 0x00123556u);
  EXPECT_EQ(PackRgb(255.6, -0.6, 254.5), 0x00FF00FFu);
  EXPECT_EQ(PackRgb(1e9, -1e9, 0.0), 0x00FF0000u);
}

}  // namespace
}  // namespace ket
