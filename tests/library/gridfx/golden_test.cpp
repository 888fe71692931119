// Golden frames of the grid effects, hashed. When a change to the output is intended, run
// `KET_PRINT_GOLDEN=1 build/bin/test_gridfx --gtest_filter='GridGolden*'`, review the
// change, and paste the printed values over the constants below.
#include <gtest/gtest.h>

#include "golden.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/screen.h"
#include "library/gridfx/grid.h"
#include "library/gridfx/sprites.h"

namespace ket {
namespace {

using golden::ExpectGolden;
using golden::Fnv1a;

// The first three values each chain the nodes and pixels of four steps into one hash, so a
// mismatch does not tell which step changed. kSprites covers a single frame built up by several
// drawing calls.
constexpr uint64_t kPlanes = 0x52532452a5fc9b35ull;
constexpr uint64_t kSphere = 0xeaff1fa55146a1deull;
constexpr uint64_t kTunnel = 0xa8c5798d5bf46151ull;
constexpr uint64_t kSprites = 0xaf6e64175019f1e1ull;

class GridGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    Screen.ScreenWidth = 320;
    Screen.ScreenHeight = 240;
    texture.resize(65536);
    for (uint32_t v = 0; v < 256; ++v) {
      for (uint32_t u = 0; u < 256; ++u) {
        // The checker squares are 32 texels wide and set red; green and blue vary within them, so
        // shifted reads change the hash. Texel u = 32, v = 0 is 0x00F06020.
        const uint32_t checker = ((u >> 5) ^ (v >> 5)) & 1 ? 0xF0 : 0x30;
        texture[v * 256 + u] = checker << 16 | ((u * 3) & 255) << 8 | (v ^ u);
      }
    }
    table.resize(65536);
    for (int l = 0; l < 256; ++l) {
      // Level 0 gives black and level 255 leaves a channel unchanged; between them the product is
      // truncated, so level 128 turns 200 into 100.
      for (int x = 0; x < 256; ++x) table[static_cast<size_t>(l * 256 + x)] = uint8_t(x * l / 255);
    }
    // A 90-degree view: one direction per node through a screen at distance 20.
    directions.resize(kGridNodes);
    // Column 20, row 15 looks straight ahead, and column 0 has x = -20 against z = 20, 45 degrees
    // to the left. The vectors are not normalised.
    for (int j = 0; j < kGridRows; ++j) {
      for (int i = 0; i < kGridColumns; ++i) {
        directions[static_cast<size_t>(j * kGridColumns + i)] = {static_cast<float>(i - 20),
                                                                 static_cast<float>(15 - j), 20.0f};
      }
    }
  }
  // The mapper fills the nodes that RenderGrid then reads, so the order of the two calls matters.
  // Step 1 has t = 0.35 and passes 0.65, 0.245 and -0.15, so the angles move at different rates
  // and one changes sign.
  uint64_t Render(void (*map)(float, float, float, const Vector3*, GridNode*)) {
    std::vector<GridNode> nodes(kGridNodes);
    std::vector<uint32_t> frame(320 * 240);
    // With a length of 0 the pointer is never read and the result is the starting value of the
    // hash.
    uint64_t hash = Fnv1a(nullptr, 0);
    for (int step = 0; step < 4; ++step) {
      const float t = static_cast<float>(step) * 0.35f;
      map(0.3f + t, 0.7f * t, 0.2f - t, directions.data(), nodes.data());
      RenderGrid(frame.data(), nodes.data(), texture.data(), table.data());
      // Nodes are hashed as they lie in memory, so the order and width of GridNode's fields are
      // part of the golden value.
      hash = Fnv1a(nodes.data(), nodes.size() * sizeof(GridNode), hash);
      hash = Fnv1a(frame.data(), frame.size() * 4, hash);
    }
    return hash;
  }
  std::vector<uint32_t> texture;
  std::vector<uint8_t> table;
  std::vector<Vector3> directions;
};

TEST_F(GridGolden, PlanesSphereTunnel) {
  ExpectGolden("kPlanes", Render(MapPlanes), kPlanes);
  ExpectGolden("kSphere", Render(MapSphere), kSphere);
  ExpectGolden("kTunnel", Render(MapTunnel), kTunnel);
}

TEST_F(GridGolden, SpansAndBlits) {
  std::vector<uint32_t> picture(320 * 240), frame(320 * 240, 0x00202020);
  // Every seventh pixel is 0, the value the keyed blit skips. The mask is needed because the
  // picture has 76800 pixels and the texture 65536.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i % 7 == 0) ? 0 : texture[i & 65535];
  for (int32_t y = 0; y < 240; ++y) {
    // The spans narrow from 0..320 at the top to 59..273 in row 239, while the row step runs from
    // -120 to 119 and so covers both directions.
    DrawTextureSpan(y / 4, y * 97, y / 3, 320 - y / 5, 300 - y, y - 120, y, texture.data(),
                    frame.data());
  }
  // The calls overlap what is already drawn, so their order is part of the hash. The second blit
  // mirrors, the keyed one enlarges, and the last lies inside the additive one before it, flipped
  // on both axes and darkening its pixels. The additive blits read the 256-wide texture, not the
  // picture.
  BlitScaled(0, 0, 319, 239, 10, 10, 109, 89, picture.data(), frame.data());
  BlitScaled(319, 0, 0, 239, 120, 10, 239, 99, picture.data(), frame.data());
  BlitScaledKeyed(40, 40, 80, 60, 150, 120, 309, 229, picture.data(), frame.data());
  BlitScaledAdditive(0, 0, 255, 255, 20, 110, 139, 229, texture.data(), frame.data(), 200);
  BlitScaledAdditive(255, 255, 0, 0, 60, 150, 100, 190, texture.data(), frame.data(), -100);
  ExpectGolden("kSprites", Fnv1a(frame.data(), frame.size() * 4), kSprites);
}

}  // namespace
}  // namespace ket
