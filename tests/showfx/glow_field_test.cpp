#include "showfx/glow_field.h"

#include <gtest/gtest.h>

#include "golden.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "common/arith.h"
#include "common/bands.h"
#include "common/pixel.h"
#include "showfx/glow_kernels.h"
#include "showfx/tables.h"

namespace ket {
namespace {

constexpr int32_t kX = 1 << 20;

// A 256x256 table whose entry (row, column) is the row: the pixel then shows the level.
std::vector<uint8_t> LevelTable() {
  std::vector<uint8_t> table(kLookupTableBytes);
  for (std::size_t n = 0; n < table.size(); ++n) table[n] = static_cast<uint8_t>(n >> 8);
  return table;
}

// A 256x256 table whose entry (row, column) is the column: the pixel shows the colour.
std::vector<uint8_t> IdentityTable() {
  std::vector<uint8_t> table(kLookupTableBytes);
  for (std::size_t n = 0; n < table.size(); ++n) table[n] = static_cast<uint8_t>(n);
  return table;
}

std::vector<uint8_t> ShadeTableBlock() {
  std::vector<uint8_t> table(kLookupTableBytes);
  BuildShadeTable(table.data());
  return table;
}

class GlowFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(field.Setup()); }
  std::vector<int32_t> GridCopy() const { return {field.Grid, field.Grid + kGlowElements}; }
  GlowField field;
};

// --- Palette -------------------------------------------------------------------------------

TEST_F(GlowFieldTest, PaletteAtTimeZeroAndFullIntensity) {
  struct Colour {
    int entry, red, green, blue;
  };
  const Colour colours[] = {{0, 0, 0, 0},         {1, 0, 0, 1},         {2, 0, 0, 3},
                            {4, 1, 1, 7},         {32, 23, 23, 63},     {64, 63, 51, 127},
                            {128, 191, 153, 255}, {200, 255, 255, 255}, {255, 255, 255, 255}};
  field.Update(0, 255);
  for (const Colour& c : colours) {
    EXPECT_EQ(field.Palette[c.entry], static_cast<uint32_t>(c.red << 16 | c.green << 8 | c.blue))
        << "entry " << c.entry;
  }
}

TEST_F(GlowFieldTest, PaletteFollowsTimeAndIntensity) {
  // At time 0 the wave term is small; these times make a wrong constant or term order show.
  struct Case {
    int32_t time, intensity;
    int entry;
    uint32_t colour;
  };
  const Case cases[] = {
      {37, 200, 3, 0x000004},   {37, 200, 33, 0x120F33},  {37, 200, 77, 0x403B78},
      {37, 200, 150, 0xBEBEEA}, {37, 200, 254, 0xFFFFFF}, {599, 64, 3, 0x000001},
      {599, 64, 33, 0x060610},  {599, 64, 77, 0x141326},  {599, 64, 150, 0x3D374B},
      {599, 64, 254, 0x9BB77F}, {-5, 130, 33, 0x0C0C21},  {-5, 130, 150, 0x7B7098},
  };
  for (const Case& c : cases) {
    field.Update(c.time, c.intensity);
    EXPECT_EQ(field.Palette[c.entry], c.colour)
        << "time " << c.time << " intensity " << c.intensity << " entry " << c.entry;
  }
}

// A field keeps the sines of the last time it saw: going back and forth between times and
// intensities, its palette stays that of a fresh field.
TEST_F(GlowFieldTest, PaletteOfEachUpdateIsThatOfAFreshField) {
  const std::pair<int32_t, int32_t> steps[] = {{37, 200}, {37, 90}, {38, 90}, {37, 200},
                                               {0, 255},  {0, 0},   {0, 255}, {-5, 130}};
  for (const auto& [time, intensity] : steps) {
    field.Update(time, intensity);
    GlowField fresh;
    ASSERT_TRUE(fresh.Setup());
    fresh.Update(time, intensity);
    EXPECT_EQ(std::vector<uint32_t>(field.Palette, field.Palette + kGlowPaletteSize),
              std::vector<uint32_t>(fresh.Palette, fresh.Palette + kGlowPaletteSize))
        << "time " << time << " intensity " << intensity;
  }
}

TEST_F(GlowFieldTest, IntensityZeroGivesBlackPaletteAndNoSource) {
  field.Update(0, 255);  // colours and heat from an earlier frame
  field.Update(12, 0);
  for (int i = 0; i < kGlowPaletteSize; ++i) ASSERT_EQ(field.Palette[i], 0u) << "entry " << i;
  GlowField fresh;
  ASSERT_TRUE(fresh.Setup());
  fresh.Update(12, 0);
  EXPECT_EQ(std::vector<int32_t>(fresh.Grid, fresh.Grid + kGlowElements),
            std::vector<int32_t>(kGlowElements, 0));
}

// The field takes intensities in 0..255 only: anything outside is clamped at the entry, so
// a huge value neither runs for a billion sources nor colours the palette past full.
TEST(GlowUpdate, IntensityIsClampedToItsRange) {
  const std::pair<int32_t, int32_t> frames[] = {
      {57, 256},    {57, 300},        {57, 100000},         {-40, -1},
      {-40, -1000}, {12, 2147483647}, {12, -2147483647 - 1}};
  for (const auto& [time, intensity] : frames) {
    GlowField clamped, expected;
    ASSERT_TRUE(clamped.Setup());
    ASSERT_TRUE(expected.Setup());
    clamped.Update(time, intensity);
    expected.Update(time, intensity < 0 ? 0 : 255);
    ASSERT_EQ(std::vector<uint32_t>(clamped.Palette, clamped.Palette + kGlowPaletteSize),
              std::vector<uint32_t>(expected.Palette, expected.Palette + kGlowPaletteSize))
        << "time " << time << " intensity " << intensity;
    ASSERT_EQ(std::vector<int32_t>(clamped.Grid, clamped.Grid + kGlowElements),
              std::vector<int32_t>(expected.Grid, expected.Grid + kGlowElements))
        << "time " << time << " intensity " << intensity;
  }
}

