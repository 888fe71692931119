/*
 * Checks the run-length decoder, the colour blend, the resampler and the word copy on small inputs
 * with known results. Decoded pictures are owned by a smart pointer that calls std::free, while
 * the resampler works on the shared picture slots, which its fixture resets before a test and
 * frees after it. Sentinel words past the copied ones show how far a word copy writes.
 */
#include "library/image/pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/screen.h"

namespace ket {
namespace {

struct FreeDeleter {
  void operator()(uint32_t* p) const { std::free(p); }
};
using Picture = std::unique_ptr<uint32_t, FreeDeleter>;

// Run-length data: a 128-byte header of 0xEE (which must be skipped, not decoded) and then
// the body, in a block of exactly that size so reading past it is caught by the sanitizers.
std::vector<uint8_t> WithHeader(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> data(128 + body.size(), 0xEE);
  for (size_t i = 0; i < body.size(); ++i) data[128 + i] = body[i];
  return data;
}

constexpr uint32_t Grey(uint32_t g) {
  return g * 0x01010101u;
}

TEST(DecodeRunLengthTest, DecodesRunsAndLiteralsRowByRow) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int32_t width, height;
    std::vector<uint32_t> expected;
  };
  // A byte with its two top bits set is a run whose length is the low six bits: 0xC3 0x10 gives
  // three pixels of 0x10. In the 4 x 2 case 0xC5 asks for five pixels, but only two fit after 1
  // and 2, and the other three are not carried into the next row.
  const Case cases[] = {
      {"run then literal",
       WithHeader({0xC3, 0x10, 0x05}),
       4,
       1,
       {Grey(0x10), Grey(0x10), Grey(0x10), Grey(0x05)}},
      {"count 0 writes nothing and eats its value",
       WithHeader({0xC0, 0x07, 0x09}),
       1,
       1,
       {Grey(0x09)}},
      {"0xBF is a literal, 0xFF a run of 63", WithHeader({0xBF, 0xFF, 0x21}), 64, 1, {}},
      {"run past the row's end is dropped",
       WithHeader({0x01, 0x02, 0xC5, 0x33, 0x44, 0x55, 0x66, 0x77}),
       4,
       2,
       {Grey(1), Grey(2), Grey(0x33), Grey(0x33), Grey(0x44), Grey(0x55), Grey(0x66), Grey(0x77)}},
      {"data ends inside a row: the rest reads as 0",
       WithHeader({0x44, 0xC2}),
       3,
       2,
       {Grey(0x44), 0, 0, 0, 0, 0}},
      {"data ends in the header", std::vector<uint8_t>(100, 0x9A), 2, 2, {0, 0, 0, 0}},
      {"no data at all", {}, 1, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> expected = c.expected;
    if (expected.empty()) {  // the 64-wide case
      expected.assign(64, Grey(0x21));
      expected[0] = Grey(0xBF);
    }
    Picture picture(DecodeRunLength(c.data.empty() ? nullptr : c.data.data(), c.data.size(),
                                    c.width, c.height));
    ASSERT_NE(picture, nullptr) << c.what;
    const std::vector<uint32_t> actual(picture.get(), picture.get() + expected.size());
    EXPECT_EQ(actual, expected) << c.what;
  }
}

TEST(DecodeRunLengthTest, EmptySizesGiveNoPicture) {
  const std::vector<uint8_t> data = WithHeader({1, 2, 3});
  for (const auto& [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {4, -7}}) {
    EXPECT_EQ(DecodeRunLength(data.data(), data.size(), w, h), nullptr) << w << "x" << h;
  }
}

TEST(LerpColourTest, BlendsAllFourBytes) {
  struct Case {
    uint32_t a, b;
    float t;
    uint32_t expected;
  };
  // t weighs a and 1 - t weighs b, byte by byte and truncated: 0.5 * 255 = 127.5 gives 0x7F.
  const Case cases[] = {
      {0xFF000000, 0x000000FF, 0.5f, 0x7F00007F},   // the top byte takes part
      {0x12345678, 0x9ABCDEF0, 0.0f, 0x9ABCDEF0},   // t = 0 gives b
      {0x12345678, 0x9ABCDEF0, 1.0f, 0x12345678},   // t = 1 gives a
      {0x40404040, 0xC0C0C0C0, 0.25f, 0xA0A0A0A0},  // 0.75 * 192 + 0.25 * 64 = 160
      {0x00000003, 0x00000000, 0.5f, 0x00000001},   // 1.5 truncates to 1
      {0x000000FF, 0x00000000, 2.0f, 0x000001FE},   // outside 0..1 a byte spills upward
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LerpColour(c.a, c.b, c.t), c.expected)
        << std::hex << c.a << " " << c.b << " t " << c.t;
  }
}

class ResamplePictureTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    // By reference, so that clearing the slot clears the table entry and no freed pointer stays in
    // the shared state.
    for (uint32_t*& slot : Screen.PictureTable) {
      std::free(slot);
      slot = nullptr;
    }
  }
  // Copies the pixels into a malloc block that the slot then holds. Whatever the slot held before
  // is not freed, so fill a slot once per test.
  static uint32_t* Store(int slot, const std::vector<uint32_t>& pixels) {
    auto* block = static_cast<uint32_t*>(std::malloc(pixels.size() * 4));
    std::copy(pixels.begin(), pixels.end(), block);
    Screen.PictureTable[static_cast<size_t>(slot)] = block;
    return block;
  }
};

TEST_F(ResamplePictureTest, SameSizeCopiesAndHalvingSamplesEvenPixels) {
  std::vector<uint32_t> source(320 * 240);
  // The multiplier is odd, so different indices give different 32-bit values and a pixel taken
  // from the wrong place cannot match by chance.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
  Store(5, source);
  uint32_t* same = ResamplePicture(5, 320, 240, 320, 240);
  ASSERT_EQ(Screen.PictureTable[5], same);
  EXPECT_TRUE(std::equal(source.begin(), source.end(), same));

  // The slot still holds the source's values after the same-size copy. At exactly half size each
  // sample falls on a whole pixel, so nothing is blended.
  uint32_t* half = ResamplePicture(5, 320, 240, 160, 120);
  ASSERT_EQ(Screen.PictureTable[5], half);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      ASSERT_EQ(half[y * 160 + x], source[static_cast<size_t>(2 * y * 320 + 2 * x)])
          << x << "," << y;
    }
  }
}

TEST_F(ResamplePictureTest, EnlargingBlendsAndRereadsTheLastRowAndPixel) {
  // 2 x 2 to 4 x 4 (one channel): the last column blends with the next row's first pixel,
  // as the flat layout gives it; past the picture's end the last row and pixel are read
  // again.
  Store(1, {0, 100, 200, 40});
  const uint32_t* out = ResamplePicture(1, 2, 2, 4, 4);
  // Steps are half a source pixel. The 150 lies between 100 and the next row's 200; below it, 95
  // is the mean of that 150 and of 40 blended with itself.
  const std::vector<uint32_t> expected = {
      0,   50,  100, 150,  //
      100, 85,  70,  95,   //
      200, 120, 40,  40,   //
      200, 120, 40,  40,
  };
  EXPECT_EQ(std::vector<uint32_t>(out, out + 16), expected);
}

TEST(CopyWordsTest, CopiesOneWordLessThanTheByteCountHolds) {
  struct Case {
    uint32_t byteCount;
    size_t copied;
  };
  // byteCount / 4 rounds down and one word is left off: 19 / 4 = 4, so 3 words are copied.
  for (const Case c : {Case{8, 1}, Case{16, 3}, Case{19, 3}, Case{40, 9}}) {
    std::vector<uint32_t> source(12), destination(12, 0xAAAAAAAA);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i + 1);
    CopyWords(source.data(), destination.data(), c.byteCount);
    for (size_t i = 0; i < destination.size(); ++i) {
      EXPECT_EQ(destination[i], i < c.copied ? source[i] : 0xAAAAAAAAu)
          << "byteCount " << c.byteCount << " word " << i;
    }
  }
}

TEST(CopyWordsTest, OverlappingForwardCopyRepeatsTheFirstWord) {
  std::vector<uint32_t> words = {7, 1, 2, 3, 4, 5};
  // Each word written is the next one read, so the 7 spreads; a copy that allowed for the overlap
  // would give 7, 7, 1, 2, 3, 5.
  CopyWords(words.data(), words.data() + 1, 20);  // four words, in increasing order
  EXPECT_EQ(words, (std::vector<uint32_t>{7, 7, 7, 7, 7, 5}));
}

}  // namespace
}  // namespace ket
