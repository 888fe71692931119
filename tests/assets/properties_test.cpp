// What each generated asset promises to its users: exact sizes, the texture's level
// ladder, mean and seamless tiling, the map's range and dark half, the caption's 14 grey
// levels inside its frame, and the banner's file form as an independent reader sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assetio/assetio.h"
#include "assets/bold_font.h"
#include "ket-assets/assetgen.h"

#include <stb_image.h>

namespace ket {
namespace {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Mean absolute step between neighbours: inside the texture, and across its wrap seam.
struct Steps {
  double inner = 0.0;
  double seam = 0.0;
};
Steps NeighbourSteps(const std::vector<uint8_t>& t, bool across_rows) {
  auto at = [&](int u, int v) {
    return static_cast<int>(across_rows ? t[static_cast<size_t>(u * 256 + v)]
                                        : t[static_cast<size_t>(v * 256 + u)]);
  };
  Steps s;
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 255; ++u) s.inner += std::abs(at(u + 1, v) - at(u, v));
    s.seam += std::abs(at(0, v) - at(255, v));
  }
  s.inner /= 255.0 * 256.0;
  s.seam /= 256.0;
  return s;
}

TEST(GreyTexture, LevelsMeanAndSeamlessTiling) {
  for (uint32_t seed : {kGreyTextureSeed, 1u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> t = MakeGreyTexture(seed);
    ASSERT_EQ(t.size(), 65536u);
    std::set<int> levels(t.begin(), t.end());
    for (int level : levels) EXPECT_TRUE(level == 0 || (level >= 7 && level % 4 == 3)) << level;
    // A smooth ramp of cloud, not a few flat steps, and clear sky in between.
    EXPECT_GE(levels.size(), 40u);
    const double zeros = static_cast<double>(std::count(t.begin(), t.end(), 0)) / 65536.0;
    EXPECT_GT(zeros, 0.2);
    EXPECT_LT(zeros, 0.7);
    double sum = 0.0;
    for (uint8_t b : t) sum += b;
    EXPECT_NEAR(sum / 65536.0, 51.0, 0.5);
    // Soft: neighbours differ by a few levels. Seamless: stepping across the wrap is no
    // rougher than stepping anywhere else (a texture that does not tile jumps there).
    for (bool across_rows : {false, true}) {
      const Steps s = NeighbourSteps(t, across_rows);
      EXPECT_LT(s.inner, 8.0);
      EXPECT_LT(s.seam, 1.5 * s.inner + 0.5);
    }
  }
  EXPECT_NE(MakeGreyTexture(1), MakeGreyTexture(2));
}

TEST(Lettering, AFontThatCannotBeReadIsNamed) {
  // Missing, a folder, empty: each refused by name. (A file that is not a font at all is
  // not tried: stb_truetype trusts what it parses, and the tools read only the system's
  // fonts at fixed paths.)
  const std::string empty = std::string(KET_BINARY_DIR) + "/empty.ttf";
  std::fclose(std::fopen(empty.c_str(), "wb"));
  const struct {
    std::string path, error;
  } cases[] = {
      {"/no/such/font.ttf", "cannot read '/no/such/font.ttf': No such file or directory"},
      {"/tmp", "cannot read '/tmp': Is a directory"},
      {empty, "'" + empty + "' is not a TrueType font"},
  };
  for (const auto& c : cases) {
    TextFont font = BoldFont();
    EXPECT_EQ(ReadFont(c.path, font), c.error);
    EXPECT_FALSE(font) << "a failed read leaves no font behind";
  }
  std::remove(empty.c_str());
}

TEST(IntensityMap, RangeAndDarkHalf) {
  const std::vector<uint8_t> map = MakeIntensityMap(BoldFont());
  ASSERT_EQ(map.size(), 1200u);
  EXPECT_EQ(*std::max_element(map.begin(), map.end()), 253);
  const auto zeros = std::count(map.begin(), map.end(), 0);
  EXPECT_GT(zeros, 500);
  EXPECT_LT(zeros, 700);
  // Bold lettering: a solid core of full-value cells, not a scatter.
  EXPECT_GT(std::count(map.begin(), map.end(), 253), 80);
}

TEST(Logo, FourteenGreyLevelsInsideItsFrame) {
  const std::vector<uint8_t> logo = MakeLogo(BoldFont());
  ASSERT_EQ(logo.size(), static_cast<size_t>(kLogoWidth * kLogoHeight));
  const std::set<int> levels(logo.begin(), logo.end());
  EXPECT_EQ(levels.size(), static_cast<size_t>(kLogoGreyLevels));
  EXPECT_EQ(*levels.begin(), 0);
  EXPECT_EQ(*levels.rbegin(), 255);
  // The caption is whole: nothing touches the first or last row or the right edge.
  for (int x = 0; x < kLogoWidth; ++x) {
    EXPECT_EQ(logo[static_cast<size_t>(x)], 0) << "top row, column " << x;
    EXPECT_EQ(logo[static_cast<size_t>((kLogoHeight - 1) * kLogoWidth + x)], 0) << "bottom row";
  }
  for (int y = 0; y < kLogoHeight; ++y)
    EXPECT_EQ(logo[static_cast<size_t>(y * kLogoWidth + kLogoWidth - 1)], 0) << "right edge";
}

TEST(DialogBanner, EightBitBmpReadableByAnotherDecoder) {
  const std::vector<uint8_t> bmp = MakeDialogBanner(kDialogBannerSeed, BoldFont());
  ASSERT_GT(bmp.size(), 1078u);
  EXPECT_EQ(std::memcmp(bmp.data(), "BM", 2), 0);
  EXPECT_EQ(U32At(bmp, 2), bmp.size());
  EXPECT_EQ(U32At(bmp, 10), 14u + 40u + 1024u);  // pixels follow the 256-entry palette
  EXPECT_EQ(U32At(bmp, 18), 250u);
  EXPECT_EQ(U32At(bmp, 22), 100u);
  EXPECT_EQ(bmp[28], 8);
  EXPECT_EQ(bmp.size(), 1078u + 252u * 100u);  // rows padded to 4 bytes

  int w = 0, h = 0, channels = 0;
  stbi_uc* rgb =
      stbi_load_from_memory(bmp.data(), static_cast<int>(bmp.size()), &w, &h, &channels, 3);
  ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, 250);
  EXPECT_EQ(h, 100);
  // Deep blue sky at the corners, near-white lettering in the middle.
  int bright = 0;
  for (int i = 0; i < w * h; ++i)
    bright += rgb[3 * i] > 230 && rgb[3 * i + 1] > 230 && rgb[3 * i + 2] > 200;
  EXPECT_GT(bright, 2000);
  for (int corner : {0, w - 1, (h - 1) * w, h * w - 1}) {
    const stbi_uc* p = rgb + 3 * corner;
    EXPECT_GT(p[2], p[0]) << "corner " << corner << " is blue rather than red";
    EXPECT_LT(p[0] + p[1] + p[2], 3 * 110);
  }
  stbi_image_free(rgb);
}

TEST(SeededRandom, IsStandardSplitMix64) {
  // The published first outputs of splitmix64 from seed 0: the assets depend on this
  // exact sequence, on every machine.
  SeededRandom rng(0);
  EXPECT_EQ(rng.Next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(rng.Next(), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(rng.Next(), 0x06C45D188009454Full);
  SeededRandom unit(42);
  for (int i = 0; i < 1000; ++i) {
    const double u = unit.Unit();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(ParseSeed, AcceptsDecimalAndHexWithinThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"0", 0u},
      {"4294967295", 0xFFFFFFFFu},
      {"0x6B6574", 0x6B6574u},
      {"0XfF", 255u},
      {"007", 7u},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"-1", std::nullopt},
      {"4294967296", std::nullopt},
      {"0x100000000", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0x1g", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSeed(c.text), c.expected) << "'" << c.text << "'";
}

}  // namespace
}  // namespace ket