// --- Sources -------------------------------------------------------------------------------

TEST(GlowSources, CountFollowsTimeAndIntensity) {
  struct Case {
    int32_t time, intensity, count;
  };
  const Case cases[] = {
      {0, 255, 19},
      {0, 0, 0},
      {0, 1, 1},
      {0, 2, 1},
      {1, 255, 16},
      {57, 255, 271},
      {123, 200, 204},
      {599, 64, 55},
      {-40, 255, 501},
      {1000, 255, 10},
      {2147483647, 255, 148},
      {-2147483647 - 1, 255, 1},
      {0, -7, 0},  // a negative count means no sources
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlowSourceCount(c.time, c.intensity), c.count)
        << "time " << c.time << " intensity " << c.intensity;
  }
}

TEST(GlowSources, PathElementsAndValues) {
  struct Case {
    int32_t time, k, element, value;
  };
  const Case cases[] = {
      {0, 0, 1917, 8118784},  // channel 0 of cell 639: row 15, column 24; 31,714 << 8
      {0, 1, 2084, 9917952},  // 2084 = 3 * 694 + 2: lands in channel 2
      {0, 18, 3529, 1740032},          {1, 0, 2084, 8118784},     {57, 3, 1333, 6135040},
      {123, 100, 1387, 16033024},      {599, 508, 713, 14112512}, {-40, 7, 2115, 830720},
      {2147483647, 509, 256, 2527232},  // time + k and time + 128 + 10k wrap
  };
  for (const Case& c : cases) {
    const GlowSource source = GlowSourceAt(c.time, c.k);
    EXPECT_EQ(source.Element, c.element) << "time " << c.time << " k " << c.k;
    EXPECT_EQ(source.Value, c.value) << "time " << c.time << " k " << c.k;
  }
  EXPECT_EQ(1917 / 3, 41 * 15 + 24);
}

TEST(GlowSources, EveryElementStaysInsideTheLiveGrid) {
  std::mt19937 random(99);
  std::vector<int32_t> times{0, 1, -1, 2147483647, -2147483647 - 1, 1 << 30};
  for (int n = 0; n < 300; ++n) times.push_back(static_cast<int32_t>(random()));
  for (const int32_t time : times) {
    for (int32_t k = 0; k < 510; ++k) {
      const GlowSource source = GlowSourceAt(time, k);
      ASSERT_GE(source.Element, 123) << "time " << time << " k " << k;
      ASSERT_LE(source.Element, 3597) << "time " << time << " k " << k;
      ASSERT_GE(source.Value, 128000) << "time " << time << " k " << k;
      ASSERT_LE(source.Value, 16512000) << "time " << time << " k " << k;
    }
  }
}

TEST(GlowUpdate, WritesTheCountedSourcesInOrderThenDiffusesEachChannel) {
  // One field through a run of frames, as the show drives it: times repeat (several frames
  // fall within a tenth of a second) with the count rising and falling, then move on, and
  // come back; each frame is held to the sources worked out afresh.
  const std::pair<int32_t, int32_t> frames[] = {{0, 1},    {0, 255},   {0, 100}, {0, 255},
                                                {57, 255}, {57, 255},  {58, 3},  {-40, 255},
                                                {0, 255},  {6000, 255}};
  GlowField updated, expected;
  ASSERT_TRUE(updated.Setup());
  ASSERT_TRUE(expected.Setup());
  for (int32_t n = 0; n < kGlowElements; ++n) {
    // Earlier heat, so sources overwrite rather than fill zeros.
    updated.Grid[n] = expected.Grid[n] = (n * 40503) & 0xFFFFFF;
  }
  for (const auto& [time, intensity] : frames) {
    updated.Update(time, intensity);
    const int32_t count = GlowSourceCount(time, intensity);
    for (int32_t k = 0; k < count; ++k) {
      const GlowSource source = GlowSourceAt(time, k);
      expected.Grid[source.Element] = source.Value;
    }
    for (int32_t channel = 0; channel < 3; ++channel) expected.Diffuse(channel);
    ASSERT_EQ(std::vector<int32_t>(updated.Grid, updated.Grid + kGlowElements),
              std::vector<int32_t>(expected.Grid, expected.Grid + kGlowElements))
        << "time " << time << " intensity " << intensity;
  }
}

TEST_F(GlowFieldTest, IntensityOneWritesExactlyTheFirstSource) {
  GlowField expected;
  ASSERT_TRUE(expected.Setup());
  expected.Grid[1917] = 8118784;
  for (int32_t channel = 0; channel < 3; ++channel) expected.Diffuse(channel);
  field.Update(0, 1);
  EXPECT_EQ(GridCopy(), std::vector<int32_t>(expected.Grid, expected.Grid + kGlowElements));
}

// --- Diffusion -----------------------------------------------------------------------------

struct DiffuseCase {
  const char* what;
  int32_t channel;
  std::vector<std::pair<int32_t, int32_t>> seed;      // element, value
  std::vector<std::pair<int32_t, int32_t>> expected;  // cell, value in the channel
};

