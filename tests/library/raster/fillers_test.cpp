/*
 * Draws triangles with ten polygon fillers into a guarded off-screen target and checks which
 * pixels change, to what value, and what state is left behind. One table puts the fillers behind a
 * common call signature, so tests can loop over them or look one up by name, and read per-filler
 * facts from the table. Drawing relies on global screen, depth and edge-table state, so a test
 * builds a target, calls UseScreen to reset that state and point it at the target, makes any depth
 * changes, draws, then inspects the pixels. The edge tables must end up empty, since a later
 * triangle may be drawn without a reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "library/raster/raster.h"
#include "raster_fixture.h"

namespace ket {
namespace {

using raster_test::At;
using raster_test::EdgeTablesEmpty;
using raster_test::GuardedTarget;
using raster_test::UseScreen;

using DrawFn = std::function<void(PolyVertex, PolyVertex, PolyVertex, uint32_t* target,
                                  const uint32_t* texture, uint32_t colour, int32_t level)>;

// One row of the filler table. The flags choose which tests apply: untextured fillers are skipped
// where texture coordinates matter, and fillers without a depth test are skipped in the depth
// tests.
struct Filler {
  std::string name;
  // Either 0 or 1. With 1, a span whose LeftX is 10 and RightX is 20 draws columns 11 to 20, ten
  // pixels instead of eleven, and the texel computed for column 10 appears at column 11.
  int32_t firstShift;  // span starts at LeftX + firstShift
  bool textured;
  bool depthTested;
  // Takes the union of the fillers' arguments; each wrapper passes on only those its filler
  // accepts. Level is therefore a brightness, a scale or an alpha depending on the filler, and is
  // ignored by those without one.
  DrawFn draw;
};

// The table is built once on first use and lives until the program ends, so references into it
// stay valid. The wrappers for FillTexturedAddScaled, FillFlatBlend and FillFlatAdd also expect a
// return value of 0, so each draw made through them checks that as well.
const std::vector<Filler>& AllFillers() {
  static const std::vector<Filler> fillers = {
      {"FillTextured", 0, true, false,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t* t, uint32_t,
          int32_t) { FillTextured(a, b, c, d, t); }},
      {"FillTexturedDepth", 0, true, true,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t* t, uint32_t,
          int32_t) { FillTexturedDepth(a, b, c, d, t); }},
      {"FillTexturedDepthLit", 1, true, true,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t* t, uint32_t,
          int32_t k) { FillTexturedDepthLit(a, b, c, d, t, k); }},
      {"FillTexturedDepthHalf", 1, true, true,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t* t, uint32_t,
          int32_t) { FillTexturedDepthHalf(a, b, c, d, t); }},
      {"FillTexturedHalf", 1, true, false,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t* t, uint32_t,
          int32_t) { FillTexturedHalf(a, b, c, d, t); }},
      {"FillTexturedSub", 1, true, false,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t* t, uint32_t,
          int32_t) { FillTexturedSub(a, b, c, d, t); }},
      {"FillTexturedAdd", 1, true, false,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t* t, uint32_t,
          int32_t) { FillTexturedAdd(a, b, c, d, t); }},
      {"FillTexturedAddScaled", 1, true, false,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t* t, uint32_t,
          int32_t k) { EXPECT_EQ(FillTexturedAddScaled(a, b, c, d, t, k), 0); }},
      {"FillFlatBlend", 1, false, false,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t*, uint32_t colour,
          int32_t alpha) { EXPECT_EQ(FillFlatBlend(a, b, c, d, colour, alpha), 0); }},
      {"FillFlatAdd", 1, false, false,
       [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* d, const uint32_t*, uint32_t colour,
          int32_t k) { EXPECT_EQ(FillFlatAdd(a, b, c, d, colour, k), 0); }},
  };
  return fillers;
}

// A linear search by exact name. The name strings in the case tables must match those in
// AllFillers.
const Filler& Named(const std::string& name) {
  for (const Filler& f : AllFillers()) {
    if (f.name == name) return f;
  }
  // A misspelt name marks the test as failed but does not stop it. The first filler is returned
  // only so that the caller gets a valid reference.
  ADD_FAILURE() << "no filler " << name;
  return AllFillers().front();
}

// 65,536 texels are 256 rows of 256, the full range of the wrapped texel index. With one value
// throughout, the result of a draw does not depend on the texture coordinates.
std::vector<uint32_t> Uniform(uint32_t texel) {
  return std::vector<uint32_t>(65536, texel);
}

std::vector<uint32_t> RandomTexture(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> texture(65536);
  // The top byte is cleared so that an expected colour assembled from three 8-bit channels can be
  // compared with the whole pixel word.
  for (uint32_t& t : texture) t = random() & 0x00FFFFFFu;
  return texture;
}

// Over a mid-grey target, a grey texture or colour at these levels changes every pixel
// the member draws, whatever its rule.
constexpr uint32_t kGreyTarget = 0x808080;
// Worked per channel over 0x80 at level 128: a copy gives 0x40, the lit copy 0x20, the half mix
// 0x60, subtraction 0x40, plain addition 0xC0, the two scaled additions 0xA0 and the flat blend
// 0x5F. None equals 0x80, so comparing a pixel with the target colour is enough to tell whether it
// was drawn.
constexpr uint32_t kGreySource = 0x404040;
constexpr int32_t kVisibleLevel = 128;

// The triangles are flat: all three corners lie on one row, which must still be drawn as a single
// span from the smallest x to the largest.
struct SpanCase {
  std::array<PolyVertex, 3> triangle;
  int32_t row, left, right;  // the row's LeftX and RightX
};

// Each member draws exactly the columns from its first column to RightX of the covered
// row, nothing elsewhere, and leaves the tables empty.
TEST(Fillers, DrawFromTheirFirstColumnToRightX) {
  // The second case lists the corners in another order and expects the same span. The last two
  // touch column 0 and the bottom-right pixel of a 320x240 target, so being one column or row out
  // shows up as a wrong pixel or a damaged guard.
  const std::vector<SpanCase> cases = {
      {{At(10, 5), At(20, 5), At(15, 5)}, 5, 10, 20},
      {{At(15, 5), At(20, 5), At(10, 5)}, 5, 10, 20},
      {{At(0, 5), At(10, 5), At(5, 5)}, 5, 0, 10},
      {{At(300, 239), At(319, 239), At(310, 239)}, 239, 300, 319},
  };
  const auto texture = Uniform(kGreySource);
  for (const Filler& filler : AllFillers()) {
    for (const SpanCase& c : cases) {
      SCOPED_TRACE(filler.name + " span " + std::to_string(c.left) + ".." +
                   std::to_string(c.right));
      GuardedTarget target(320, 240, kGreyTarget);
      UseScreen(320, 240, target.Pixels());
      filler.draw(c.triangle[0], c.triangle[1], c.triangle[2], target.Pixels(), texture.data(),
                  kGreySource, kVisibleLevel);
      for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
          // RightX is inclusive for all fillers; only the left end moves with firstShift.
          const bool inside = y == c.row && x >= c.left + filler.firstShift && x <= c.right;
          // Comparing in both directions catches missing pixels as well as stray ones. ASSERT ends
          // the whole test at the first mismatch instead of reporting up to 76,800 pixels.
          ASSERT_EQ(target.At(x, y) != kGreyTarget, inside) << "pixel " << x << "," << y;
        }
      }
      EXPECT_TRUE(EdgeTablesEmpty());
      EXPECT_TRUE(target.GuardsIntact());
    }
  }
}

// The expected index is linear, v * 256 + u, and is not wrapped separately per row. For u0 = -3
// and v0 = 3 it is 765, the texel at column 253 of row 2.
struct AddressCase {
  std::string name;
  int32_t u0, v0;      // texel coordinates at LeftX
  int32_t firstTexel;  // index of the texel for column LeftX
};

// The members that put the texel itself over black: column LeftX + n shows the texel
// n - firstShift steps along, so the lagging members show at LeftX + 1 what was computed
// for LeftX. Columns past 255 run on into the next texel row; the index wraps at 65,536.
TEST(Fillers, AddressTexelsAlongTheSpanWithTheirLag) {
  // The level is the one at which the filler reproduces the texel unchanged over black: 256 for
  // the lit copy, since (t * 256) >> 8 is t, and 255 for the scaled addition, where full level
  // adds the whole texel.
  struct Copying {
    std::string name;
    int32_t level;
  };
  const std::vector<Copying> copying = {{"FillTextured", 0},
                                        {"FillTexturedDepth", 0},
                                        {"FillTexturedDepthLit", 256},
                                        {"FillTexturedAdd", 0},
                                        {"FillTexturedAddScaled", 255}};
  const std::vector<AddressCase> cases = {
      {"inside one texel row", 0, 3, 3 * 256},
      {"column past 255 runs into the next row", 250, 3, 3 * 256 + 250},
      {"index wraps at 65,536", 250, 255, 255 * 256 + 250},
      {"negative column borrows from the row above", -3, 3, 3 * 256 - 3},
  };
  std::vector<uint32_t> texture(65536);
  // Each texel holds its own index, so a drawn pixel tells directly which texel was read.
  for (uint32_t i = 0; i < texture.size(); ++i) texture[i] = i;
  for (const Copying& member : copying) {
    const Filler& filler = Named(member.name);
    for (const AddressCase& c : cases) {
      SCOPED_TRACE(member.name + ": " + c.name);
      GuardedTarget target(320, 240, 0);
      UseScreen(320, 240, target.Pixels());
      // Texture coordinates are 16.16 fixed point. The u values below are multiplied by 65536
      // instead of shifted because u0 can be negative, and shifting a negative value left is
      // undefined before C++20.
      const int32_t v = c.v0 << 16;
      // u grows by 10 texels over 10 columns, exactly one per column, and the middle corner lies
      // on the same line, so rounding cannot blur which texel belongs to which column.
      filler.draw(At(10, 5, 0, c.u0 * 65536, v), At(20, 5, 0, (c.u0 + 10) * 65536, v),
                  At(15, 5, 0, (c.u0 + 5) * 65536, v), target.Pixels(), texture.data(), 0,
                  member.level);
      for (int32_t x = 10 + filler.firstShift; x <= 20; ++x) {
        const int32_t step = x - 10 - filler.firstShift;
        // With u0 = 250, v0 = 3 and no lag, column 10 shows texel 1018 and column 16 shows 1024,
        // the first texel of row 4. With v0 = 255 the start is 65,530, so column 16 wraps to texel
        // 0. A lagging filler shows the same values one column later.
        EXPECT_EQ(target.At(x, 5), static_cast<uint32_t>(c.firstTexel + step) & 0xFFFFu)
            << "column " << x;
      }
    }
  }
}

// One filler applied once to one uniform target colour, with the resulting word written out by
// hand.
struct RuleCase {
  std::string filler;
  uint32_t target, source;  // source: the uniform texel, or the flat colour
  int32_t level;
  uint32_t expected;
};

// Each member's pixel rule, with its saturation and rounding cases, drawn through a real
// triangle over a uniform target.
TEST(Fillers, ApplyTheirPixelRules) {
  // Results are truncated, not rounded: 0xFF at level 128 gives 0x7F, and halving 0x01 with 0x00
  // gives 0. Sums stop at 0xFF and differences at 0 within their own channel, so 0x80F010 +
  // 0x902005 is 0xFFFF15 with no carry between channels. Flat colours with a non-zero top byte
  // check that it does not reach the result.
  const std::vector<RuleCase> cases = {
      {"FillTextured", 0x123456, 0xABCDEF, 0, 0xABCDEF},
      {"FillTexturedDepth", 0x123456, 0xABCDEF, 0, 0xABCDEF},
      {"FillTexturedDepthLit", 0x123456, 0xFF8001, 256, 0xFF8001},
      {"FillTexturedDepthLit", 0x123456, 0xFF8001, 128, 0x7F4000},
      {"FillTexturedDepthLit", 0x123456, 0xFFFFFF, 1, 0x000000},
      {"FillTexturedDepthLit", 0x123456, 0xFFFFFF, 0, 0x000000},
      {"FillTexturedDepthHalf", 0x01FF00, 0xFF0001, 0, 0x807F00},
      {"FillTexturedHalf", 0x01FF00, 0xFF0001, 0, 0x807F00},
      {"FillTexturedHalf", 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF},
      {"FillTexturedHalf", 0x000000, 0x010101, 0, 0x000000},
      {"FillTexturedSub", 0x102030, 0x201010, 0, 0x001020},
      {"FillTexturedSub", 0x808080, 0xFFFFFF, 0, 0x000000},
      {"FillTexturedSub", 0xFFFFFF, 0x000000, 0, 0xFFFFFF},
      {"FillTexturedAdd", 0x80F010, 0x902005, 0, 0xFFFF15},
      {"FillTexturedAdd", 0xFFFFFF, 0x010101, 0, 0xFFFFFF},
      {"FillTexturedAdd", 0x000000, 0x000000, 0, 0x000000},
      {"FillTexturedAddScaled", 0x000000, 0xFFFFFF, 255, 0xFFFFFF},
      {"FillTexturedAddScaled", 0x000000, 0xFFFFFF, 254, 0xFDFDFD},
      {"FillTexturedAddScaled", 0x010101, 0x808080, 128, 0x414141},
      {"FillTexturedAddScaled", 0xF0F0F0, 0xFFFFFF, 128, 0xFFFFFF},
      {"FillTexturedAddScaled", 0x123456, 0xFFFFFF, 0, 0x123456},
      {"FillFlatBlend", 0x000000, 0x00FFFFFF, 255, 0xFEFEFE},
      {"FillFlatBlend", 0xFFFFFF, 0x00FFFFFF, 128, 0xFEFEFE},
      {"FillFlatBlend", 0xFFFFFF, 0x00000000, 255, 0x000000},
      {"FillFlatBlend", 0x000000, 0xFF000000, 255, 0x000000},
      {"FillFlatBlend", 0x204060, 0x00FFFFFF, 0, 0x204060},
      {"FillFlatAdd", 0x000000, 0x00FFFFFF, 256, 0xFFFFFF},
      {"FillFlatAdd", 0x000000, 0x00FFFFFF, 255, 0xFEFEFE},
      {"FillFlatAdd", 0xC8C8C8, 0x00404040, 256, 0xFFFFFF},
      {"FillFlatAdd", 0x000000, 0xFF000000, 256, 0x000000},
      {"FillFlatAdd", 0x000000, 0x7F7F7F7F, 256, 0x7F7F7F},
      {"FillFlatAdd", 0x123456, 0x00FFFFFF, 0, 0x123456},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.filler + " level " + std::to_string(c.level) + " source " +
                 std::to_string(c.source));
    GuardedTarget target(320, 240, c.target);
    UseScreen(320, 240, target.Pixels());
    const auto texture = Uniform(c.source);
    // The source goes in both as texture and as flat colour, so one table serves both kinds of
    // filler. Each picks up the one it uses.
    Named(c.filler).draw(At(0, 5), At(10, 5), At(5, 5), target.Pixels(), texture.data(), c.source,
                         c.level);
    // Column 5 is well inside the span 0 to 10 with or without the one-column lag. The pixel above
    // it must keep the target colour.
    EXPECT_EQ(target.At(5, 5), c.expected);
    EXPECT_EQ(target.At(5, 4), c.target);
    EXPECT_TRUE(EdgeTablesEmpty());
  }
}

// The rules on random colours, checked one channel at a time against their plain
// definitions (the fillers work on two channels or four bytes at once).
TEST(Fillers, MatchThePerChannelDefinitionsOnRandomColours) {
  using ChannelRule = std::function<int(int d, int t, int level)>;
  // Levels where a filler departs from its formula are left out and covered by the fixed cases
  // instead. FillTexturedAddScaled at 255 adds white as 0xFF, where the formula gives (255 * 255)
  // >> 8 = 254. FillFlatBlend at 0 keeps the target, where the formula would turn 0x20 into 0x1F.
  struct Definition {
    std::string filler;
    std::vector<int32_t> levels;
    ChannelRule rule;  // t is the texel's channel, or the flat colour's
  };
  const std::vector<Definition> definitions = {
      {"FillTexturedDepthLit",
       {0, 1, 77, 128, 255, 256},
       [](int, int t, int k) { return (t * k) >> 8; }},
      {"FillTexturedDepthHalf", {0}, [](int d, int t, int) { return (t + d) >> 1; }},
      {"FillTexturedHalf", {0}, [](int d, int t, int) { return (t + d) >> 1; }},
      {"FillTexturedSub", {0}, [](int d, int t, int) { return std::max(d - t, 0); }},
      {"FillTexturedAdd", {0}, [](int d, int t, int) { return std::min(d + t, 255); }},
      {"FillTexturedAddScaled",
       {1, 77, 128, 254},
       [](int d, int t, int k) { return std::min(d + ((t * k) >> 8), 255); }},
      {"FillFlatBlend",
       {1, 77, 128, 254, 255},
       [](int d, int c, int a) { return (d * (255 - a) + c * a) >> 8; }},
      {"FillFlatAdd",
       {1, 77, 128, 255, 256},
       [](int d, int c, int k) { return std::min(d + ((c * k) >> 8), 255); }},
  };
  // Fixed seeds make a failure repeatable. The generator is shared by the whole loop, so adding a
  // filler or level changes the colours used by those after it.
  std::mt19937 random(21);
  const auto texture = RandomTexture(9);
  for (const Definition& definition : definitions) {
    const Filler& filler = Named(definition.filler);
    for (const int32_t level : definition.levels) {
      SCOPED_TRACE(definition.filler + " level " + std::to_string(level));
      GuardedTarget target(320, 240, 0);
      UseScreen(320, 240, target.Pixels());
      for (size_t i = 0; i < target.Size(); ++i) target.Pixels()[i] = random() & 0x00FFFFFFu;
      // The rules need the colour that was there before the draw, which the draw overwrites.
      const auto before = target.Copy();
      const uint32_t colour = random() & 0x00FFFFFFu;
      // One row, texel column = x - 0 at LeftX = 0: column x shows texel x - firstShift.
      filler.draw(At(0, 9, 0, 0, 0), At(300, 9, 0, 300 << 16, 0), At(150, 9, 0, 150 << 16, 0),
                  target.Pixels(), texture.data(), colour, level);
      for (int32_t x = filler.firstShift; x <= 300; ++x) {
        const uint32_t d = before[static_cast<size_t>(9 * 320 + x)];
        // The index runs to 300 and so passes into the second texel row, which matches the linear
        // addressing of the fillers.
        const uint32_t t =
            filler.textured ? texture[static_cast<size_t>(x - filler.firstShift)] : colour;
        uint32_t expected = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          // The rules must return 0 to 255, as they all do here; a larger value would spill into
          // the next channel of the expected word.
          const int channel = definition.rule(static_cast<int>((d >> shift) & 255u),
                                              static_cast<int>((t >> shift) & 255u), level);
          expected |= static_cast<uint32_t>(channel) << shift;
        }
        ASSERT_EQ(target.At(x, 9), expected) << "column " << x << " d " << d << " t " << t;
      }
    }
  }
}

// A triangle placed either wholly outside the target or around all of it, so the expected pixel
// count is zero or the full size.
struct PlacementCase {
  std::string name;
  std::array<PolyVertex, 3> triangle;
  bool coversAll;  // every pixel drawn (else none)
};

// Triangles off each side draw nothing and leave the tables empty; one far larger than
// the target covers all of it. Checked at both target sizes.
TEST(Fillers, ClipTrianglesAgainstEverySideOfTheTarget) {
  // The four outside triangles miss by a single pixel: they start at x = width or y = height, or
  // end at -1. An inclusive bound used by mistake would draw something. The huge one must fill
  // column 0 for the lagging fillers too, since their shift applies at the true left end, far
  // outside the target.
  for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 480}}) {
    const std::vector<PlacementCase> cases = {
        {"right", {At(width, 10), At(width + 90, 10), At(width + 40, 60)}, false},
        {"left", {At(-100, 10), At(-1, 10), At(-50, 60)}, false},
        {"above", {At(10, -50), At(100, -50), At(50, -1)}, false},
        {"below", {At(10, height), At(100, height), At(50, height + 60)}, false},
        {"huge", {At(-20000, -20000), At(20000, -20000), At(0, 20000)}, true},
    };
    const auto texture = Uniform(kGreySource);
    for (const Filler& filler : AllFillers()) {
      for (const PlacementCase& c : cases) {
        SCOPED_TRACE(filler.name + " " + c.name + " at width " + std::to_string(width));
        GuardedTarget target(width, height, kGreyTarget);
        UseScreen(width, height, target.Pixels());
        filler.draw(c.triangle[0], c.triangle[1], c.triangle[2], target.Pixels(), texture.data(),
                    kGreySource, kVisibleLevel);
        size_t drawn = 0;
        // Adds 1 for each pixel that differs from the target colour, which works because the
        // chosen source and level change any pixel that is drawn.
        for (size_t i = 0; i < target.Size(); ++i) drawn += target.Pixels()[i] != kGreyTarget;
        EXPECT_EQ(drawn, c.coversAll ? target.Size() : 0);
        EXPECT_TRUE(EdgeTablesEmpty());
        EXPECT_TRUE(target.GuardsIntact());
      }
    }
  }
}

// Moving a triangle partly off the left or top edge moves its picture with it, pixel for
// pixel: the clipped columns and rows still advance the texture coordinates.
TEST(Fillers, KeepTheTextureInPlaceWhenClippedAtLeftAndTop) {
  // In its original place the triangle fits entirely inside 640x480, so its picture is an
  // unclipped reference. Its depths of 10 to 30 are in front of the far plane, so the depth-tested
  // fillers draw it too.
  const std::array<PolyVertex, 3> triangle = {At(120, 80, 10, 3 << 16, 7 << 16),
                                              At(400, 150, 20, 200 << 16, 40 << 16),
                                              At(180, 300, 30, 60 << 16, 250 << 16)};
  const auto texture = RandomTexture(5);
  for (const auto& [dx, dy] : {std::pair{200, 0}, std::pair{0, 130}, std::pair{170, 100}}) {
    for (const Filler& filler : AllFillers()) {
      if (!filler.textured) continue;
      SCOPED_TRACE(filler.name + " moved by " + std::to_string(dx) + "," + std::to_string(dy));
      // Draws on a fresh target with the corners moved left and up by the offsets, leaving z, u
      // and v alone. It returns a copy because the target is gone when the lambda ends.
      const auto draw = [&](int32_t offsetX, int32_t offsetY) {
        GuardedTarget target(640, 480, 0x404040);
        UseScreen(640, 480, target.Pixels());
        auto moved = triangle;
        for (PolyVertex& corner : moved) {
          corner.x -= offsetX;
          corner.y -= offsetY;
        }
        filler.draw(moved[0], moved[1], moved[2], target.Pixels(), texture.data(), 0, 200);
        // EXPECT is needed here: GoogleTest's ASSERT macros return without a value, so they do not
        // compile in a lambda that returns one.
        EXPECT_TRUE(EdgeTablesEmpty());
        return target.Copy();
      };
      const auto whole = draw(0, 0);
      const auto clipped = draw(dx, dy);
      bool touchesEdge = false;
      // Only the overlap is compared. With an offset of (200, 0), pixel (0, y) of the clipped
      // picture must equal pixel (200, y) of the whole one, so a filler that restarted its texture
      // at the edge would fail.
      for (int32_t y = 0; y + dy < 480; ++y) {
        for (int32_t x = 0; x + dx < 640; ++x) {
          const uint32_t got = clipped[static_cast<size_t>(y * 640 + x)];
          ASSERT_EQ(got, whole[static_cast<size_t>((y + dy) * 640 + x + dx)])
              << "pixel " << x << "," << y;
          // Guards against a test that passes without clipping anything: some drawn pixel has to
          // lie on the left column or top row.
          if ((x == 0 || y == 0) && got != 0x404040) touchesEdge = true;
        }
      }
      EXPECT_TRUE(touchesEdge) << "the moved triangle should reach the clipped edge";
    }
  }
}

// A depth given to all three corners, so interpolation keeps it constant and the outcome is the
// same for the whole triangle.
struct DepthCase {
  int32_t z;
  bool drawn;
};

// Against the far plane the depth test is a signed z < 0xFFFFFF; the buffer is addressed
// per pixel of a 640-wide target (the bottom-right corner included) and never written.
TEST(Fillers, TestDepthWithoutWritingTheDepthBuffer) {
  // The values sit on both sides of the limit: 0xFFFFFE passes and 0xFFFFFF, being equal, fails.
  // The negative ones would fail if the comparison were unsigned.
  const std::vector<DepthCase> cases = {
      {0, true},         {0xFFFFFE, true},   {-1, true},         {INT32_MIN, true},
      {0xFFFFFF, false}, {0x1000000, false}, {INT32_MAX, false},
  };
  const auto texture = Uniform(kGreySource);
  for (const Filler& filler : AllFillers()) {
    if (!filler.depthTested) continue;
    for (const DepthCase& c : cases) {
      SCOPED_TRACE(filler.name + " z " + std::to_string(c.z));
      GuardedTarget target(640, 480, kGreyTarget);
      UseScreen(640, 480, target.Pixels());
      // The right-angled triangle fills the corner of the target down to (639, 479), the last
      // entries of the depth buffer. On row 445 its slanted edge is at about x = 605, so the probe
      // at 610 is inside.
      filler.draw(At(600, 440, c.z), At(639, 440, c.z), At(639, 479, c.z), target.Pixels(),
                  texture.data(), 0, kVisibleLevel);
      EXPECT_EQ(target.At(610, 445) != kGreyTarget, c.drawn);
      EXPECT_EQ(target.At(639, 470) != kGreyTarget, c.drawn);
      // Checked after draws that pass as well as those that fail, since a passing pixel is where a
      // depth write would happen.
      for (int32_t d : Raster.DepthBuffer) ASSERT_EQ(d, kDepthFar);
    }
  }
}

// Uses a sloping z against a stored depth, so the column where drawing stops shows both the step
// per column and the strictness of the comparison. UseScreen must come before the depths are
// written, because it resets the shared state.
TEST(Fillers, InterpolateDepthAlongTheSpan) {
  const auto texture = Uniform(kGreySource);
  for (const Filler& filler : AllFillers()) {
    if (!filler.depthTested) continue;
    SCOPED_TRACE(filler.name);
    GuardedTarget target(640, 480, kGreyTarget);
    UseScreen(640, 480, target.Pixels());
    // Row 300 holds depth 2000; the span's z rises by 10 a column from 0 at LeftX = 100,
    // so it passes for 200 steps, and the lagging members keep their one-column lag.
    std::fill_n(Raster.DepthBuffer.begin() + 300 * 640, 640, 2000);
    filler.draw(At(100, 300, 0), At(500, 300, 4000), At(300, 300, 2000), target.Pixels(),
                texture.data(), 0, kVisibleLevel);
    for (int32_t x = 0; x < 640; ++x) {
      // Without lag, column 299 has z = 1990 and is drawn, while column 300 has z = 2000, equal to
      // the buffer, and is not. With lag the depth result moves along with the texel, giving
      // columns 101 to 300.
      const bool drawn = x >= 100 + filler.firstShift && x < 300 + filler.firstShift;
      ASSERT_EQ(target.At(x, 300) != kGreyTarget, drawn) << "column " << x;
    }
  }
}

// Random triangles within the coordinate limits, at both target sizes, never touch
// memory outside the target and always leave the tables empty.
TEST(Fillers, StayInsideTheTargetForAnyTriangleWithinTheLimits) {
  std::mt19937 random(11);
  const auto texture = RandomTexture(3);
  // The near ranges reach past the target on all sides at both sizes, so the triangles mix inside,
  // partly clipped and missed cases.
  std::uniform_int_distribution<int32_t> nearX(-400, 1000), nearY(-300, 800);
  std::uniform_int_distribution<int32_t> farX(-16000, 16000), farY(-20000, 20000);
  // z, u and v take the full 32-bit range, so the texel index has to stay within the texture for
  // extreme coordinates and slopes too.
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 480}}) {
    // One target and one reset serve all 400 draws of a size. Pixel values are not checked, so
    // drawing over earlier triangles does no harm.
    GuardedTarget target(width, height, 0x102030);
    UseScreen(width, height, target.Pixels());
    for (const Filler& filler : AllFillers()) {
      for (int i = 0; i < 40; ++i) {
        // Every eighth triangle, five of the 40 per filler, uses the far ranges to exercise long
        // edges and heavy clipping.
        const bool far = i % 8 == 0;
        std::array<PolyVertex, 3> t{};
        for (PolyVertex& corner : t) {
          corner = {far ? farX(random) : nearX(random), far ? farY(random) : nearY(random),
                    any(random), any(random), any(random)};
        }
        // The levels run from 1 to 40 here, and the flat colour can have any top byte.
        filler.draw(t[0], t[1], t[2], target.Pixels(), texture.data(),
                    static_cast<uint32_t>(any(random)), 1 + i % 255);
        // Checked after each draw because there is no reset in between: entries left behind would
        // alter the next triangle and hide which filler was responsible.
        ASSERT_TRUE(EdgeTablesEmpty()) << filler.name;
      }
    }
    // Once per size is enough, as nothing restores the guard words between draws.
    EXPECT_TRUE(target.GuardsIntact());
  }
}

}  // namespace
}  // namespace ket
