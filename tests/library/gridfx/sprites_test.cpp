/*
 * Checks the scaled blits and the texture span pixel by pixel against small formulas given with
 * each case. Source pixels encode their own position and targets start out uniform, so a wrong
 * read and a stray write both show up in the comparison. The blit fixture sets the shared screen
 * size before anything is drawn and rebuilds both images for each test; the span test makes its
 * own texture and target. Builds with assertions also check that rectangles outside the images end
 * the program.
 */
#include "library/gridfx/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/screen.h"

namespace ket {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr uint32_t kBackground = 0x00A0A0A0;

// Source pixel (x, y) = y << 12 | x, plus one so that none is the transparent 0.
uint32_t SourcePixel(int32_t x, int32_t y) {
  // x is at most 319 and fits in the low 12 bits, so neither it nor the added one can carry into
  // the row. Pixel (5, 2) is 8192 + 5 + 1 = 8198.
  return static_cast<uint32_t>(y << 12 | x) + 1;
}

// Tests may overwrite source and target freely, since SetUp fills both again. It can also be
// called in the middle of a test to start over.
class BlitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    Screen.ScreenWidth = kWidth;
    Screen.ScreenHeight = kHeight;
    source.resize(kWidth * kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x)
        source[static_cast<size_t>(y * kWidth + x)] = SourcePixel(x, y);
    }
    target.assign(kWidth * kHeight, kBackground);
  }
  uint32_t At(int32_t x, int32_t y) const { return target[static_cast<size_t>(y * kWidth + x)]; }
  std::vector<uint32_t> source, target;
};

TEST_F(BlitTest, StepsMirrorsAndKeepsToTheTargetRectangle) {
  struct Case {
    const char* what;
    // Both corners belong to the rectangle, in the source as in the target: dx0 = 0 and dx1 = 49
    // are 50 columns.
    int32_t sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1;
    int32_t (*column)(int32_t c);  // source column of target column dx0 + c
    int32_t (*row)(int32_t r);
  };
  // The source step is 256 * (source end - source start) / (target end - target start), truncated,
  // and positions are shifted down by 8. A target one column wide would make that divisor 0 and
  // must read sx0 instead. In the 4x case the target has 41 columns, so c = 39 still reads 200 + 9
  // and only c = 40 reaches 210, which appears once.
  const Case cases[] = {
      // trunc(256 * 99 / 49) = 517; target column 49 reads (49 * 517) >> 8 = 98.
      {"shrink 100 to 50", 0, 0, 99, 99, 0, 0, 49, 49, [](int32_t c) { return c * 517 >> 8; },
       [](int32_t r) { return r * 517 >> 8; }},
      {"one column wide reads column sx0", 30, 0, 60, 15, 10, 5, 10, 20, [](int32_t) { return 30; },
       [](int32_t r) { return r; }},
      {"sx1 < sx0 mirrors", 99, 7, 0, 7, 100, 50, 199, 50, [](int32_t c) { return 99 - c; },
       [](int32_t) { return 7; }},
      {"sy1 < sy0 flips", 5, 40, 5, 0, 0, 100, 0, 140, [](int32_t) { return 5; },
       [](int32_t r) { return 40 - r; }},
      // trunc(256 * 10 / 40) = 64: each source pixel four times.
      {"enlarge 4x", 200, 200, 210, 210, 270, 190, 310, 230,
       [](int32_t c) { return 200 + (c * 64 >> 8); },
       [](int32_t r) { return 200 + (r * 64 >> 8); }},
  };
  for (const Case& c : cases) {
    // Without a fresh target, the rectangle of the case before would count as pixels drawn outside
    // this one.
    SetUp();
    BlitScaled(c.sx0, c.sy0, c.sx1, c.sy1, c.dx0, c.dy0, c.dx1, c.dy1, source.data(),
               target.data());
    // The whole target is visited, not just the rectangle, so that writes beyond its edges fail as
    // well.
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const bool inside = x >= c.dx0 && x <= c.dx1 && y >= c.dy0 && y <= c.dy1;
        const uint32_t expected =
            inside ? SourcePixel(c.column(x - c.dx0), c.row(y - c.dy0)) : kBackground;
        ASSERT_EQ(At(x, y), expected) << c.what << " at " << x << "," << y;
      }
    }
  }
}

