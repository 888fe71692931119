// Our MPEG-1 intra encoder: the exact stream form, its refusals, and what it keeps of a
// picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"
#include "picture/encoder.h"
#include "picture/picture.h"

namespace ket {
namespace {

using testing::Picture;

// Start codes in stream order (the byte after each 00 00 01 prefix).
std::vector<uint8_t> StartCodes(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> codes;
  // The bound is written as k + 3 so that a stream shorter than four bytes gives no codes; size()
  // - 3 would wrap around, being unsigned.
  for (size_t k = 0; k + 3 < stream.size(); ++k) {
    if (stream[k] == 0 && stream[k + 1] == 0 && stream[k + 2] == 1) codes.push_back(stream[k + 3]);
  }
  return codes;
}

TEST(Encoder, DefaultStreamHasTheEmbeddedForm) {
  const Picture source = testing::NaturalImage(320, 240, 2);
  const std::vector<uint8_t> stream = testing::Encode(source, 320, 240);
  const std::vector<uint8_t> header = {0x00, 0x00, 0x01, 0xB3, 0x14, 0x00, 0xF0, 0x13, 0xFF, 0xFF,
                                       0xE0, 0xA4, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40,
                                       0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
  // An assertion that stops the test, because the checks below build iterators up to byte 32 and
  // read stream[32].
  ASSERT_GT(stream.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 28), header);
  // One slice with quantizer_scale 4 and no extra information: 00 00 01 01, then 00100 0.
  EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 28, stream.begin() + 32),
            (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x01}));
  // The shift keeps the top six bits, the five of the scale and the zero flag; the low two already
  // belong to macroblock data and depend on the picture.
  EXPECT_EQ(stream[32] >> 2, 0b001000);
  // The scan covers the coded data too, so a 00 00 01 arising by chance inside the slice would add
  // an entry and fail here.
  EXPECT_EQ(StartCodes(stream), (std::vector<uint8_t>{0xB3, 0xB8, 0x00, 0x01, 0xB7}));
  EXPECT_EQ(std::vector<uint8_t>(stream.end() - 4, stream.end()),
            (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB7}));

  // With a slice per macroblock row, 240 / 16 = 15 rows give the slice codes 1 to 15 between the
  // picture header and the end code.
  const std::vector<uint8_t> perRow = testing::Encode(source, 320, 240, 4, true);
  std::vector<uint8_t> expected = {0xB3, 0xB8, 0x00};
  for (uint8_t row = 1; row <= 15; ++row) expected.push_back(row);
  expected.push_back(0xB7);
  EXPECT_EQ(StartCodes(perRow), expected);
}

TEST(Encoder, RefusesWhatItCannotCode) {
  // Large enough for every size below, the widest needing 4096 * 16 pixels, so a size that is
  // wrongly accepted still reads inside the buffer.
  const Picture pixels(4096 * 32, 0x808080);
  struct Case {
    std::string name;
    int32_t width, height, quantizerScale;
    bool slicePerRow;
  };
  // Each case breaks one limit and keeps the others. For example, 176 * 16 = 2816 still fits in 12
  // bits, so only the slice count can refuse it.
  const std::vector<Case> cases = {
      {"width not a multiple of 16", 24, 16, 4, false},
      {"height not a multiple of 16", 16, 8, 4, false},
      {"zero width", 0, 16, 4, false},
      {"negative height", 16, -16, 4, false},
      {"wider than 12 bits", 4096, 16, 4, false},
      {"quantizer_scale 0", 16, 16, 0, false},
      {"quantizer_scale 32", 16, 16, 32, false},
      {"176 rows of slices", 16, 176 * 16, 4, true},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(EncodePicture(pixels.data(), c.width, c.height,
                              EncoderOptions{c.quantizerScale, c.slicePerRow})
                    .empty())
        << c.name;
  }
  EXPECT_TRUE(EncodePicture(nullptr, 16, 16).empty());
  // The largest sizes are fine.
  EXPECT_FALSE(EncodePicture(pixels.data(), 4080, 16).empty());
  // Slice start codes end at 0xAF, which is 175, so this is the last height that can have one
  // slice per row.
  EXPECT_FALSE(EncodePicture(pixels.data(), 16, 175 * 16, EncoderOptions{4, true}).empty());
}

TEST(Encoder, FlatColoursComeBackClose) {
  for (const uint32_t colour :
       {0x000000u, 0xFFFFFFu, 0x808080u, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x123456u, 0xFEDCBAu}) {
    const Picture source(32 * 16, colour);
    const Picture decoded = testing::Decode(testing::Encode(source, 32, 16), 32, 16);
    EXPECT_LE(testing::MaxChannelDifference(decoded, source), 3) << std::hex << colour;
  }
}

TEST(Encoder, CoarserScalesCostQualityAndSaveBytes) {
  const Picture natural = testing::NaturalImage(160, 128, 4);
  const Picture noise = testing::NoiseImage(160, 128, 4);
  for (const Picture* source : {&natural, &noise}) {
    // Both starting values lie beyond any real result (Psnr gives 99 for identical pictures), so
    // the first scale always passes.
    double previousPsnr = 1000;
    size_t previousSize = SIZE_MAX;
    for (const int32_t scale : {1, 2, 4, 8, 31}) {
      SCOPED_TRACE(scale);
      const std::vector<uint8_t> stream = testing::Encode(*source, 160, 128, scale);
      const Picture decoded = testing::Decode(stream, 160, 128);
      // The count takes no stream argument, so it must be read right after the decode it
      // describes: 10 * 8 macroblocks for 160x128.
      ASSERT_EQ(DecodedMacroblocks(), 80);
      const double psnr = testing::Psnr(decoded, *source);
      // Quality may tie or rise by a hair between scales, but the size must strictly shrink.
      EXPECT_LE(psnr, previousPsnr + 0.01);
      EXPECT_LT(stream.size(), previousSize);
      previousPsnr = psnr;
      previousSize = stream.size();
    }
  }
  // Noise at the finest scale needs levels beyond the code table: escapes, and they decode.
  const Picture greyNoise = testing::NoiseImage(160, 128, 5, true);
  // 40 dB means a mean squared error of about 6.5, or roughly 2.5 levels per channel.
  EXPECT_GE(
      testing::Psnr(testing::Decode(testing::Encode(greyNoise, 160, 128, 1), 160, 128), greyNoise),
      40.0);
}

}  // namespace
}  // namespace ket
