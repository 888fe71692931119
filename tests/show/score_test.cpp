#include "show/score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ket {
namespace {

// The product must be kept wider than single precision and then cut towards zero: 100 ms gives
// 0.99999998 and so 0, while a single-precision product would round to 1. Cutting towards zero is
// also why -100 gives 0 and not -1.
TEST(Score, GlowTimeCountsTenthsThroughTheSingleConstant) {
  struct Case {
    int32_t ms, t;
  };
  // 0.01 in single precision is slightly below 0.01, so exact multiples of 100 land one low.
  const Case cases[] = {{0, 0},
                        {99, 0},
                        {100, 0},
                        {101, 1},
                        {1000, 9},
                        {1001, 10},
                        {60000, 599},
                        {60001, 600},
                        {-100, 0},
                        {-101, -1},
                        {2000000000, 19999999}};
  for (const Case& c : cases) EXPECT_EQ(GlowTime(c.ms), c.t) << c.ms << " ms";
}

// A step keeps about nine tenths and drops the fraction: 179 gives 161.1, so 161. The first result
// is 179, not 180, because the factor is slightly below 0.9. From 66 the step would give 59, which
// the floor raises to 64.
TEST(Score, OrderOneDecaysFromAPulseToTheFloor) {
  // Row 2 is the first row after the pulse rows 0 and 1 of a block of 32.
  const std::vector<int32_t> expected = {179, 161, 144, 129, 116, 104, 93, 83, 74, 66, 64, 64};
  int32_t intensity = 200;
  for (int32_t want : expected) {
    // The result is fed back as the next previous value, as a running show would do.
    intensity = NextGlowIntensity(1, 2, intensity);
    EXPECT_EQ(intensity, want);
  }
}

// Rows 0 and 1 of a block of 32 give 200 whatever came before; row 64 starts a block and lifts 150
// to 200. Other rows decay from the previous value but do not go below 64.
TEST(Score, OrderOneFromRest) {
  struct Case {
    int32_t row, previous, next;
  };
  const Case cases[] = {
      {0, 0, 200},
      {1, 0, 200},
      {2, 0, 64},
      {31, 0, 64},
      {32, 0, 200},
      {33, 0, 200},
      {34, 0, 64},
      {64, 150, 200},
      {3, 100, 89},
      {3, 71, 64},
      // A value left over from a later order (negative) is floored like any other.
      {5, -200, 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextGlowIntensity(1, c.row, c.previous), c.next)
        << "row " << c.row << " from " << c.previous;
  }
}

// Order 2 holds 255. From order 3 on the stored value is 256 - 2 * row, so row 63 gives 130 and
// row 129 gives -2. The previous value plays no part, and the stored value may leave 0 to 255;
// only the passed one is limited.
TEST(Score, LaterOrdersFollowTheRow) {
  struct Case {
    int32_t order, row, previous, stored, passed;
  };
  const Case cases[] = {
      {2, 0, 0, 255, 255},   {2, 100, 17, 255, 255}, {3, 0, 64, 256, 255}, {3, 1, 0, 254, 254},
      {5, 63, 0, 130, 130},  {6, 127, 0, 2, 2},      {9, 128, 0, 0, 0},    {12, 129, 0, -2, 0},
      {11, 255, 0, -254, 0}, {4, -1, 0, 258, 255},  // never in a real song, but must stay in range
  };
  for (const Case& c : cases) {
    const int32_t stored = NextGlowIntensity(c.order, c.row, c.previous);
    EXPECT_EQ(stored, c.stored) << "order " << c.order << " row " << c.row;
    EXPECT_EQ(GlowUpdateIntensity(stored), c.passed) << "order " << c.order << " row " << c.row;
  }
  // Rows far outside any pattern saturate at the ends of the 32-bit range instead of
  // wrapping to the other sign: far below the pattern is bright, far past it is dark.
  const Case far[] = {
      {3, std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 255},
      {3, (1 << 30) + 200, 0, std::numeric_limits<int32_t>::min(), 0},
      {7, std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::min(), 0},
      {4, -(1 << 30) - 200, 0, std::numeric_limits<int32_t>::max(), 255},
  };
  for (const Case& c : far) {
    const int32_t stored = NextGlowIntensity(c.order, c.row, c.previous);
    EXPECT_EQ(stored, c.stored) << "order " << c.order << " row " << c.row;
    EXPECT_EQ(GlowUpdateIntensity(stored), c.passed) << "order " << c.order << " row " << c.row;
  }
}

// The results follow 1024 * level * level, cut to a whole number and capped at 255: 0.4 gives
// 163.84, so 163, and 0.5 gives 256, so 255. Squaring makes -0.25 equal to 0.25. NaN has to be
// caught separately and gives 0.
TEST(Score, FlashKeepPerLevel) {
  struct Case {
    float vu;
    uint32_t keep;
  };
  const Case cases[] = {{0.0f, 0},
                        {0.1f, 10},
                        {0.25f, 64},
                        {0.4f, 163},
                        {0.49f, 245},
                        {0.5f, 255},
                        {1.0f, 255},
                        {1.11f, 255},
                        {-0.25f, 64},
                        {1e30f, 255},
                        {std::numeric_limits<float>::infinity(), 255},
                        {std::nanf(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(FlashKeep(c.vu), c.keep) << "level " << c.vu;
}

// The weight drops by 11 per row and starts again every 16 rows: row 15 gives 255 - 165 = 90, and
// row 16 is back at 255.
TEST(Score, FadeWeightPerRow) {
  struct Case {
    int32_t row;
    uint32_t w;
  };
  const Case cases[] = {{0, 255},  {1, 244}, {2, 233},  {15, 90}, {16, 255},
                        {17, 244}, {31, 90}, {32, 255}, {47, 90}, {127, 90}};
  for (const Case& c : cases) EXPECT_EQ(FadeWeight(c.row), c.w) << "row " << c.row;
}

// The flash slot cycles through 6 to 9 with the order and moves one further in every second group
// of 16 rows. Order 3 gives 9 at row 0 and wraps to 6 at row 16.
TEST(Score, PicturePerOrderAndRow) {
  struct Case {
    int32_t order, row;
    int flash, fade;  // fade 0: no row-faded picture
  };
  const Case cases[] = {
      {0, 0, 6, 0},    {0, 15, 6, 0}, {0, 16, 7, 0},  {0, 31, 7, 0},  {0, 32, 6, 10},
      {0, 127, 7, 10}, {1, 0, 7, 11}, {1, 31, 8, 11}, {1, 32, 7, 12}, {1, 127, 8, 12},
      {2, 0, 8, 0},    {2, 40, 8, 0}, {3, 0, 9, 0},   {3, 16, 6, 0},  {5, 64, 7, 0},
      {6, 0, 8, 2},    {6, 16, 9, 3}, {6, 32, 8, 4},  {6, 48, 9, 2},  {6, 63, 9, 2},
      {7, 0, 9, 3},    {8, 16, 7, 5}, {9, 0, 7, 5},   {9, 32, 7, 2},  {10, 0, 8, 0},
      {11, 100, 9, 0}, {12, 0, 6, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlashSlot(c.order, c.row), c.flash) << "order " << c.order << " row " << c.row;
    EXPECT_EQ(FadeSlot(c.order, c.row), c.fade) << "order " << c.order << " row " << c.row;
  }
  // Whatever the player reports, the slots stay among the show's pictures.
  for (int32_t v :
       {-1, -17, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    // The extreme values serve as order and as row. Orders 6 and 9 are added because their fade
    // picture depends on the row. A plain remainder of a negative number is negative in C++, which
    // would put a slot outside the range.
    for (int32_t order : {v, 6, 9}) {
      const int flash = FlashSlot(order, v), fade = FadeSlot(order, v);
      EXPECT_GE(flash, 6);
      EXPECT_LE(flash, 9);
      EXPECT_GE(fade, 0);
      EXPECT_LE(fade, 12);
    }
  }
}

}  // namespace
}  // namespace ket