// As corners are inclusive, equal corners still draw one pixel; an empty rectangle has its end one
// below its start. The three calls are empty in width, in height and in both, and the additive one
// has full weight so that its factor is not why nothing appears.
TEST_F(BlitTest, EmptyRectangleDrawsNothing) {
  BlitScaled(0, 0, 10, 10, 20, 5, 19, 15, source.data(), target.data());
  BlitScaledKeyed(0, 0, 10, 10, 5, 20, 15, 19, source.data(), target.data());
  BlitScaledAdditive(0, 0, 10, 10, 20, 20, 19, 19, source.data(), target.data(), 256);
  EXPECT_EQ(target, std::vector<uint32_t>(target.size(), kBackground));
}

// The opaque pixel comes after the transparent one, so this also shows that a skipped pixel does
// not end the row.
TEST_F(BlitTest, KeyedSkipsTransparentPixels) {
  source[0] = 0;           // (0, 0) is transparent
  source[1] = 0x00123456;  // (1, 0) opaque
  BlitScaledKeyed(0, 0, 1, 0, 10, 10, 11, 10, source.data(), target.data());
  EXPECT_EQ(At(10, 10), kBackground);
  EXPECT_EQ(At(11, 10), 0x00123456u);
}

TEST_F(BlitTest, AdditiveWeightsAndSaturates) {
  struct Case {
    uint32_t sourcePixel, targetPixel;
    int32_t factor;
    uint32_t expected;
  };
  // Each channel becomes target + (source * factor >> 8), held within 0 to 255. With factor -256,
  // source 0x80 takes 128 from 160 and leaves 0x20, while 0x40 leaves 0x60. A source pixel of 0 or
  // a factor of 0 leaves the target whole, top byte included; any other draw clears that byte.
  const Case cases[] = {
      {0x00808080, 0x00A0A0A0, 256, 0x00FFFFFF},   // 160 + 128 saturates
      {0x00808080, 0x00A0A0A0, 128, 0x00E0E0E0},   // 160 + 64
      {0x00FF0001, 0x00000000, 255, 0x00FE0000},   // (255 * 255) >> 8 = 254, (1 * 255) >> 8 = 0
      {0x00808080, 0xFFA0A0A0, 256, 0x00FFFFFF},   // the top byte becomes 0
      {0x00808080, 0xFFA0A0A0, 0, 0xFFA0A0A0},     // factor 0 draws nothing at all
      {0x00000000, 0xFFA0A0A0, 256, 0xFFA0A0A0},   // transparent source
      {0x00808040, 0x00A0A0A0, -256, 0x00202060},  // a negative weight darkens...
      {0x00FF8000, 0x00102030, -512, 0x00000030},  // ...and stops at 0
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> texture(65536, 0);
    // The additive blit reads a texture 256 pixels wide, unlike the other blits, whose source is
    // as wide as the screen. All other texels are 0, so a read with the wrong row length finds a
    // transparent pixel and the target stays unchanged.
    texture[3 * 256 + 250] = c.sourcePixel;
    target.assign(target.size(), c.targetPixel);
    BlitScaledAdditive(250, 3, 250, 3, 7, 9, 7, 9, texture.data(), target.data(), c.factor);
    EXPECT_EQ(At(7, 9), c.expected) << std::hex << c.sourcePixel << " + " << c.targetPixel
                                    << " factor " << std::dec << c.factor;
    EXPECT_EQ(At(8, 9), c.targetPixel);
  }
}

