#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/screen.h"
#include "library/raster/raster.h"
#include "raster_fixture.h"

namespace ket {
namespace {

using raster_test::EdgeTablesEmpty;
using raster_test::GuardedTarget;
using raster_test::UseScreen;

struct SortCase {
  std::string name;
  std::vector<float> keys;
  std::vector<int32_t> order;
  int32_t lo, hi;
  std::vector<float> sortedKeys;
  std::vector<int32_t> sortedOrder;
};

void LoadDepthTables(const std::vector<float>& keys, const std::vector<int32_t>& order) {
  RasterScene = RasterSceneState{};
  std::copy(keys.begin(), keys.end(), RasterScene.DepthKeys.begin());
  std::copy(order.begin(), order.end(), RasterScene.DepthOrder.begin());
}

TEST(SortByDepth, SortsTheRangeAndMovesTheItemNumbersAlong) {
  const std::vector<SortCase> cases = {
      {"three keys", {3, 1, 2}, {0, 1, 2}, 0, 2, {1, 2, 3}, {1, 2, 0}},
      {"lo = hi",
       {6, 5, 4, 3, 2, 1, 0},
       {0, 1, 2, 3, 4, 5, 6},
       5,
       5,
       {6, 5, 4, 3, 2, 1, 0},
       {0, 1, 2, 3, 4, 5, 6}},
      {"lo > hi",
       {6, 5, 4, 3, 2, 1, 0},
       {0, 1, 2, 3, 4, 5, 6},
       5,
       4,
       {6, 5, 4, 3, 2, 1, 0},
       {0, 1, 2, 3, 4, 5, 6}},
      {"inner range only",
       {9, 3, 1, 2, 0},
       {0, 1, 2, 3, 4},
       1,
       3,
       {9, 1, 2, 3, 0},
       {0, 2, 3, 1, 4}},
      {"negative and equal keys",
       {0.5f, -2, 0.5f, -7, 1e9f},
       {0, 1, 2, 3, 4},
       0,
       4,
       {-7, -2, 0.5f, 0.5f, 1e9f},
       {3, 1, 2, 0, 4}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadDepthTables(c.keys, c.order);
    SortByDepth(c.lo, c.hi);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(RasterScene.DepthKeys[i], c.sortedKeys[i]) << "entry " << i;
      EXPECT_EQ(RasterScene.DepthOrder[i], c.sortedOrder[i]) << "entry " << i;
    }
  }
}

// The whole table, with few distinct keys (many equal ones) and with all distinct keys:
// ascending, and each item number still paired with its own key.
TEST(SortByDepth, SortsAFullTableOfRandomKeys) {
  std::mt19937 random(7);
  for (const int distinct : {10, 1 << 20}) {
    SCOPED_TRACE(distinct);
    std::vector<float> keys(kDepthSortEntries);
    std::vector<int32_t> order(kDepthSortEntries);
    for (size_t i = 0; i < keys.size(); ++i) {
      keys[i] = static_cast<float>(static_cast<int>(random() % static_cast<unsigned>(distinct)));
      order[i] = static_cast<int32_t>(i);
    }
    LoadDepthTables(keys, order);
    SortByDepth(0, static_cast<int32_t>(kDepthSortEntries) - 1);
    EXPECT_TRUE(std::is_sorted(RasterScene.DepthKeys.begin(), RasterScene.DepthKeys.end()));
    std::vector<bool> seen(kDepthSortEntries);
    for (size_t i = 0; i < kDepthSortEntries; ++i) {
      const auto item = static_cast<size_t>(RasterScene.DepthOrder[i]);
      ASSERT_LT(item, kDepthSortEntries);
      EXPECT_FALSE(seen[item]);
      seen[item] = true;
      EXPECT_EQ(RasterScene.DepthKeys[i], keys[item]);
    }
  }
}

struct SpringStep {
  float force, spin, velocity;
};

// The spring advances on every call, even with no arrows to draw, and nothing is drawn.
TEST(DrawArrowBurst, AdvancesTheSpinSpringWithoutArrows) {
  struct SpringCase {
    int32_t width;
    float steer;
    std::vector<SpringStep> steps;
  };
  const std::vector<SpringCase> cases = {
      // 320 / 7 = 45: force -4.5, spin -4.5, velocity 0.87 * -4.5; then
      // force -0.1 * (45 - 4.5) = -4.05, velocity -3.915 - 4.05 = -7.965.
      {320, 0.0f, {{-4.5f, -4.5f, -3.915f}, {-4.05f, -12.465f, -6.92955f}}},
      // 640 / 7 = 91, and cos(pi) turns the rest position around.
      {640, static_cast<float>(std::numbers::pi), {{9.1f, 9.1f, 7.917f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    GuardedTarget target(c.width, c.width * 3 / 4, 0);
    UseScreen(c.width, c.width * 3 / 4, target.Pixels());
    RasterScene = RasterSceneState{};
    RasterScene.SteerAngle = c.steer;
    for (const SpringStep& step : c.steps) {
      DrawArrowBurst(c.width / 2, c.width * 3 / 8, 1000, 256, target.Pixels());
      EXPECT_FLOAT_EQ(RasterScene.SpinForce, step.force);
      EXPECT_FLOAT_EQ(RasterScene.Spin, step.spin);
      EXPECT_FLOAT_EQ(RasterScene.SpinVelocity, step.velocity);
    }
    const auto pixels = target.Copy();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }));
  }
}

struct Box {
  int32_t left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
};

Box DrawnBox(const GuardedTarget& target, uint32_t background) {
  Box box;
  for (int32_t y = 0; y < target.Height(); ++y) {
    for (int32_t x = 0; x < target.Width(); ++x) {
      if (target.At(x, y) == background) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// One arrow at rest pointing straight down from (160, 60) at width 320: half-widths 2 and
// 5, head 10, R = 22, length trunc((sin 22 + 1.1) * 22) = 24. The spin is a hair above 0,
// so every offset lands a hair short and is cut toward zero: the shaft ends at row 83,
// spans columns 158..161 (drawn from 159), the head spans 155..164 with its tip at row 92,
// a one-column row that the fillers starting at LeftX + 1 leave out. The white core
// (column 160) saturates over the grey body (0x7F).
TEST(DrawArrowBurst, DrawsAGreyArrowWithAWhiteCore) {
  GuardedTarget target(320, 240, 0);
  UseScreen(320, 240, target.Pixels());
  RasterScene = RasterSceneState{};
  RasterScene.SteerAngle = static_cast<float>(std::numbers::pi / 2);  // rest near 0
  RasterScene.ArrowCount = 1;
  DrawArrowBurst(160, 60, 0, 256, target.Pixels());
  const Box box = DrawnBox(target, 0);
  EXPECT_EQ(box.top, 60);
  EXPECT_EQ(box.bottom, 91);
  EXPECT_EQ(box.left, 156);
  EXPECT_EQ(box.right, 164);
  EXPECT_EQ(target.At(160, 70), 0xFFFFFFu);  // core over body
  EXPECT_EQ(target.At(159, 70), 0x7F7F7Fu);  // body only
  EXPECT_EQ(target.At(161, 70), 0x7F7F7Fu);
  EXPECT_EQ(target.At(162, 70), 0u);
  EXPECT_EQ(target.At(163, 84), 0x7F7F7Fu);  // head, outside the core's head
  EXPECT_TRUE(EdgeTablesEmpty());
  EXPECT_TRUE(target.GuardsIntact());
}

// A picture whose every texel holds its texel row number (256 texels a row).
std::vector<uint32_t> RowNumberPicture() {
  std::vector<uint32_t> picture(320 * 240);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i >> 8) & 255u;
  return picture;
}

TEST(DrawPictureStrip, CoversTheTurnedAndScaledRectangle) {
  auto picture = RowNumberPicture();
  struct StripCase {
    int32_t width;
    float scale;  // chosen so both sizes give the same half-extents 128 x 10
  };
  for (const StripCase& c : {StripCase{320, 0.5f}, StripCase{640, 0.25f}}) {
    SCOPED_TRACE(c.width);
    GuardedTarget target(c.width, c.width * 3 / 4, 0);
    UseScreen(c.width, c.width * 3 / 4, target.Pixels());
    Screen.PictureTable[1] = picture.data();
    DrawPictureStrip(40, 21, 160, 120, 0.0f, c.scale, 1, 255, target.Pixels());
    const Box box = DrawnBox(target, 0);
    EXPECT_EQ(box.left, 33);  // cx - 128, drawn from LeftX + 1
    EXPECT_EQ(box.right, 288);
    EXPECT_EQ(box.top, 110);
    EXPECT_EQ(box.bottom, 130);
    EXPECT_TRUE(EdgeTablesEmpty());
  }
}

// Unscaled at width 320 the strip's 21 texel rows 40..60 span rows 100..140, two screen
// rows per texel row, added in full at k = 255 and a quarter at k = 64; turned by a
// half turn it shows them upside down.
TEST(DrawPictureStrip, ShowsTheChosenTexelRows) {
  auto picture = RowNumberPicture();
  struct Probe {
    int32_t x, y;
    uint32_t value;
  };
  struct StripCase {
    float angle;
    int32_t k;
    std::vector<Probe> probes;
  };
  const std::vector<StripCase> cases = {
      {0.0f, 255, {{100, 100, 40}, {20, 120, 50}, {300, 120, 50}, {250, 140, 60}}},
      {0.0f, 64, {{100, 100, 10}, {20, 120, 12}, {250, 140, 15}}},
      {static_cast<float>(std::numbers::pi), 255, {{100, 104, 58}, {250, 136, 42}}},
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " k " + std::to_string(c.k));
    GuardedTarget target(320, 240, 0);
    UseScreen(320, 240, target.Pixels());
    Screen.PictureTable[3] = picture.data();
    DrawPictureStrip(40, 21, 160, 120, c.angle, 1.0f, 3, c.k, target.Pixels());
    for (const Probe& p : c.probes) {
      EXPECT_EQ(target.At(p.x, p.y), p.value) << "pixel " << p.x << "," << p.y;
    }
    EXPECT_EQ(target.At(100, 99), 0u);
    EXPECT_EQ(target.At(100, 141), 0u);
  }
}

TEST(DrawPictureStrip, DrawsNothingWithoutAPicture) {
  auto picture = RowNumberPicture();
  for (const int32_t slot : {-1, 0, 31, 32, 1 << 30}) {
    SCOPED_TRACE(slot);
    GuardedTarget target(320, 240, 0);
    UseScreen(320, 240, target.Pixels());
    Screen.PictureTable[1] = picture.data();
    DrawPictureStrip(0, 100, 160, 120, 0.3f, 1.0f, slot, 255, target.Pixels());
    EXPECT_EQ(DrawnBox(target, 0).right, -(1 << 30));
  }
}

TEST(StartCue, StampsTheSongPositionAndFullLevel) {
  ResetSharedState();
  RasterScene = RasterSceneState{};
  Show.MusicOrder = 3;
  Show.MusicRow = 17;
  EXPECT_EQ(StartCueA(), 401);
  EXPECT_EQ(RasterScene.CueLevelA, 255);
  EXPECT_EQ(RasterScene.CueStartA, 401);
  EXPECT_EQ(RasterScene.CueLevelB, 0);
  Show.MusicOrder = 12;
  Show.MusicRow = 0;
  EXPECT_EQ(StartCueB(), 1536);
  EXPECT_EQ(RasterScene.CueLevelB, 255);
  EXPECT_EQ(RasterScene.CueStartB, 1536);
  EXPECT_EQ(RasterScene.CueStartA, 401);
}

}  // namespace
}  // namespace ket