TEST_F(GlowFieldTest, DiffusionNeighbourRules) {
  const DiffuseCase cases[] = {
      {"cell 0 from itself and element 320; cells after it use new values (in place)",
       0,
       {{0, kX}},
       {{0, 1 << 18}, {1, 1 << 16}, {2, 1 << 14}, {42, 1 << 14}, {43, 1 << 13}, {44, 3072}}},
      {"channel 0's cell 0 adds channel 2 of cell 106", 0, {{320, kX}}, {{0, 1 << 18}}},
      {"cell 0 is not recomputed from its neighbours",
       0,
       {{3, kX}, {123, kX}},
       {{0, 0}, {1, 0}, {41, 1 << 16}, {42, 1 << 14}}},
      {"top row: left, right and below, divided by 4",
       0,
       {{60 * 3, kX}},
       {{19, 1 << 18}, {20, 1 << 16}, {59, 1 << 18}, {60, 1 << 17}, {61, 49152}}},
      {"a row's column 40 and the next row's column 0 are neighbours",
       1,
       {{205 * 3 + 1, kX}},
       {{164, 1 << 18}, {204, 1 << 18}, {205, 1 << 17}, {206, 49152}, {245, 1 << 16}}},
      {"cell 1230 feeds cells 1189 and 1229 and is never written",
       2,
       {{1230 * 3 + 2, kX}},
       {{1189, 1 << 18}, {1190, 1 << 16}, {1191, 1 << 14}, {1229, 1 << 18}, {1230, kX}}},
  };
  for (const DiffuseCase& c : cases) {
    std::memset(field.Grid, 0, kGlowElements * sizeof(int32_t));
    for (const auto& [element, value] : c.seed) field.Grid[element] = value;
    field.Diffuse(c.channel);
    for (const auto& [cell, value] : c.expected) {
      EXPECT_EQ(field.Grid[cell * 3 + c.channel], value) << c.what << ": cell " << cell;
    }
  }
  // The fixed offset reads channel 2 of cell 106, which channel 0's pass leaves alone.
  std::memset(field.Grid, 0, kGlowElements * sizeof(int32_t));
  field.Grid[320] = kX;
  field.Diffuse(0);
  EXPECT_EQ(field.Grid[320], kX);
}

TEST_F(GlowFieldTest, DiffusionWritesOnlyItsChannelInRows0To29) {
  std::mt19937 random(5);
  for (int32_t channel = 0; channel < 3; ++channel) {
    for (int32_t n = 0; n < kGlowElements; ++n) field.Grid[n] = random() & 0xFFFFFF;
    const std::vector<int32_t> before = GridCopy();
    field.Diffuse(channel);
    int changed = 0;
    for (int32_t n = 0; n < kGlowElements; ++n) {
      const bool writable = n % 3 == channel && n / 3 < 1230;
      if (!writable) {
        ASSERT_EQ(field.Grid[n], before[n]) << "channel " << channel << " element " << n;
      }
      changed += field.Grid[n] != before[n];
    }
    EXPECT_GT(changed, 1000) << "channel " << channel;
  }
}

TEST_F(GlowFieldTest, DiffusionIgnoresChannelsOutsideTheGrid) {
  for (int32_t n = 0; n < kGlowElements; ++n) field.Grid[n] = n * 4099;
  const std::vector<int32_t> before = GridCopy();
  for (const int32_t channel : {-1, 3, 1000, -2147483647 - 1}) field.Diffuse(channel);
  EXPECT_EQ(GridCopy(), before);
}

// --- Render --------------------------------------------------------------------------------

// Fills the target with a marker whose fourth byte is set: Render never writes that byte.
constexpr uint32_t kUntouched = 0xFF123456u;

struct RenderTarget {
  RenderTarget(int32_t width, int32_t rows)
      : Width(width), Pixels(std::size_t(width) * rows, kUntouched) {}
  uint32_t At(int32_t x, int32_t y) const { return Pixels[std::size_t(y) * Width + x]; }
  int32_t Width;
  std::vector<uint32_t> Pixels;
};

TEST_F(GlowFieldTest, AZeroGridRendersBlackOverExactlyTheArea) {
  struct Case {
    int32_t width, areaWidth, areaHeight;
  };
  const Case cases[] = {{320, 320, 240}, {640, 640, 480}, {700, 640, 480}, {1024, 640, 480}};
  const auto shade = ShadeTableBlock();
  std::vector<uint8_t> texture(kLookupTableBytes);
  for (std::size_t n = 0; n < texture.size(); ++n) texture[n] = static_cast<uint8_t>(n * 31 + 7);
  field.Update(3, 255);  // a bright palette
  std::memset(field.Grid, 0, kGlowElements * sizeof(int32_t));
  field.Shade = shade.data();
  field.Texture = texture.data();
  for (const Case& c : cases) {
    RenderTarget target(c.width, c.areaHeight + 3);
    field.Width = c.width;
    field.Render(target.Pixels.data());
    for (int32_t y = 0; y < c.areaHeight + 3; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        const bool inside = x < c.areaWidth && y < c.areaHeight;
        ASSERT_EQ(target.At(x, y), inside ? 0u : kUntouched)
            << "width " << c.width << " x " << x << " y " << y;
      }
    }
  }
}

// What one pixel shows under each probe: the texture column, the texture row, or the level.
enum class Probe { kColumn, kRow, kLevel };

