#include <gtest/gtest.h>

#include <array>
#include <bit>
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

// Fields of any width, narrower or wider than the 8-bit channel: decoding repeats a narrow
// field's bits from the top (one bit is all or nothing) and keeps a wide field's top 8;
// encoding keeps a channel's top bits in a narrow field and repeats them down a wide one.
TEST(DepthLayoutTest, FieldsOfAnyWidth) {
  struct Case {
    uint32_t mask;     // the field, anywhere in the word
    uint32_t field;    // its value
    uint8_t widened;   // WidenField of it
    uint8_t channel;   // an 8-bit channel
    uint32_t encoded;  // that channel in the field (value, before the field's shift)
  };
  const Case cases[] = {
      {0x1, 1, 0xFF, 0x80, 1},
      {0x1 << 7, 0, 0x00, 0x7F, 0},
      {0x3 << 4, 2, 0xAA, 0xC0, 3},
      {0x3, 1, 0x55, 0x3F, 0},
      {0x7 << 5, 5, 0xB6, 0xA0, 5},
      {0x7, 7, 0xFF, 0xFF, 7},
      {0xF << 8, 9, 0x99, 0x9F, 9},
      {0x1F, 16, 132, 0x87, 16},
      {0x3F << 5, 32, 130, 0x83, 32},
      {0x7F << 1, 0x41, 0x83, 0x83, 0x41},
      {0xFF << 16, 0xAB, 0xAB, 0xAB, 0xAB},
      {0x1FF, 0x155, 0xAA, 0xAA, 0x155},
      {0x3FFu << 20, 0x3FF, 0xFF, 0xFF, 0x3FF},
      {0x3FF << 10, 0x201, 0x80, 0x80, 0x202},
      {0xFFF, 0x123, 0x12, 0x12, 0x121},
      {0xFFFFu << 16, 0xABCD, 0xAB, 0xAB, 0xABAB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "mask " << c.mask << " field " << c.field);
    const int low = std::countr_zero(c.mask);
    const int bits = std::popcount(c.mask);
    EXPECT_EQ(WidenField(c.field << low | ~c.mask, c.mask), c.widened);
    EXPECT_EQ(EncodeField(c.channel, c.mask, 0), c.encoded << low);
    // As the red channel, the others all ones: nothing of them leaks into the field.
    EXPECT_EQ(EncodeField(uint32_t{c.channel} << 16 | 0xFF00FFFFu, c.mask, 16), c.encoded << low);
    // What one direction drops the other gives back: a narrow field survives widening and
    // encoding again, a channel survives a wide field.
    if (bits >= 8) {
      EXPECT_EQ(WidenField(EncodeField(c.channel, c.mask, 0), c.mask), c.channel);
    } else {
      EXPECT_EQ(EncodeField(c.widened, c.mask, 0), c.field << low);
    }
  }
}

// A layout that is only being tried: 10 bits a channel in 4 bytes (30 bits), and 3-3-2 bits
// in one byte. Both pass the table's checks; white stays white, and a 10-bit field gives back
// the channel it was made from.
TEST(DepthLayoutTest, LayoutsBeyondTheTable) {
  constexpr DepthLayout k30{30, 32, 4, 0x3FF00000, 0x000FFC00, 0x000003FF};
  constexpr DepthLayout k8{8, 8, 1, 0xE0, 0x1C, 0x03};
  static_assert(ValidLayout(k30) && ValidLayout(k8));
  static_assert(!k30.ShiftEncodes() && k8.ShiftEncodes() && !k30.IsScreenWord());
  EXPECT_EQ(EncodePixel(k30, 0x00FFFFFF), 0x3FFFFFFFu);
  EXPECT_EQ(EncodePixel(k30, 0xFF000000), 0u);
  EXPECT_EQ(EncodePixel(k30, 0x00123456), 0x048u << 20 | 0x0D0u << 10 | 0x159u);
  EXPECT_EQ(EncodePixel(k8, 0x00FFFFFF), 0xFFu);
  EXPECT_EQ(EncodePixel(k8, 0x00123456), 0x0u << 5 | 0x1u << 2 | 0x1u);
  const Rgb8 c = DecodePixel(k30, EncodePixel(k30, 0x00123456));
  EXPECT_EQ((std::array<int, 3>{c.Red, c.Green, c.Blue}), (std::array<int, 3>{0x12, 0x34, 0x56}));
  const Rgb8 w = DecodePixel(k8, 0xFF);
  EXPECT_EQ((std::array<int, 3>{w.Red, w.Green, w.Blue}), (std::array<int, 3>{255, 255, 255}));
  uint8_t bytes[4] = {};
  StorePixel(k30, 0x3FFFFFFF, bytes);
  EXPECT_EQ(LoadPixel(k30, bytes), 0x3FFFFFFFu);
}

// What the table's check turns away, at compile time.
static_assert(!ValidLayout({1, 16, 2, 0x7C00, 0x07E0, 0x001F}));   // red and green overlap
static_assert(!ValidLayout({1, 16, 2, 0x7C00, 0x03A0, 0x001F}));   // green has a hole
static_assert(!ValidLayout({1, 16, 2, 0x7C00, 0x03E0, 0}));        // no blue
static_assert(!ValidLayout({1, 16, 2, 0x7C000, 0x03E0, 0x001F}));  // red past the 2 bytes
static_assert(!ValidLayout({1, 32, 3, 0xFF0000, 0xFF00, 0xFF}));   // 32 bits in 3 bytes
static_assert(!ValidLayout({1, 40, 5, 0xFF0000, 0xFF00, 0xFF}));   // wider than a word
static_assert(ValidLayout({1, 16, 2, 0x7C00, 0x03E0, 0x001F}));

// Every depth of the table reaches its own layout through VisitDepth, at compile time, and
// any other depth reaches the unknown outcome.
TEST(DepthLayoutTest, VisitDepthReachesEachLayout) {
  const auto bytesOf = [](int32_t depth) {
    return VisitDepth(
        depth,
        []<class D>(D) { return static_cast<int32_t>(D::Layout.BytesPerPixel * 100) + D::Depth; },
        [] { return -1; });
  };
  for (const DepthLayout& layout : kDepthLayouts) {
    EXPECT_EQ(bytesOf(layout.Depth),
              static_cast<int32_t>(layout.BytesPerPixel * 100) + layout.Depth);
  }
  for (const int32_t depth : {0, 8, 30, -15, 33}) EXPECT_EQ(bytesOf(depth), -1) << depth;
  static_assert(VisitDepth(
                    24, []<class D>(D) { return D::Layout.BitCount; }, [] { return 0u; }) == 24u);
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
