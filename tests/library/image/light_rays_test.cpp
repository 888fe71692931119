#include "library/image/light_rays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "common/arith.h"
#include "library/image/flat_smoothing.h"

namespace ket {
namespace {

constexpr size_t kMaskBytes = 64000;

// A LightRays over a zeroed buffer of width x height (+ `slack` bytes that no write may
// touch), prepared and at rest.
struct RaysFixture {
  RaysFixture(int32_t width, int32_t height, size_t slack = 0)
      : mask(kMaskBytes, 0), bytes(static_cast<size_t>(width) * static_cast<size_t>(height)) {
    rays.Pixels = static_cast<uint8_t*>(std::calloc(bytes + slack, 1));
    rays.BufferWidth = width;
    rays.BufferHeight = height;
    rays.Mask = mask.data();
    rays.Prepare();
  }
  uint8_t At(int32_t x, int32_t y) const { return rays.Pixels[y * rays.BufferWidth + x]; }
  // Chooses Phase so the spring holds the centre's row at middle + offsetY, with the column
  // wherever that Phase puts it; returns the column the centre will have.
  int32_t HoldCentre(int32_t offsetY) {
    const int32_t w3 = rays.BufferWidth / 3;
    const int32_t h3 = rays.BufferHeight / 3;
    // Half a pixel past the offset: the pull is then a small push away from zero, which the
    // truncation of the next offset ignores.
    const double past = offsetY + (offsetY < 0 ? -0.5 : 0.5);
    const double phase = std::asin(-past / h3);
    rays.Phase = static_cast<float>(phase);
    rays.OffsetX = -RealToInt32(std::cos(static_cast<double>(rays.Phase)) * w3);
    rays.OffsetY = offsetY;
    rays.VelocityX = rays.VelocityY = 0.0f;
    return rays.BufferWidth / 2 + rays.OffsetX;
  }
  LightRays rays;
  std::vector<uint8_t> mask;
  size_t bytes;
};

TEST(LightRaysTest, PrepareBuildsDirectionTablesAndPalette) {
  LightRays rays;
  rays.Prepare();
  struct Entry {
    const std::array<int32_t, 256>& table;
    int index;
    int32_t expected;
  };
  const Entry entries[] = {
      {rays.SinTable, 0, 0},   {rays.SinTable, 1, 6},      {rays.SinTable, 63, 255},
      {rays.CosTable, 0, 256}, {rays.CosTable, 127, -255}, {rays.CosTable, 254, 255},
      {rays.SinTable, 127, 0}, {rays.CosTable, 64, -3},
  };
  for (const Entry& e : entries) EXPECT_EQ(e.table[e.index], e.expected) << "entry " << e.index;
  // After 254 entries the tables start over.
  EXPECT_EQ(rays.SinTable[254], rays.SinTable[0]);
  EXPECT_EQ(rays.SinTable[255], rays.SinTable[1]);
  EXPECT_EQ(rays.CosTable[255], rays.CosTable[1]);

  const std::pair<int, uint32_t> colours[] = {
      {0, 0x000000},  {3, 0x020201},  {33, 0xF2F291}, {34, 0xFFFF9A},
      {43, 0xFFFFF6}, {44, 0xFFFFFF}, {63, 0xFFFFFF}, {64, 0xFFFFFF},
      {65, 0xF0F0F0}, {79, 0x101010}, {80, 0x000000},
  };
  for (const auto& [index, colour] : colours) {
    EXPECT_EQ(rays.RayPalette[index], colour) << "palette " << index;
  }
  for (int i = 81; i < 256; ++i) EXPECT_EQ(rays.RayPalette[i], 0u) << "palette " << i;
  EXPECT_EQ(rays.OffsetX, 10);
  EXPECT_EQ(rays.OffsetY, 10);
  EXPECT_EQ(rays.Phase, 1.0f);
  EXPECT_EQ(rays.VelocityX, 0.0f);
  EXPECT_EQ(rays.VelocityY, 0.0f);
}

TEST(LightRaysTest, RaysSpreadOverOnePeriodOfTheTables) {
  struct Case {
    int32_t ray, count, index;
  };
  const Case cases[] = {
      {0, 160, 0},     {1, 160, 1}, {2, 160, 3}, {3, 160, 4}, {4, 160, 6},
      {159, 160, 253}, {0, 320, 0}, {1, 320, 0}, {2, 320, 1}, {319, 320, 254},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightRays::DirectionIndex(c.ray, c.count), c.index) << c.ray << " of " << c.count;
  }
}

TEST(LightRaysTest, SpringMovesCentreThenSettlesAtRestPoint) {
  RaysFixture f(320, 240);
  f.rays.CastRays(0);
  // Pull (cos 1 * 106 + 10) * -0.1 = -6.73 moves offset 10 to trunc(3.27) = 3; likewise
  // (sin 1 * 80 + 10) * -0.1 = -7.73 takes the row offset to 2.
  EXPECT_EQ(f.rays.CentreX, 163);
  EXPECT_EQ(f.rays.CentreY, 122);
  EXPECT_NEAR(f.rays.VelocityX, -6.73 * 0.9, 0.01);

  int32_t lowestX = f.rays.CentreX;
  for (int frame = 0; frame < 300; ++frame) {
    f.rays.CastRays(frame & 1);
    lowestX = std::min(lowestX, f.rays.CentreX);
  }
  // Rest point: 160 - cos(1) * 106 = 102.7 and 120 - sin(1) * 80 = 52.7; the truncation of
  // each offset keeps the centre within a pixel of it.
  EXPECT_NEAR(f.rays.CentreX, 160 - std::cos(1.0) * 106, 1.0);
  EXPECT_NEAR(f.rays.CentreY, 120 - std::sin(1.0) * 80, 1.0);
  EXPECT_LT(lowestX, 100) << "an underdamped spring swings past its rest point";
}

TEST(LightRaysTest, OpaqueMaskLetsNoRayThroughSoTheBufferIsOnlySmoothed) {
  // Opaque everywhere, or only out to a little more than the reach around the centre: every
  // ray is still under the shape after n steps and is cut off without a write.
  for (const int32_t dense : {0, 1}) {
    for (const bool everywhere : {true, false}) {
      RaysFixture f(320, 240);
      const int32_t column = f.HoldCentre(-30);
      const int32_t reach = dense ? 40 : 20;
      for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
          const int32_t dx = x - column, dy = y - 90;
          f.mask[static_cast<size_t>(y * 320 + x)] =
              everywhere || dx * dx + dy * dy <= (reach + 3) * (reach + 3);
        }
      }
      std::mt19937 random(static_cast<unsigned>(dense * 2 + everywhere));
      for (size_t i = 0; i < f.bytes; ++i) f.rays.Pixels[i] = static_cast<uint8_t>(random());
      std::vector<uint8_t> expected(f.rays.Pixels, f.rays.Pixels + f.bytes);
      image_internal::SmoothFlat<1, 0>(expected.data(), 320, f.bytes);
      image_internal::SmoothFlat<1, 1>(expected.data(), 320, f.bytes);
      f.rays.CastRays(dense);
      ASSERT_EQ(f.rays.CentreX, column);
      ASSERT_EQ(f.rays.CentreY, 90);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), f.rays.Pixels))
          << "dense " << dense << " everywhere " << everywhere;
    }
  }
}