TEST(DrawTextureSpanTest, StepsWrapsAndCarries) {
  std::vector<uint32_t> texture(65536);
  // No texel is 0, so a 0 in the target can only mean a pixel that was not written.
  for (uint32_t i = 0; i < texture.size(); ++i) texture[i] = i + 1;  // pixel - 1 = index
  struct Case {
    const char* what;
    int32_t x0, start, row0, x1, du, dv;
    int64_t (*index)(int64_t k);
  };
  // du and dv are totals over the whole span, in half texels and half rows: 16 over 8 pixels and 8
  // over 4 pixels both advance one per pixel, while 8 over 8 pixels advances a half. The column is
  // not wrapped by itself. From start 250, k = 6 reaches index 256, the first texel of row 1; only
  // the full index wraps, at 65536.
  const Case cases[] = {
      {"one texel per pixel", 10, 0, 0, 18, 16, 0, [](int64_t k) { return k; }},
      {"carry from column into row", 0, 250, 0, 8, 16, 0, [](int64_t k) { return 250 + k; }},
      {"row0 adds whole rows", 0, 5, 3, 4, 8, 0, [](int64_t k) { return 5 + 768 + k; }},
      {"one row per pixel", 0, 7, 0, 8, 0, 16, [](int64_t k) { return 7 + 256 * k; }},
      {"half a texel per pixel truncates", 0, 0, 0, 8, 8, 0, [](int64_t k) { return k / 2; }},
      {"backwards wraps below 0", 0, 0, 0, 4, -8, 0, [](int64_t k) { return (65536 - k) & 65535; }},
      {"wraps past 65535", 0, 65535, 0, 4, 8, 0, [](int64_t k) { return (65535 + k) & 65535; }},
      {"negative row wraps", 0, 0, 0, 4, 0, -8,
       [](int64_t k) { return (65536 - 256 * k) & 65535; }},
  };
  for (const Case& c : cases) {
    // The span is drawn in the middle one of three rows; the other two must stay 0, which the
    // counts below check.
    std::vector<uint32_t> target(320 * 3, 0);
    DrawTextureSpan(c.x0, c.start, c.row0, c.x1, c.du, c.dv, 1, texture.data(), target.data());
    for (int32_t x = 0; x < 320; ++x) {
      // x1 is exclusive here, unlike the inclusive corners of the blits.
      const bool inside = x >= c.x0 && x < c.x1;
      const uint32_t expected = inside ? static_cast<uint32_t>(c.index(x - c.x0)) + 1 : 0;
      ASSERT_EQ(target[static_cast<size_t>(320 + x)], expected) << c.what << " at " << x;
    }
    EXPECT_EQ(std::count(target.begin(), target.begin() + 320, 0u), 320) << c.what;
    EXPECT_EQ(std::count(target.begin() + 640, target.end(), 0u), 320) << c.what;
  }
  std::vector<uint32_t> target(320, 0);
  // A span from 5 to 5 has no width to divide the totals by, and one from 9 to 2 runs backwards;
  // both must return without writing.
  DrawTextureSpan(5, 0, 0, 5, 2, 0, 0, texture.data(), target.data());
  DrawTextureSpan(9, 0, 0, 2, 2, 0, 0, texture.data(), target.data());
  EXPECT_EQ(target, std::vector<uint32_t>(320, 0)) << "x1 <= x0 draws nothing";
}

#ifndef NDEBUG
// Each call breaks one limit: target right, target bottom, source left, source right, the 256 rows
// of the additive texture, and the span's end at 330 on a 320-wide screen. With NDEBUG defined the
// test is left out, as standard assertions are then disabled.
TEST_F(BlitTest, DebugBuildsCatchRectanglesOutsideTheImages) {
  // This style runs each death statement in a freshly started copy of the test program rather than
  // directly in a forked child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(BlitScaled(0, 0, 10, 10, 315, 0, 325, 10, source.data(), target.data()), "");
  EXPECT_DEATH(BlitScaled(0, 0, 10, 10, 0, 235, 10, 245, source.data(), target.data()), "");
  EXPECT_DEATH(BlitScaled(-1, 0, 10, 10, 0, 0, 10, 10, source.data(), target.data()), "");
  EXPECT_DEATH(BlitScaledKeyed(0, 0, 400, 10, 0, 0, 10, 10, source.data(), target.data()), "");
  EXPECT_DEATH(BlitScaledAdditive(0, 250, 10, 260, 0, 0, 10, 10, source.data(), target.data(), 1),
               "");
  EXPECT_DEATH(DrawTextureSpan(300, 0, 0, 330, 2, 0, 0, source.data(), target.data()), "");
}
#endif

}  // namespace
}  // namespace ket
