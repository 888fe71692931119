#include "library/gridfx/grid.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "common/screen.h"

namespace ket {
namespace {

// Texel (u, v) = v << 16 | u << 8 | (u ^ v): every texel tells where it came from.
std::vector<uint32_t> CoordinateTexture() {
  std::vector<uint32_t> texture(65536);
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint32_t u = 0; u < 256; ++u) texture[v * 256 + u] = v << 16 | u << 8 | (u ^ v);
  }
  return texture;
}

// T[L][x] = x: pixels show texels unchanged. T[L][x] = L: pixels show the level.
std::vector<uint8_t> LevelTable(bool showLevel) {
  std::vector<uint8_t> table(65536);
  for (int l = 0; l < 256; ++l) {
    for (int x = 0; x < 256; ++x)
      table[static_cast<size_t>(l * 256 + x)] = uint8_t(showLevel ? l : x);
  }
  return table;
}

constexpr uint32_t kUntouched = 0xEEEEEEEE;

class RenderGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    texture = CoordinateTexture();
  }
  // Renders into a target of width x 2 * 240 pixels, pitch width.
  std::vector<uint32_t> Render(const std::vector<GridNode>& nodes, bool showLevel,
                               int32_t width = 320) {
    Screen.ScreenWidth = width;
    Screen.ScreenHeight = 480;
    std::vector<uint32_t> target(static_cast<size_t>(width) * 480, kUntouched);
    const std::vector<uint8_t> table = LevelTable(showLevel);
    RenderGrid(target.data(), nodes.data(), texture.data(), table.data());
    return target;
  }
  static uint32_t Texel(uint32_t u, uint32_t v) { return v << 16 | u << 8 | (u ^ v); }
  std::vector<uint32_t> texture;
};

TEST_F(RenderGridTest, EqualNodesDrawOneColourOverTheWholeArea) {
  const std::vector<GridNode> nodes(kGridNodes, GridNode{5 << 16 | 0x4000, 7 << 16, 200 << 16});
  const std::vector<uint32_t> texels = Render(nodes, false);
  const std::vector<uint32_t> levels = Render(nodes, true);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 320; ++x) {
      const size_t p = static_cast<size_t>(y * 320 + x);
      ASSERT_EQ(texels[p], y < 240 ? Texel(5, 7) : kUntouched) << x << "," << y;
      ASSERT_EQ(levels[p], y < 240 ? 200u * 0x010101u : kUntouched) << x << "," << y;
    }
  }
}

TEST_F(RenderGridTest, StepsAndWrapsAlongARow) {
  struct Case {
    const char* what;
    Fixed16 (*u)(int i);        // U of node column i (every row alike); V is 0
    uint32_t (*column)(int x);  // texture column expected at pixel x
  };
  const Case cases[] = {
      {"8 texels per node: one texel per pixel", [](int i) { return i * 8 * 65536; },
       [](int x) { return uint32_t(x & 255); }},
      // A difference of -1 steps by -1 (arithmetic shift): only pixel 0 keeps integer part 1.
      {"-1 per node rounds toward minus infinity", [](int i) { return 65536 - i; },
       [](int x) { return uint32_t(x == 0 ? 1 : 0); }},
      {"integer part 300 reads column 44", [](int) { return 300 * 65536; },
       [](int) { return 44u; }},
      {"negative coordinates wrap", [](int) { return -65536; }, [](int) { return 255u; }},
  };
  for (const Case& c : cases) {
    std::vector<GridNode> nodes(kGridNodes);
    for (int k = 0; k < kGridNodes; ++k)
      nodes[static_cast<size_t>(k)] = {c.u(k % kGridColumns), 0, 0};
    const std::vector<uint32_t> target = Render(nodes, false);
    for (int y : {0, 5, 239}) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(target[static_cast<size_t>(y * 320 + x)], Texel(c.column(x), 0))
            << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(RenderGridTest, InterpolatesBilinearlyInsideABlock) {
  // Only node (1, 1) differs: U and V are 64 texels there and Level 192. Inside block (0, 0)
  // the bilinear value at pixel (c, r) is 64 * c/8 * r/8 = c * r, reached through the
  // per-row change of the row step.
  std::vector<GridNode> nodes(kGridNodes, GridNode{0, 0, 0});
  nodes[kGridColumns + 1] = {64 << 16, 64 << 16, 192 << 16};
  const std::vector<uint32_t> texels = Render(nodes, false);
  const std::vector<uint32_t> levels = Render(nodes, true);
  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t c = 0; c < 8; ++c) {
      EXPECT_EQ(texels[r * 320 + c], Texel(c * r, c * r)) << c << "," << r;
      EXPECT_EQ(levels[r * 320 + c], (c * r * 3) * 0x010101u) << c << "," << r;
    }
  }
  // Block (1, 0) walks from 64 back to 0 along its left column.
  EXPECT_EQ(texels[4 * 320 + 8], Texel(32, 32));
}