TEST(LightRaysTest, UnrenewedLightFadesByAtLeastOnePerFrameToZero) {
  RaysFixture f(64, 48);
  std::fill(f.mask.begin(), f.mask.end(), 0xFF);
  std::mt19937 random(7);
  for (size_t i = 0; i < f.bytes; ++i) f.rays.Pixels[i] = static_cast<uint8_t>(random());
  int previous = 255;
  int frames = 0;
  while (previous > 0) {
    f.rays.CastRays(frames & 1);
    const int largest = *std::max_element(f.rays.Pixels, f.rays.Pixels + f.bytes);
    ASSERT_LE(largest, previous - 1) << "frame " << frames;
    previous = largest;
    ++frames;
  }
  EXPECT_LE(frames, 255);
}

TEST(LightRaysTest, MaskOf320WideBufferEndsAtRow200ForTheFirstSteps) {
  // Reach n = 20 steps. From row 190 the rays going down leave the mask's 200 rows within
  // their first steps and stop there; from row 175 they are past step n before row 200
  // and light the rows below.
  struct Case {
    int32_t centreRow;
    bool lightsBelow;
  };
  for (const Case c : {Case{190, false}, Case{175, true}}) {
    RaysFixture f(320, 240);
    const int32_t column = f.HoldCentre(c.centreRow - 120);
    f.rays.CastRays(0);
    ASSERT_EQ(f.rays.CentreY, c.centreRow);
    ASSERT_EQ(f.rays.CentreX, column);
    int lit = 0;
    for (int32_t y = 215; y < 238; ++y) {
      for (int32_t x = column - 3; x <= column + 3; ++x) lit += f.At(x, y) > 0;
    }
    EXPECT_EQ(lit > 0, c.lightsBelow) << "centre row " << c.centreRow;
    EXPECT_GT(f.At(column, c.centreRow - 30), 0) << "the ray going up is lit";
  }
}

