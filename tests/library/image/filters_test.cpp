/*
 * Checks the per-channel filters and the two in-place blurs against fixed expected pixels.
 * In-place and copying filters are given the same call shape, so one loop can check results,
 * counts of 0 or less and writes past the end. The blurs start from a picture with a single lit
 * pixel, whose spread shows the order in which pixels are rewritten. A constant picture then has
 * to come back unchanged.
 */
#include "library/image/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace ket {
namespace {

// Row 0 all zeros, row 1 reversed (255 - c), row 2 the identity, every other row the
// identity too.
std::vector<uint8_t> MakeTable() {
  std::vector<uint8_t> table(65536);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      // Row r starts at r * 256. Through row 1, 0x10 becomes 255 - 16 = 0xEF, so a filter that
      // reads the wrong row gives a different pixel.
      table[static_cast<size_t>(r * 256 + c)] = static_cast<uint8_t>(r == 0   ? 0
                                                                     : r == 1 ? 255 - c
                                                                              : c);
    }
  }
  return table;
}

TEST(FiltersTest, ChannelRulesTruncateAndClamp) {
  const std::vector<uint8_t> table = MakeTable();
  const uint8_t* t = table.data();
  using Filter = std::function<void(uint32_t*, int32_t)>;
  auto viaCopy = [](auto apply) {
    // The copying filters must leave their source alone.
    return [apply](uint32_t* pixels, int32_t count) {
      // A snapshot of the pixels becomes the source, since the case loop passes only one buffer. A
      // count of -3 would make a range that ends before it starts, hence the max; the filter
      // itself still receives -3.
      const std::vector<uint32_t> source(pixels, pixels + std::max(count, 0));
      apply(source.data(), pixels, count);
    };
  };
  struct Case {
    const char* what;
    Filter filter;
    uint32_t input, expected;
  };
  // Factors go to the bytes from bits 16-23 down: in the first case 0x80 * 2 = 256 clamps to 0xFF,
  // 0x60 stays and 0x40 * 0.5 = 0x20. In the square divided by 2, 3 * 3 / 2 is 4 as an integer,
  // and 4 + 10.7 truncates to 14 = 0x0E; a quotient kept as 4.5 would give 15.
  const Case cases[] = {
      {"scale 2, 1, 0.5", [](uint32_t* p, int32_t n) { ScaleChannels(p, n, 2.0f, 1.0f, 0.5f); },
       0x00806040, 0x00FF6020},
      {"negative factor clears", [](uint32_t* p, int32_t n) { ScaleChannels(p, n, -1, 1, 1); },
       0x00FFFFFF, 0x0000FFFF},
      {"scale 0.999 truncates", [](uint32_t* p, int32_t n) { ScaleChannels(p, n, .999f, 1, 1); },
       0x00010000, 0x00000000},
      {"scale past 2^31 saturates instead of wrapping",
       [](uint32_t* p, int32_t n) { ScaleChannels(p, n, 3e9f, 1e30f, -3e9f); }, 0x00010101,
       0x00FFFF00},
      {"scale clears the top byte", [](uint32_t* p, int32_t n) { ScaleChannels(p, n, 1, 1, 1); },
       0xFF123456, 0x00123456},
      {"square 255", [](uint32_t* p, int32_t n) { SquareChannels(p, n, 255, 0.0f); }, 0x0080FF10,
       0x0040FF01},
      {"square divides before the offset",
       [](uint32_t* p, int32_t n) { SquareChannels(p, n, 2, 10.7f); }, 0x00000003, 0x000A0A0E},
      {"square negative offset", [](uint32_t* p, int32_t n) { SquareChannels(p, n, 1, -50); },
       0x00050A10, 0x000032CE},
      {"map zero row + 300 is white", [t](uint32_t* p, int32_t n) { MapChannels(p, n, 0, 300, t); },
       0x00123456, 0x00FFFFFF},
      {"map uses the row's low 8 bits",
       [t](uint32_t* p, int32_t n) { MapChannels(p, n, 257, 0.0f, t); }, 0x00102030, 0x00EFDFCF},
      {"map offset truncates toward zero",
       [t](uint32_t* p, int32_t n) { MapChannels(p, n, 2, -0.5f, t); }, 0x00000001, 0x00000000},
      {"map identity clears the top byte",
       [t](uint32_t* p, int32_t n) { MapChannels(p, n, 2, 0.0f, t); }, 0xFF000000, 0x00000000},
      {"map copy", viaCopy([t](const uint32_t* s, uint32_t* d, int32_t n) {
         // Row 1 plus 1: 0xFF gives 0 + 1, 0x00 gives 256 and clamps to 0xFF, 0x80 gives 127 + 1 =
         // 0x80.
         MapChannelsCopy(s, d, n, 1, 1.0f, t);
       }),
       0x00FF0080, 0x0001FF80},
      {"map-scale bias -256", viaCopy([t](const uint32_t* s, uint32_t* d, int32_t n) {
         MapScaleChannels(s, d, n, 2, -256, 1.0f, 2.0f, 100.0f, t);
       }),
       0x00FFFFFF, 0x00000000},
      {"map-scale bias at the top of the range does not wrap",
       viaCopy([t](const uint32_t* s, uint32_t* d, int32_t n) {
         // 255 + 2147483647 does not fit 32 bits; a wrapped sum would be negative and clamp to 0
         // instead of 0xFF.
         MapScaleChannels(s, d, n, 2, 2147483647, 1.0f, 0.5f, 0.001f, t);
       }),
       0x00FFFFFF, 0x00FFFFFF},
      {"map-scale bias at the bottom of the range does not wrap",
       viaCopy([t](const uint32_t* s, uint32_t* d, int32_t n) {
         MapScaleChannels(s, d, n, 2, -2147483647 - 1, -1.0f, 1.0f, -0.001f, t);
       }),
       0x00FFFFFF, 0x00FF00FF},
      {"map-scale adds the bias first", viaCopy([t](const uint32_t* s, uint32_t* d, int32_t n) {
         // (32 + 10) * 2 = 84 = 0x54, 64 + 10 = 74 = 0x4A and (96 + 10) * 0.5 = 53 = 0x35.
         MapScaleChannels(s, d, n, 2, 10, 2.0f, 1.0f, 0.5f, t);
       }),
       0xAA204060, 0x00544A35},
  };
  for (const Case& c : cases) {
    // Two equal pixels show that the filter advances; the third lies past the count of 2 as a
    // guard.
    std::vector<uint32_t> pixels = {c.input, c.input, 0x77777777};
    c.filter(pixels.data(), 2);
    EXPECT_EQ(pixels[0], c.expected) << c.what;
    EXPECT_EQ(pixels[1], c.expected) << c.what;
    EXPECT_EQ(pixels[2], 0x77777777u) << c.what << ": wrote past count";
    // A count of 0 or less touches nothing.
    std::vector<uint32_t> untouched = {c.input};
    c.filter(untouched.data(), 0);
    c.filter(untouched.data(), -3);
    EXPECT_EQ(untouched[0], c.input) << c.what;
  }
}