TEST_F(GlowFieldTest, RenderInterpolatesEachBlockFromItsFourCorners) {
  std::mt19937 random(11);
  for (int32_t n = 0; n < kGlowElements; ++n) field.Grid[n] = random() & 0xFFFFFF;
  // Palette entry t is grey t, so an identity table passes the texel through.
  for (uint32_t t = 0; t < 256; ++t) field.Palette[t] = t * 0x010101u;
  std::vector<uint8_t> columnTexture(kLookupTableBytes), rowTexture(kLookupTableBytes);
  for (std::size_t n = 0; n < kLookupTableBytes; ++n) {
    columnTexture[n] = static_cast<uint8_t>(n);
    rowTexture[n] = static_cast<uint8_t>(n >> 8);
  }
  const auto identity = IdentityTable();
  const auto level = LevelTable();

  for (const int32_t width : {320, 640}) {
    const int32_t shift = width == 320 ? 3 : 4, block = 1 << shift;
    for (const Probe probe : {Probe::kColumn, Probe::kRow, Probe::kLevel}) {
      const int32_t channel = static_cast<int32_t>(probe);
      field.Texture = probe == Probe::kRow ? rowTexture.data() : columnTexture.data();
      field.Shade = probe == Probe::kLevel ? level.data() : identity.data();
      field.Width = width;
      RenderTarget target(width, 30 * block);
      field.Render(target.Pixels.data());
      for (int32_t y = 0; y < 30 * block; ++y) {
        for (int32_t x = 0; x < 40 * block; ++x) {
          // Closed form of the incremental walk: TL + j*DY + i*(DX + j*DDX), modulo 2^32.
          const int32_t r = y >> shift, c = x >> shift, i = x & (block - 1), j = y & (block - 1);
          const int32_t* tl = field.Grid + (41 * r + c) * 3 + channel;
          const int64_t dy = (tl[123] - tl[0]) >> shift, dx = (tl[3] - tl[0]) >> shift;
          const int64_t ddx = (((tl[126] - tl[123]) >> shift) - dx) >> shift;
          const int64_t value = tl[0] + j * dy + i * (dx + j * ddx);
          const uint32_t byte = (static_cast<uint32_t>(value) >> 16) & 255u;
          ASSERT_EQ(target.At(x, y), byte * 0x010101u)
              << "width " << width << " channel " << channel << " x " << x << " y " << y;
        }
      }
    }
  }
}

TEST(GlowBlocks, SimdKernelsMatchThePlainLoopOnRandomBlocks) {
  const auto kernels = AvailableGlowBlockKernels();
  ASSERT_STREQ(kernels[0].Name, "reference");
  EXPECT_STREQ(ChosenGlowBlockKernel().Name, kernels.back().Name);
#if defined(__wasm_simd128__)
  // The browser build draws with its WebAssembly SIMD kernel, which the trials below check.
  EXPECT_STREQ(ChosenGlowBlockKernel().Name, "simd128");
#endif
  std::mt19937 random(31);
  std::vector<uint8_t> texture(kLookupTableBytes);
  std::vector<uint32_t> shaded(256 * 256);
  for (auto& t : texture) t = static_cast<uint8_t>(random());
  for (auto& colour : shaded) colour = static_cast<uint32_t>(random());
  // Any 32-bit corners, so lanes wrap past 2^31 and below zero, and corners close to each
  // other, which keep neighbouring pixels on nearby texels as in the show. The target is
  // wider than the block, so a write past a row's end or a wrong pitch shows.
  const auto anyValue = [&] { return static_cast<int32_t>(random()); };
  const auto nearValue = [&](int32_t from) {
    return WrapAdd(from, static_cast<int32_t>(random() % 0x400000) - 0x200000);
  };
  for (int trial = 0; trial < 1000; ++trial) {
    const bool wide = trial % 2 == 0;
    const int32_t shift = trial % 4 < 2 ? 3 : 4;
    const int32_t size = 1 << shift;
    const std::size_t pitch = static_cast<std::size_t>(size) + 5;
    GlowBlockWalk::Fields corner[4];
    for (int k = 0; k < kGlowChannels; ++k) {
      corner[0][k] = anyValue();
      for (int n = 1; n < 4; ++n) corner[n][k] = wide ? anyValue() : nearValue(corner[0][k]);
    }
    const GlowBlockWalk walk(corner[0], corner[1], corner[2], corner[3], ShiftDivide{shift});
    std::vector<uint32_t> expected(pitch * static_cast<std::size_t>(size + 1), kUntouched), actual;
    kernels[0].Run(expected.data(), pitch, size, walk, texture.data(), shaded.data());
    // The plain loop itself against the formula, at the block's last pixel.
    GlowBlockWalk last = walk;
    for (int32_t j = 1; j < size; ++j) last.NextRow();
    int32_t v[kGlowChannels];
    for (int k = 0; k < kGlowChannels; ++k)
      v[k] = WrapAdd(last.Left[k], WrapMul(size - 1, last.StepX[k]));
    const uint32_t level = static_cast<uint32_t>(v[2]) >> 16 & 255u;
    ASSERT_EQ(
        expected[static_cast<std::size_t>(size - 1) * pitch + static_cast<std::size_t>(size - 1)],
        shaded[level * 256 + texture[WrappedTexelIndex(v[0], v[1])]]);
    for (const GlowBlockKernel& kernel : kernels) {
      actual.assign(expected.size(), kUntouched);
      kernel.Run(actual.data(), pitch, size, walk, texture.data(), shaded.data());
      ASSERT_EQ(actual, expected) << kernel.Name << " trial " << trial;
    }
  }
}