TEST(LightRaysTest, MaskOf640WideBufferIsReadAtHalfResolution) {
  RaysFixture f(640, 480);
  const int32_t column = f.HoldCentre(-120);  // row 120, which a pitch-640 mask never reaches
  // Opaque from 20 buffer pixels right of the centre: mask columns from (column + 20) / 2.
  const int32_t wall = column + 20;
  for (int32_t my = 0; my < 200; ++my) {
    for (int32_t mx = wall / 2; mx < 320; ++mx) f.mask[static_cast<size_t>(my * 320 + mx)] = 1;
  }
  f.rays.CastRays(0);
  ASSERT_EQ(f.rays.CentreY, 120);
  ASSERT_EQ(f.rays.CentreX, column);
  EXPECT_GT(f.At(column - 50, 120), 0) << "rays going left pass the clear part";
  EXPECT_GT(f.At(column + 10, 120), 0) << "rays going right are lit up to the wall";
  for (int32_t x = wall + 10; x < 640; ++x) {
    ASSERT_EQ(f.At(x, 120), 0) << "rays still under the wall after n steps are cut off";
  }
}

TEST(LightRaysTest, CentreOutsideBufferNeverWritesOutsideIt) {
  // 40 x 30 is smaller than the mask, so the mask range alone would not keep a write inside;
  // at 8 x 8 the reach is 0 and the first write has no mask test at all.
  constexpr size_t kSlack = 70000;
  struct Case {
    int32_t width, height, dense, offsetX, offsetY;
  };
  const Case cases[] = {
      {40, 30, 1, 500, 0}, {40, 30, 1, 0, 500}, {40, 30, 1, -500, 0}, {40, 30, 1, 0, -500},
      {8, 8, 0, 500, 0},   {8, 8, 0, 0, 500},   {8, 8, 0, -500, 0},   {8, 8, 0, 0, -500},
  };
  for (const Case& c : cases) {
    // Start the buffer inside a larger block, so a stray write lands in memory we can check.
    RaysFixture f(c.width, c.height, 2 * kSlack);
    uint8_t* block = f.rays.Pixels;
    f.rays.Pixels = block + kSlack;
    f.rays.OffsetX = c.offsetX;
    f.rays.OffsetY = c.offsetY;
    f.rays.CastRays(c.dense);
    const bool outside = f.rays.CentreX < 0 || f.rays.CentreX >= c.width || f.rays.CentreY < 0 ||
                         f.rays.CentreY >= c.height;
    ASSERT_TRUE(outside);
    const size_t total = f.bytes + 2 * kSlack;
    EXPECT_EQ(std::count(block, block + total, 0), static_cast<long>(total))
        << c.width << "x" << c.height << " offset " << c.offsetX << "," << c.offsetY;
    f.rays.Pixels = block;
  }
}

TEST(LightRaysTest, ExpandToColourLooksUpEveryPixel) {
  RaysFixture f(16, 4);
  for (size_t i = 0; i < f.bytes; ++i) f.rays.Pixels[i] = static_cast<uint8_t>(i * 5);
  std::vector<uint32_t> target(f.bytes + 1, 0xDEADBEEF);
  f.rays.ExpandToColour(target.data());
  for (size_t i = 0; i < f.bytes; ++i) {
    EXPECT_EQ(target[i], f.rays.RayPalette[f.rays.Pixels[i]]) << "pixel " << i;
  }
  EXPECT_EQ(target[f.bytes], 0xDEADBEEFu);
}

}  // namespace
}  // namespace ket