// A width x height picture, 0 except `value` at (x, y), in the byte at `shift`.
std::vector<uint32_t> Spike(int width, int height, int x, int y, uint32_t value, int shift) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0);
  pixels[static_cast<size_t>(y * width + x)] = value << shift;
  return pixels;
}

std::vector<uint32_t> Channel(const std::vector<uint32_t>& pixels, int shift) {
  std::vector<uint32_t> out;
  for (uint32_t p : pixels) out.push_back((p >> shift) & 255u);
  return out;
}

TEST(BlursTest, RewriteInPlaceInIncreasingOrder) {
  using Blur = void (*)(uint32_t*, int32_t, int32_t);
  struct Case {
    const char* what;
    Blur blur;
    int width, height, x, y;
    uint32_t value;
    std::vector<uint32_t> expected;
  };
  // Each pixel becomes the truncated mean of its neighbours, without itself, and reads the already
  // rewritten ones on the left and above. In the 5x5 case the pixel above the spike gets 128 / 4 =
  // 32, the next one 32 / 4 = 8, and the spike itself (32 + 32) / 4 = 16. The last row of the 3x2
  // case has nothing below it, so its middle pixel is (14 + 0 + 40) / 3 = 18.
  const Case cases[] = {
      {"5x5 centre", SmoothChannels, 5, 5, 2, 2, 128, {0, 0,  0,  0, 0,  //
                                                       0, 0,  32, 8, 2,  //
                                                       0, 32, 16, 6, 2,  //
                                                       0, 8,  6,  3, 1,  //
                                                       0, 2,  2,  1, 1}},
      // The first pixel's left neighbour is row 0's last pixel; the last pixel has two.
      {"3x2 end of row 0", SmoothChannels, 3, 2, 2, 0, 90, {30, 40, 13, 14, 18, 15}},
      {"3x3 wrapped centre",
       SmoothChannelsWrapped,
       3,
       3,
       1,
       1,
       160,
       {0, 40, 10,  //
        42, 20, 7,  //
        12, 18, 11}},
      // The first pixel sees the bottom row above it; the bottom row sees the top below it.
      {"3x3 wrapped bottom-left",
       SmoothChannelsWrapped,
       3,
       3,
       0,
       2,
       200,
       {50, 12, 3,   //
        63, 18, 55,  //
        42, 18, 29}},
  };
  for (const Case& c : cases) {
    for (const int shift : {0, 8, 16, 24}) {  // every byte alike, the top one included
      std::vector<uint32_t> pixels = Spike(c.width, c.height, c.x, c.y, c.value, shift);
      c.blur(pixels.data(), c.width, c.height);
      EXPECT_EQ(Channel(pixels, shift), c.expected) << c.what << " shift " << shift;
      for (const int other : {0, 8, 16, 24}) {
        if (other != shift) {
          EXPECT_EQ(Channel(pixels, other), std::vector<uint32_t>(pixels.size(), 0)) << c.what;
        }
      }
    }
  }
}

TEST(BlursTest, ConstantPictureIsUnchanged) {
  for (const auto blur : {SmoothChannels, SmoothChannelsWrapped}) {
    for (const auto& [w, h] : {std::pair{1, 2}, {7, 5}, {64, 2}}) {
      // Four different bytes, so a mix-up between channels would change the value even in a flat
      // picture.
      std::vector<uint32_t> pixels(static_cast<size_t>(w * h), 0x9C3A77E1);
      blur(pixels.data(), w, h);
      EXPECT_EQ(pixels, std::vector<uint32_t>(pixels.size(), 0x9C3A77E1)) << w << "x" << h;
    }
  }
}

}  // namespace
}  // namespace ket
