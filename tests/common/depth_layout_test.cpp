#include <gtest/gtest.h>

#include <array>
#include <random>

#include "common/depth_layout.h"

namespace ket {
namespace {

// The presentation's formulas, written out once more by hand, so a wrong mask or shift in
// the table shows up as a difference.
uint32_t Formula(int32_t depth, uint32_t p) {
  switch (depth) {
    case 15:
      return ((p >> 9) & 0x7C00u) | ((p >> 6) & 0x03E0u) | ((p >> 3) & 0x001Fu);
    case 16:
      return ((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu);
    default:
      return p & 0x00FFFFFFu;
  }
}

TEST(DepthLayoutTest, EncodeFollowsEachDepthsFormula) {
  std::mt19937 random(20261216);
  for (const int32_t depth : {15, 16, 24, 32}) {
    const DepthLayout* layout = DepthLayoutOf(depth);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->Depth, depth);
    for (int i = 0; i < 10000; ++i) {
      const auto p = static_cast<uint32_t>(random());
      ASSERT_EQ(EncodePixel(*layout, p), Formula(depth, p)) << "depth " << depth << " p " << p;
    }
  }
  EXPECT_EQ(DepthLayoutOf(8), nullptr);
  EXPECT_EQ(DepthLayoutOf(0), nullptr);
  EXPECT_EQ(kDepthLayout<15>.BitCount, 16u);  // what the device reports for 15 bits
}

TEST(DepthLayoutTest, KnownPixels) {
  struct Case {
    int32_t depth;
    uint32_t pixel;
    uint32_t word;
  };
  const Case cases[] = {
      {15, 0x00FFFFFF, 0x7FFF},   {16, 0x00FFFFFF, 0xFFFF},   {15, 0x00808080, 0x4210},
      {16, 0x00808080, 0x8410},   {15, 0x00123456, 0x08CA},   {16, 0x00123456, 0x11AA},
      {24, 0xAB123456, 0x123456}, {32, 0xAB123456, 0x123456},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodePixel(*DepthLayoutOf(c.depth), c.pixel), c.word) << c.depth;
  }
}

// Decoding widens each field by repeating its top bits, and encoding what was decoded gives
// the same word back: no colour a 15- or 16-bit surface can show is lost or shifted.
TEST(DepthLayoutTest, DecodeWidensAndRoundTrips) {
  for (const int32_t depth : {15, 16}) {
    const DepthLayout& layout = *DepthLayoutOf(depth);
    const uint32_t used = layout.RedMask | layout.GreenMask | layout.BlueMask;
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
      const Rgb8 c = DecodePixel(layout, word);
      const uint32_t p = uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
      ASSERT_EQ(EncodePixel(layout, p), word & used) << "depth " << depth << " word " << word;
    }
  }
  const Rgb8 white = DecodePixel(kDepthLayout<15>, 0x7FFF);
  EXPECT_EQ(white.Red, 255);
  EXPECT_EQ(white.Green, 255);
  EXPECT_EQ(white.Blue, 255);
  // Field value 16 of 31 is 0b10000: widened to 0b10000100, 132; green 32 of 63 to 130.
  const Rgb8 mid = DecodePixel(kDepthLayout<16>, 16u << 11 | 32u << 5 | 16u);
  EXPECT_EQ(mid.Red, 132);
  EXPECT_EQ(mid.Green, 130);
  EXPECT_EQ(mid.Blue, 132);
  // 8-bit fields come back as they are; the 32-bit layout's top byte is not a colour.
  const Rgb8 c = DecodePixel(kDepthLayout<32>, 0xAB123456);
  EXPECT_EQ(c.Red, 0x12);
  EXPECT_EQ(c.Green, 0x34);
  EXPECT_EQ(c.Blue, 0x56);
}

// Pixels are little-endian bytes at any address: 24 bits is blue, green, red in memory.
TEST(DepthLayoutTest, LoadAndStoreAtAnyAddress) {
  std::array<uint8_t, 8> bytes{};
  bytes.fill(0xEE);
  StorePixel(kDepthLayout<24>, EncodePixel(kDepthLayout<24>, 0x00123456), bytes.data() + 1);
  EXPECT_EQ(bytes, (std::array<uint8_t, 8>{0xEE, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(LoadPixel(kDepthLayout<24>, bytes.data() + 1), 0x123456u);
  StorePixel(kDepthLayout<15>, 0x08CA, bytes.data() + 5);
  EXPECT_EQ(bytes[5], 0xCA);
  EXPECT_EQ(bytes[6], 0x08);
  EXPECT_EQ(bytes[7], 0xEE);
  EXPECT_EQ(LoadPixel(kDepthLayout<15>, bytes.data() + 5), 0x08CAu);
  EXPECT_EQ(LoadPixel(kDepthLayout<32>, bytes.data()), 0x123456EEu);
}

}  // namespace
}  // namespace ket