TEST(GlowShading, SimdKernelMatchesThePlainLoopOnRandomTables) {
  const auto kernels = AvailableGlowShadingKernels();
  ASSERT_STREQ(kernels[0].Name, "reference");
  EXPECT_STREQ(ChosenGlowShadingKernel().Name, kernels.back().Name);
  std::mt19937 random(17);
  std::vector<uint8_t> shade(kLookupTableBytes);
  std::vector<uint32_t> palette(256);
  std::vector<uint32_t> full(256 * 256);
  // The whole table, ranges inside it, ranges that wrap past level 255 and an empty one.
  const GlowLevels ranges[] = {kAllGlowLevels, {0, 1},     {17, 40}, {255, 1},
                               {250, 12},      {128, 256}, {3, 0},   {200, 56}};
  for (int trial = 0; trial < 20; ++trial) {
    for (auto& b : shade) b = static_cast<uint8_t>(random());
    // The fourth byte is set in some trials: shading ignores it, as ShadeColour does.
    const uint32_t fourth = trial % 2 ? 0xFF000000u : 0;
    for (auto& colour : palette) colour = (static_cast<uint32_t>(random()) & 0xFFFFFFu) | fourth;
    kernels[0].Run(palette.data(), shade.data(), full.data(), kAllGlowLevels);
    EXPECT_EQ(full[255 * 256 + 7], ShadeColour(palette[7], 255, shade.data()));
    EXPECT_EQ(full[0 * 256 + 200], ShadeColour(palette[200], 0, shade.data()));
    for (const GlowLevels levels : ranges) {
      // The range's rows as in the whole table, every other row untouched.
      std::vector<uint32_t> expected(256 * 256, kUntouched);
      for (int32_t k = 0; k < levels.Count; ++k) {
        const std::size_t row = static_cast<std::size_t>((levels.First + k) & 255) * 256;
        std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(row), 256,
                    expected.begin() + static_cast<std::ptrdiff_t>(row));
      }
      for (const GlowShadingKernel& kernel : kernels) {
        std::vector<uint32_t> actual(256 * 256, kUntouched);
        kernel.Run(palette.data(), shade.data(), actual.data(), levels);
        ASSERT_EQ(actual, expected) << kernel.Name << " trial " << trial << " levels "
                                    << levels.First << " + " << levels.Count;
      }
    }
  }
}

// Draws block rows [firstRow, endRow) of the grid with 2^shift pixels a side, once from the
// whole table and once from the ranged one, and expects the same pixels.
void ExpectRangedBlocksEqual(const std::vector<int32_t>& grid, int32_t firstRow, int32_t endRow,
                             int32_t shift, const std::vector<uint8_t>& texture,
                             const std::vector<uint32_t>& full,
                             const std::vector<uint32_t>& ranged) {
  const int32_t size = 1 << shift;
  const std::size_t pitch = static_cast<std::size_t>(size) * (kGlowColumns - 1);
  std::vector<uint32_t> expected(pitch * static_cast<std::size_t>(size)), actual(expected.size());
  const auto corner = [](const int32_t* e) { return GlowBlockWalk::Fields{e[0], e[1], e[2]}; };
  for (int32_t r = firstRow; r < endRow; ++r) {
    for (int32_t c = 0; c < kGlowColumns - 1; ++c) {
      const int32_t* tl = grid.data() + (r * kGlowColumns + c) * kGlowChannels;
      const int32_t* bl = tl + kGlowColumns * kGlowChannels;
      const GlowBlockWalk walk(corner(tl), corner(tl + 3), corner(bl), corner(bl + 3),
                               ShiftDivide{shift});
      const std::size_t at = static_cast<std::size_t>(c * size);
      AvailableGlowBlockKernels()[0].Run(expected.data() + at, pitch, size, walk, texture.data(),
                                         full.data());
      AvailableGlowBlockKernels()[0].Run(actual.data() + at, pitch, size, walk, texture.data(),
                                         ranged.data());
    }
    ASSERT_EQ(actual, expected) << "block row " << r << " size " << size;
  }
}

// The table shaded only over levels, every other row poisoned.
std::vector<uint32_t> RangedTable(const std::vector<uint32_t>& full, GlowLevels levels,
                                  uint32_t poison) {
  std::vector<uint32_t> ranged(full.size(), poison);
  for (int32_t k = 0; k < levels.Count; ++k) {
    const std::size_t row = static_cast<std::size_t>((levels.First + k) & 255) * 256;
    std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(row), 256,
                ranged.begin() + static_cast<std::ptrdiff_t>(row));
  }
  return ranged;
}

