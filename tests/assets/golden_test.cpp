// Every asset in assets/ is reproducible: the generators, run with the seeds the files
// were made with, give the checked-in bytes exactly. A change to a generator that alters
// an asset fails here until the asset is regenerated (target regenerate-assets).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "assets/bold_font.h"
#include "compose/compose.h"
#include "ket-assets/assetgen.h"

namespace ket {
namespace {

std::vector<uint8_t> ReadAsset(const std::string& name) {
  std::ifstream file(std::string(KET_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct GoldenCase {
  const char* file;
  std::function<std::vector<uint8_t>()> make;
};

TEST(AssetGolden, EveryAssetMatchesItsGenerator) {
  const std::vector<GoldenCase> cases = {
      {"vorn.it", [] { return ComposeVornFile(kVornSeed); }},
      {"grey-texture.raw", [] { return MakeGreyTexture(kGreyTextureSeed); }},
      {"intensity-map.raw", [] { return MakeIntensityMap(BoldFont()); }},
      {"logo.raw", [] { return MakeLogo(BoldFont()); }},
      {"dialog-banner.bmp", [] { return MakeDialogBanner(kDialogBannerSeed, BoldFont()); }},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> checked_in = ReadAsset(c.file);
    ASSERT_FALSE(checked_in.empty()) << "missing assets/" << c.file;
    const std::vector<uint8_t> fresh = c.make();
    ASSERT_EQ(fresh.size(), checked_in.size());
    const auto mismatch = std::mismatch(fresh.begin(), fresh.end(), checked_in.begin());
    EXPECT_TRUE(mismatch.first == fresh.end())
        << "first difference at byte " << (mismatch.first - fresh.begin());
    // Twice in one process as well: no hidden state carries from one run to the next.
    EXPECT_EQ(c.make(), fresh);
  }
}

}  // namespace
}  // namespace ket