TEST_F(RenderGridTest, WideScreenKeepsTheAreaAtTheTopLeft) {
  std::vector<GridNode> nodes(kGridNodes);
  for (int k = 0; k < kGridNodes; ++k) {
    nodes[static_cast<size_t>(k)] = {(k % kGridColumns) * 8 << 16, (k / kGridColumns) * 8 << 16, 0};
  }
  const std::vector<uint32_t> target = Render(nodes, false, 640);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t expected =
          (x < 320 && y < 240) ? Texel(uint32_t(x & 255), uint32_t(y)) : kUntouched;
      ASSERT_EQ(target[static_cast<size_t>(y * 640 + x)], expected) << x << "," << y;
    }
  }
}

// ---- Generators ----

struct GeneratorCase {
  const char* what;
  void (*map)(float, float, float, const Vector3*, GridNode*);
  float a, b, c;
  Vector3 direction;
  // Expected node; raw fields, or integer parts where `integerParts` is set.
  bool integerParts;
  GridNode expected;
};

TEST(GridGeneratorsTest, MapEveryNodeOfTheGrid) {
  const float quarter = static_cast<float>(std::numbers::pi / 2);
  const GeneratorCase cases[] = {
      // k = 650 / 0.8 = 812.5, X = 487.5: column 97; 500000 / 487.5 is clamped to 255.
      {"planes (0.6, 0.8, 0)", MapPlanes, 0, 0, 0, {0.6f, 0.8f, 0.0f}, true, {97, 0, 255}},
      {"planes unnormalised", MapPlanes, 0, 0, 0, {3.0f, 4.0f, 0.0f}, true, {97, 0, 255}},
      // Turned by b = pi/2, (x, y, z) becomes (-z, y, -x): Z = -487.5, row -97.5 -> -98.
      {"planes turned", MapPlanes, 0, quarter, 0, {0.6f, 0.8f, 0.0f}, true, {0, -98, 255}},
      {"planes below", MapPlanes, 0, 0, 0, {0.0f, -0.8f, 0.6f}, true, {0, 97, 255}},
      // k z = 650 / 0.03 = 21666.7: row 4333; level 500000 / 21666.7 = 23.
      {"planes far", MapPlanes, 0, 0, 0, {0.0f, 0.03f, 1.0f}, true, {0, 4333, 23}},
      {"planes straight up", MapPlanes, 0, 0, 0, {0.0f, 1.0f, 0.0f}, false, {0, 0, 0}},
      {"planes straight down", MapPlanes, 0, 0, 0, {0.0f, -2.0f, 0.0f}, false, {0, 0, 0}},
      {"planes horizon", MapPlanes, 0, 0, 0, {1.0f, 0.0f, 0.0f}, false, {0, 0, 0}},
      // Far side of the sphere: t = (282.8 + 128) / 2, P = (0, 45.25, 45.25);
      // (acos(0.7071) + 1) * 128 = 228.5; level 45.25 / 64 * 900 is clamped.
      {"sphere hit", MapSphere, 0, 0, 0, {0.0f, 1.0f, 1.0f}, true, {228, 0, 255}},
      {"sphere miss", MapSphere, 0, 0, 0, {1.0f, 0.0f, 0.0f}, false, {0, 0, 0}},
      {"sphere miss upward", MapSphere, 0, 0, 0, {0.0f, 1.0f, 0.0f}, false, {0, 0, 0}},
      // t = 93.70, P = (-128, 221.70): |atan2(-128, 221.7)| * 256 / pi = 42.67; n = 255.
      // Level 255 * 255 * 126 = 8,193,150: integer part 125.
      {"tunnel (0, 1, 0)", MapTunnel, 0, 0, 0, {0.0f, 1.0f, 0.0f}, true, {0, 42, 125}},
  };
  for (const GeneratorCase& c : cases) {
    const std::vector<Vector3> directions(kGridNodes, c.direction);
    std::vector<GridNode> nodes(kGridNodes, GridNode{-1, -1, -1});
    c.map(c.a, c.b, c.c, directions.data(), nodes.data());
    for (int k = 0; k < kGridNodes; ++k) {
      GridNode n = nodes[static_cast<size_t>(k)];
      if (c.integerParts) n = {n.U >> 16, n.V >> 16, n.Level >> 16};
      ASSERT_EQ(n.U, c.expected.U) << c.what << " node " << k;
      ASSERT_EQ(n.V, c.expected.V) << c.what << " node " << k;
      ASSERT_EQ(n.Level, c.expected.Level) << c.what << " node " << k;
    }
  }
}

TEST(GridGeneratorsTest, EachNodeMapsItsOwnDirection) {
  std::vector<Vector3> directions(kGridNodes, Vector3{0.0f, 1.0f, 1.0f});
  directions[0] = {1.0f, 0.0f, 0.0f};               // misses the sphere
  directions[kGridNodes - 1] = {0.0f, 1.0f, 1.0f};  // hits it
  std::vector<GridNode> nodes(kGridNodes);
  MapSphere(0, 0, 0, directions.data(), nodes.data());
  EXPECT_EQ(nodes[0].Level, 0);
  EXPECT_EQ(nodes[kGridNodes - 1].Level, 255 << 16);
}

}  // namespace
}  // namespace ket