// Every level the walk gives a pixel of the rows lies in GlowLevelsOfRows' range: the blocks
// drawn from a table shaded only over that range, every other row poisoned, equal those drawn
// from the whole table. The grids put the walk's dips below the corners (down to -1 and past
// a level's start) and its rises at their worst: tiny values, values a few units either side
// of a level's edge, fields whose corners cross from one level to the next, any 32-bit
// values, and the show's own field as it evolves.
TEST(GlowLevels, TheRangeHoldsEveryLevelTheBlocksDraw) {
  std::mt19937 random(23);
  std::vector<uint8_t> texture(kLookupTableBytes);
  for (auto& t : texture) t = static_cast<uint8_t>(random());
  std::vector<uint32_t> full(256 * 256), ranged;
  for (std::size_t n = 0; n < full.size(); ++n)
    full[n] = static_cast<uint32_t>(n) * 2654435761u >> 8;
  constexpr uint32_t kPoison = 0xFF000000u;  // no colour of the whole table has a fourth byte
  GlowField field;
  ASSERT_TRUE(field.Setup());
  std::vector<int32_t> grid(kGlowElements);
  const auto around = [&](int32_t centre, int32_t spread) {
    return WrapAdd(centre, static_cast<int32_t>(random() % (2 * spread + 1)) - spread);
  };
  int narrow = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int kind = trial % 5;
    const int32_t edge = static_cast<int32_t>(random() % 256) << 16;  // a level's first value
    for (int32_t& value : grid) {
      switch (kind) {
        case 0:
          value = static_cast<int32_t>(random() % 40);
          break;
        case 1:
          value = around(edge, 300);
          break;
        case 2:
          value = around(edge, 0x30000);
          break;
        case 3:
          value = static_cast<int32_t>(random());
          break;
        default:
          break;
      }
    }
    if (kind == 4) {
      field.Update(trial * 7, 255);
      std::copy_n(field.Grid, kGlowElements, grid.begin());
    }
    const int32_t firstRow = static_cast<int32_t>(random() % kGlowBlockRows);
    const int32_t endRow =
        firstRow + 1 + static_cast<int32_t>(random() % (kGlowBlockRows - firstRow));
    const GlowLevels levels = GlowLevelsOfRows(grid.data(), firstRow, endRow);
    ASSERT_GE(levels.Count, 1);
    ASSERT_LE(levels.Count, 256);
    ASSERT_GE(levels.First, 0);
    ASSERT_LE(levels.First, 255);
    // Corners within a few hundred units of one level's edge need at most the two levels
    // either side of it: a range no narrower than the whole table would not be worth having.
    if (kind == 1) {
      EXPECT_LE(levels.Count, 2) << "trial " << trial;
      ++narrow;
    }
    ranged = RangedTable(full, levels, kPoison);
    for (const int32_t shift : {3, 4}) {
      const int32_t size = 1 << shift;
      const std::size_t pitch = static_cast<std::size_t>(size) * (kGlowColumns - 1);
      std::vector<uint32_t> expected(pitch * static_cast<std::size_t>(size)),
          actual(expected.size());
      for (int32_t r = firstRow; r < endRow; ++r) {
        for (int32_t c = 0; c < kGlowColumns - 1; ++c) {
          const int32_t* tl = grid.data() + (r * kGlowColumns + c) * kGlowChannels;
          const int32_t* bl = tl + kGlowColumns * kGlowChannels;
          const auto corner = [](const int32_t* e) {
            return GlowBlockWalk::Fields{e[0], e[1], e[2]};
          };
          const GlowBlockWalk walk(corner(tl), corner(tl + 3), corner(bl), corner(bl + 3),
                                   ShiftDivide{shift});
          const std::size_t at = static_cast<std::size_t>(c * size);
          AvailableGlowBlockKernels()[0].Run(expected.data() + at, pitch, size, walk,
                                             texture.data(), full.data());
          AvailableGlowBlockKernels()[0].Run(actual.data() + at, pitch, size, walk, texture.data(),
                                             ranged.data());
        }
        ASSERT_EQ(actual, expected)
            << "trial " << trial << " kind " << kind << " block row " << r << " size " << size
            << " levels " << levels.First << " + " << levels.Count;
      }
    }
  }
  EXPECT_GT(narrow, 0);
  // The deepest dips a search over small corners found: 238 below the lowest corner for
  // 16x16 blocks with corners (v + 2, v + 2, v + 1, v), 54 for 8x8 ones; the lowest corner
  // a little above a level's first value, so only a margin as wide as the dip keeps the
  // level below in the range.
  struct Dip {
    int32_t shift, above;
  };
  for (const Dip dip : {Dip{4, 230}, Dip{3, 50}}) {
    const int32_t v = (77 << 16) + dip.above;
    std::fill(grid.begin(), grid.end(), v);
    int32_t* tl = grid.data() + (6 * kGlowColumns + 9) * kGlowChannels + 2;
    tl[0] = tl[3] = v + 2;
    tl[kGlowColumns * kGlowChannels] = v + 1;
    const GlowLevels levels = GlowLevelsOfRows(grid.data(), 6, 7);
    EXPECT_EQ(levels.First, 76) << "shift " << dip.shift;
    ranged = RangedTable(full, levels, kPoison);
    ASSERT_NO_FATAL_FAILURE(ExpectRangedBlocksEqual(grid, 6, 7, dip.shift, texture, full, ranged));
    // The block really dips into level 76.
    const GlowBlockWalk walk({0, 0, v + 2}, {0, 0, v + 2}, {0, 0, v + 1}, {0, 0, v},
                             ShiftDivide{dip.shift});
    std::vector<uint32_t> block(256);
    const std::vector<uint8_t> flat(kLookupTableBytes, 0);
    AvailableGlowBlockKernels()[0].Run(block.data(), 16, 1 << dip.shift, walk, flat.data(),
                                       full.data());
    EXPECT_NE(std::find(block.begin(), block.end(), full[76 * 256]), block.end())
        << "shift " << dip.shift;
  }
  // Rows past the grid are clipped, and no rows give no levels.
  EXPECT_EQ(GlowLevelsOfRows(grid.data(), 5, 5).Count, 0);
  EXPECT_EQ(GlowLevelsOfRows(grid.data(), kGlowBlockRows, kGlowBlockRows + 3).Count, 0);
}

