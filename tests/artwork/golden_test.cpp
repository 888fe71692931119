// The pictures as rendered: reproducible byte for byte, distinct, and made without
// disturbing the library state the show itself uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "artwork_files.h"
#include "common/screen.h"
#include "ket-artwork/artwork.h"

namespace ket {
namespace {

using testing::ShowPictures;

TEST(ArtworkGolden, RegeneratedStreamsEqualTheCheckedInFiles) {
  for (int n = 1; n <= kArtworkCount; ++n) {
    SCOPED_TRACE("picture " + std::to_string(n));
    const std::vector<uint8_t> fresh = EncodeArtwork(ShowPictures()[static_cast<size_t>(n - 1)]);
    const std::vector<uint8_t> stored = testing::ReadBytes(testing::PicturePath(n));
    ASSERT_FALSE(stored.empty()) << testing::PicturePath(n);
    ASSERT_EQ(fresh.size(), stored.size());
    const auto mismatch = std::mismatch(fresh.begin(), fresh.end(), stored.begin());
    EXPECT_TRUE(mismatch.first == fresh.end())
        << "first difference at byte " << (mismatch.first - fresh.begin());
  }
}

// Luma spread of a picture: a blank or flat render has next to none.
double LumaDeviation(const ArtworkPicture& picture) {
  double sum = 0.0, squares = 0.0;
  for (const uint32_t p : picture) {
    const double y = 0.299 * ((p >> 16) & 255u) + 0.587 * ((p >> 8) & 255u) + 0.114 * (p & 255u);
    sum += y;
    squares += y * y;
  }
  const double n = static_cast<double>(picture.size());
  return std::sqrt(squares / n - (sum / n) * (sum / n));
}

TEST(ArtworkGolden, PicturesAreFullDistinctAndKeepTheTopByteClear) {
  const auto& pictures = ShowPictures();
  for (size_t a = 0; a < pictures.size(); ++a) {
    SCOPED_TRACE("picture " + std::to_string(a + 1));
    ASSERT_EQ(pictures[a].size(), static_cast<size_t>(kArtworkPixels));
    EXPECT_TRUE(std::all_of(pictures[a].begin(), pictures[a].end(),
                            [](uint32_t p) { return (p >> 24) == 0; }));
    EXPECT_GT(LumaDeviation(pictures[a]), 20.0);
    for (size_t b = a + 1; b < pictures.size(); ++b) {
      // No two pictures are near copies of each other.
      EXPECT_LT(testing::Psnr(pictures[a], pictures[b]), 20.0) << "and picture " << b + 1;
    }
  }
}

TEST(ArtworkGolden, TheSeedChangesThePicturesAndSharedStateIsRestored) {
  ResetSharedState();
  uint32_t buffer = 0;
  Screen.ScreenWidth = 640;
  Screen.ScreenHeight = 480;
  Screen.ScreenBuffer = &buffer;
  Screen.PictureTable[31] = &buffer;
  uint8_t table = 0;
  Tables.ShadeTable = &table;

  const auto other = RenderArtwork(kArtworkSeed + 1, testing::Fonts());

  EXPECT_EQ(Screen.ScreenWidth, 640);
  EXPECT_EQ(Screen.ScreenHeight, 480);
  EXPECT_EQ(Screen.ScreenBuffer, &buffer);
  EXPECT_EQ(Screen.PictureTable[31], &buffer);
  EXPECT_EQ(Tables.ShadeTable, &table);
  EXPECT_EQ(Tables.ContrastTable, nullptr);
  ResetSharedState();

  int changed = 0;
  for (size_t n = 0; n < other.size(); ++n) changed += other[n] != ShowPictures()[n] ? 1 : 0;
  // Every picture that draws on a seeded texture or star field changes; the arrow burst and
  // the credits' lettering alone need not.
  EXPECT_GE(changed, 8);
  // The same seed again gives the same pixels.
  EXPECT_EQ(RenderArtwork(kArtworkSeed, testing::Fonts())[9], ShowPictures()[9]);
}

}  // namespace
}  // namespace ket
