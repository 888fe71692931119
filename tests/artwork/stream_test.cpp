// Each checked-in picture stream has exactly the form the show embeds: the fixed 28 header
// bytes, one slice at quantizer_scale 4, a sequence_end_code; and it decodes whole.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "artwork_files.h"
#include "picture/decoder_parts.h"
#include "picture/picture.h"

namespace ket {
namespace {

constexpr std::array<uint8_t, 28> kHeaderBytes = {
    0x00, 0x00, 0x01, 0xB3, 0x14, 0x00, 0xF0, 0x13, 0xFF, 0xFF, 0xE0, 0xA4, 0x00, 0x00,
    0x01, 0xB8, 0x00, 0x08, 0x00, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
constexpr std::array<uint8_t, 4> kSequenceEnd = {0x00, 0x00, 0x01, 0xB7};
constexpr std::array<uint8_t, 4> kFirstSlice = {0x00, 0x00, 0x01, 0x01};

using Pixels = std::unique_ptr<uint32_t, void (*)(void*)>;

TEST(ArtworkStreams, EachHasTheEmbeddedForm) {
  for (int n = 1; n <= kArtworkCount; ++n) {
    SCOPED_TRACE(testing::PicturePath(n));
    const std::vector<uint8_t> s = testing::ReadBytes(testing::PicturePath(n));
    ASSERT_GT(s.size(), 40u);
    EXPECT_TRUE(std::equal(kHeaderBytes.begin(), kHeaderBytes.end(), s.begin()));
    EXPECT_TRUE(std::equal(kFirstSlice.begin(), kFirstSlice.end(), s.begin() + 28));
    // quantizer_scale is the top five bits after the slice start code, then
    // extra_bit_slice 0.
    EXPECT_EQ(s[32] >> 3, 4);
    EXPECT_EQ((s[32] >> 2) & 1, 0);
    EXPECT_TRUE(std::equal(kSequenceEnd.begin(), kSequenceEnd.end(), s.end() - 4));
    // One slice only: no other start code prefix between the slice header and the end.
    for (size_t k = 32; k + 4 < s.size(); ++k) {
      ASSERT_FALSE(s[k] == 0 && s[k + 1] == 0 && s[k + 2] == 1) << "start code at byte " << k;
    }
  }
}

TEST(ArtworkStreams, EachDecodesAllMacroblocksToThePictureItCodes) {
  for (int n = 1; n <= kArtworkCount; ++n) {
    SCOPED_TRACE(testing::PicturePath(n));
    const std::vector<uint8_t> s = testing::ReadBytes(testing::PicturePath(n));
    ASSERT_FALSE(s.empty());
    Pixels bounded(DecodePicture(kArtworkWidth, kArtworkHeight, s.data(), s.size()), std::free);
    ASSERT_NE(bounded, nullptr);
    EXPECT_EQ(DecodedMacroblocks(), 300);
    // The slice data runs out exactly where the sequence_end_code begins.
    EXPECT_EQ((static_cast<size_t>(Reader.BitPosition) + 7) / 8, s.size() - 4);

    // The show uses the trusted form, which reads no length: it must give the same pixels.
    Pixels trusted(DecodePicture(kArtworkWidth, kArtworkHeight, s.data()), std::free);
    ASSERT_NE(trusted, nullptr);
    EXPECT_EQ(DecodedMacroblocks(), 300);
    const std::vector<uint32_t> decoded(bounded.get(), bounded.get() + kArtworkPixels);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), trusted.get()));

    // Coded at quantizer_scale 4, the picture stays close to what was rendered. Fine,
    // saturated detail (the planes' tiles, the rings) loses most to 4:2:0 chroma, and those
    // pictures come to about 26 dB; a broken coding falls far below.
    EXPECT_GT(testing::Psnr(decoded, testing::ShowPictures()[static_cast<size_t>(n - 1)]), 24.0);
  }
}

}  // namespace
}  // namespace ket