TEST_F(GlowFieldTest, InterpolationMayDipBelowZeroAndWrapsToRow255) {
  // Block (0, 0) in channel 2: TL = TR = 5, BL = BR = 0, so DY = -1 and V is 5 - j on pixel
  // row j: -1 on the seventh row and -2 on the eighth, whose integer byte is 255.
  std::memset(field.Grid, 0, kGlowElements * sizeof(int32_t));
  field.Grid[0 * 3 + 2] = 5;
  field.Grid[1 * 3 + 2] = 5;
  for (uint32_t t = 0; t < 256; ++t) field.Palette[t] = 0x804020u;
  const auto shade = ShadeTableBlock();
  const std::vector<uint8_t> texture(kLookupTableBytes, 0);
  field.Shade = shade.data();
  field.Texture = texture.data();
  field.Width = 320;
  RenderTarget target(320, 240);
  field.Render(target.Pixels.data());
  const uint32_t row255 = static_cast<uint32_t>(shade[255 * 256 + 0x80]) << 16 |
                          static_cast<uint32_t>(shade[255 * 256 + 0x40]) << 8 |
                          shade[255 * 256 + 0x20];
  ASSERT_NE(row255, 0u);
  for (int32_t j = 0; j < 8; ++j) {
    for (int32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(target.At(i, j), j >= 6 ? row255 : 0u) << "pixel " << i << ", " << j;
    }
  }
}

TEST_F(GlowFieldTest, RenderDrawsNothingWhenTheAreaDoesNotFitOrPartsAreMissing) {
  const auto shade = ShadeTableBlock();
  const std::vector<uint8_t> texture(kLookupTableBytes, 9);
  field.Update(0, 255);
  field.Shade = shade.data();
  field.Texture = texture.data();
  for (const int32_t width : {0, -320, 319, 400, 639}) {
    RenderTarget target(1, 1);  // any write at all would land outside this one pixel
    field.Width = width;
    field.Render(target.Pixels.data());
    EXPECT_EQ(target.Pixels[0], kUntouched) << "width " << width;
  }
  field.Width = 320;
  field.Render(nullptr);
  field.Texture = nullptr;
  RenderTarget target(320, 240);
  field.Render(target.Pixels.data());
  EXPECT_EQ(target.Pixels[0], kUntouched);
}

// Render's two parts, the rows split as a frame shared between cores splits them: one band
// per block row run through RunBands (two threads where there are two cores, each through
// its own table), uneven bands drawn through alternate tables, and ranges reaching past the
// rows, which are clipped. Each gives Render's pixels exactly, and touches nothing outside
// the area. The field is the benchmark's: a minute of updates at full intensity over the
// real shade table, then one more update (a new palette) per width, which every table must
// pick up.
TEST_F(GlowFieldTest, RowsRenderedInBandsAreRendersPixels) {
  const auto shade = ShadeTableBlock();
  std::vector<uint8_t> texture(kLookupTableBytes);
  for (std::size_t n = 0; n < texture.size(); ++n) texture[n] = static_cast<uint8_t>(n * 29 + 5);
  field.Shade = shade.data();
  field.Texture = texture.data();
  for (int32_t time = 0; time < 60; ++time) field.Update(time, 255);
  const std::vector<std::vector<int32_t>> splits = {
      {0, 7, 8, 29, 30}, {-5, 2, 28, 99}, {0, 15, 15, 30}};
  int32_t time = 60;
  for (const int32_t width : {320, 640, 700}) {
    SCOPED_TRACE(width);
    field.Update(time++, 200);
    field.Width = width;
    const int32_t rows = width == 320 ? 243 : 483;
    // The pixels from a field that has never shaded a table before.
    GlowField fresh;
    ASSERT_TRUE(fresh.Setup());
    std::copy_n(field.Grid, kGlowElements, fresh.Grid);
    std::copy_n(field.Palette, kGlowPaletteSize, fresh.Palette);
    fresh.Shade = field.Shade;
    fresh.Texture = field.Texture;
    fresh.Width = width;
    RenderTarget whole(width, rows);
    fresh.Render(whole.Pixels.data());

    RenderTarget banded(width, rows);
    field.PrepareRender();
    RunBands(kGlowBlockRows,
             [&](int32_t r) { field.RenderRows(banded.Pixels.data(), r, r + 1, BandWorker()); });
    EXPECT_TRUE(banded.Pixels == whole.Pixels);

    for (const auto& split : splits) {
      RenderTarget parts(width, rows);
      field.PrepareRender();
      for (std::size_t n = 0; n + 1 < split.size(); ++n) {
        field.RenderRows(parts.Pixels.data(), split[n], split[n + 1],
                         static_cast<int32_t>(n % kGlowShadingTables));
      }
      EXPECT_TRUE(parts.Pixels == whole.Pixels) << "split from " << split.front();
    }
  }
}

// --- Setup ---------------------------------------------------------------------------------

int allocationsLeft = 0;
void* FailAfter(std::size_t bytes) {
  if (allocationsLeft-- <= 0) return nullptr;
  void* block = std::malloc(bytes);
  std::memset(block, 0xAB, bytes);  // so that a missing clear would show
  return block;
}

TEST(GlowSetup, ReportsAFailedAllocationAndStaysInert) {
  for (const int succeeding : {0, 1, 2, 3}) {
    allocationsLeft = succeeding;
    GlowField field;
    EXPECT_FALSE(field.Setup(FailAfter)) << succeeding << " allocations succeeding";
    EXPECT_EQ(field.Grid, nullptr);
    EXPECT_EQ(field.Palette, nullptr);
    // The caller may carry on regardless: nothing is touched.
    field.Update(0, 255);
    field.Diffuse(0);
    const auto shade = ShadeTableBlock();
    field.Shade = shade.data();
    field.Texture = shade.data();
    field.Width = 320;
    RenderTarget target(320, 240);
    field.Render(target.Pixels.data());
    EXPECT_EQ(target.Pixels[0], kUntouched);
  }
}

TEST(GlowSetup, ClearsEveryElementAndCanRunAgain) {
  allocationsLeft = 8;  // two Setups of four blocks each
  GlowField field;
  ASSERT_TRUE(field.Setup(FailAfter));
  EXPECT_EQ(std::vector<int32_t>(field.Grid, field.Grid + kGlowElements),
            std::vector<int32_t>(kGlowElements, 0));
  field.Update(0, 255);
  ASSERT_TRUE(field.Setup(FailAfter));  // the first blocks go back to the heap (ASan checks)
  EXPECT_EQ(std::vector<int32_t>(field.Grid, field.Grid + kGlowElements),
            std::vector<int32_t>(kGlowElements, 0));
}

TEST(GlowSetup, FieldsInTheirDeclaredOrder) {
  GlowField field;
  const auto* grid = reinterpret_cast<const char*>(&field.Grid);
  EXPECT_LT(grid, reinterpret_cast<const char*>(&field.Palette));
  EXPECT_LT(reinterpret_cast<const char*>(&field.Palette),
            reinterpret_cast<const char*>(&field.Shade));
  EXPECT_LT(reinterpret_cast<const char*>(&field.Shade),
            reinterpret_cast<const char*>(&field.Texture));
  EXPECT_LT(reinterpret_cast<const char*>(&field.Texture),
            reinterpret_cast<const char*>(&field.Width));
  EXPECT_TRUE(std::has_virtual_destructor_v<GlowField>);
}

// --- Whole frames --------------------------------------------------------------------------

TEST(GlowUpdate, ExtremeArgumentsStayInsideTheGrid) {
  // Sanitizer builds turn any stray access into a failure; here it must simply finish.
  GlowField field;
  ASSERT_TRUE(field.Setup());
  // Times at both ends of the range; intensities below 0 and far above 255.
  const std::pair<int32_t, int32_t> frames[] = {{2147483647, 255}, {-2147483647 - 1, 255},
                                                {0, -1000},        {5, -300},
                                                {9, 100000},       {2147483647, 70000}};
  for (const auto& [time, intensity] : frames) field.Update(time, intensity);
  // Heat in every channel at the top of the 16.16 range still renders inside the area.
  for (int32_t n = 0; n < kGlowElements; ++n) field.Grid[n] = n % 2 ? 0x7FFFFFFF : -2147483647 - 1;
  field.Diffuse(1);
  const auto shade = ShadeTableBlock();
  field.Shade = shade.data();
  field.Texture = shade.data();
  field.Width = 640;
  RenderTarget target(640, 480);
  field.Render(target.Pixels.data());
  EXPECT_EQ(std::count(target.Pixels.begin(), target.Pixels.end(), kUntouched), 0);
}

// Forty frames of the show's kinds: a decaying pulse with 200 every fourth frame, ten frames
// at 255 with a map mixed into channel 0 after each Update, then intensity falling with the
// row. The hashes change whenever a rendered byte does; if a change is intended, put the
// printed values into kGolden below and let the review see the diff.
TEST(GlowGolden, FrameHashesAt320And640) {
  constexpr uint64_t kGolden320 = 0x707acf445f60356bull;
  constexpr uint64_t kGolden640 = 0x2bbad034b97bb970ull;

  std::vector<uint8_t> texture(kLookupTableBytes);
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint32_t u = 0; u < 256; ++u) {
      texture[v * 256 + u] = static_cast<uint8_t>(u * 7 + v * 13 + (u * v >> 5));
    }
  }
  std::vector<uint8_t> map(1200);
  for (uint32_t k = 0; k < map.size(); ++k) map[k] = static_cast<uint8_t>(k * 37 + (k >> 3));
  const auto shade = ShadeTableBlock();

  GlowField field;
  ASSERT_TRUE(field.Setup());
  field.Shade = shade.data();
  field.Texture = texture.data();
  int32_t intensity = 0;
  for (int32_t frame = 0; frame < 40; ++frame) {
    if (frame < 10) {
      intensity = RealToInt32(intensity * Single(0.9));
      intensity = frame % 4 == 0 ? 200 : std::max(intensity, 64);
    } else if (frame < 20) {
      intensity = 255;
    } else {
      intensity = std::clamp((128 - (frame - 20) * 5) * 2, 0, 255);
    }
    field.Update(frame * 3, intensity);
    if (frame >= 10 && frame < 20) {
      for (uint32_t k = 0; k < map.size(); ++k) {
        const uint32_t old = static_cast<uint32_t>(field.Grid[3 * k]);
        field.Grid[3 * k] = static_cast<int32_t>(((uint32_t{map[k]} << 16) + 15 * old) >> 4);
      }
    }
  }

  const std::pair<int32_t, uint64_t> frames[] = {{320, kGolden320}, {640, kGolden640}};
  for (const auto& [width, golden] : frames) {
    field.Width = width;
    std::vector<uint32_t> pixels(std::size_t(width) * (width * 3 / 4));
    field.Render(pixels.data());
    const uint64_t hash = golden::Fnv1aPixels(pixels.data(), pixels.size());
    EXPECT_EQ(hash, golden) << "frame at width " << width << " hashes to 0x" << std::hex << hash
                            << "; if the new picture is intended, set kGolden" << std::dec << width
                            << " in " << __FILE__ << " to that value";
  }
}

}  // namespace
}  // namespace ket
