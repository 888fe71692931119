#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "library/raster/raster.h"
#include "raster_fixture.h"

namespace ket {
namespace {

using raster_test::At;
using raster_test::EdgeTablesEmpty;
using raster_test::UseScreen;

struct RowEntry {
  int32_t row;
  int32_t x;
};

struct EdgeCase {
  std::string name;
  PolyVertex p, q;
  std::vector<RowEntry> entered;  // every row the walk must enter, with its x
};

// A single edge enters each row it crosses at one x: LeftX and RightX both hold it, and
// every other row of the tables stays empty.
TEST(WalkEdge, EntersEachCrossedRowWithTheRoundedX) {
  const std::vector<EdgeCase> cases = {
      {"slope 1.5 rounds by the half bias", At(0, 0), At(3, 2), {{0, 0}, {1, 2}, {2, 3}}},
      {"falling slope", At(3, 0), At(0, 2), {{0, 3}, {1, 2}, {2, 0}}},
      {"same edge walked upward", At(0, 2), At(3, 0), {{0, 3}, {1, 2}, {2, 0}}},
      {"x = -1 stays -1 (arithmetic shift)", At(-1, 4), At(-1, 6), {{4, -1}, {5, -1}, {6, -1}}},
      {"horizontal edge enters P.x only", At(5, 7), At(9, 7), {{7, 5}}},
      {"horizontal edge walked leftward", At(9, 7), At(5, 7), {{7, 9}}},
      {"rows above the target still step", At(0, -3), At(10, 2), {{0, 6}, {1, 8}, {2, 10}}},
      {"rows below the target are not entered",
       At(4, 237),
       At(4, 300),
       {{237, 4}, {238, 4}, {239, 4}}},
      {"wholly above the target", At(0, -9), At(50, -1), {}},
      {"wholly below the target", At(0, 240), At(50, 250), {}},
      {"far limits of x", At(-29999, 10), At(2767, 11), {{10, -29999}, {11, 2767}}},
      // Nearly 2^32 rows tall: the height does not fit 32 bits, yet the step is still the
      // true quotient (0 here), so every target row is entered at P's column.
      {"an edge taller than 2^31 rows", At(-100, -2147483148), At(100, 2147482148),
       [] {
         std::vector<RowEntry> rows;
         for (int32_t row = 0; row < 240; ++row) rows.push_back({row, -100});
         return rows;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseScreen(320, 240);
    WalkEdge(c.p, c.q);
    std::vector<RowEntry> entered;
    for (int32_t row = 0; row < kEdgeTableRows; ++row) {
      const auto r = static_cast<size_t>(row);
      if (Raster.LeftX[r] == kEmptyLeftX && Raster.RightX[r] == kEmptyRightX) continue;
      EXPECT_EQ(Raster.LeftX[r], Raster.RightX[r]) << "row " << row;
      entered.push_back({row, Raster.LeftX[r]});
    }
    ASSERT_EQ(entered.size(), c.entered.size());
    for (size_t i = 0; i < entered.size(); ++i) {
      EXPECT_EQ(entered[i].row, c.entered[i].row);
      EXPECT_EQ(entered[i].x, c.entered[i].x) << "row " << entered[i].row;
    }
  }
}

// u and v start half a texel in and step by the truncated quotient; z has no bias.
TEST(WalkEdge, StepsAttributesWithTruncatingDivisionAndBias) {
  UseScreen(320, 240);
  // Over three rows: u rises one texel (step 21845), v falls one (step -21845, not -21846),
  // z falls by 2 (step 0, not -1).
  WalkEdge(At(7, 0, 100, 0, 0), At(7, 3, 98, 1 << 16, -(1 << 16)));
  struct Expected {
    int32_t u, v, z;
  };
  const std::array<Expected, 4> rows = {{{0x8000, 0x8000, 100},
                                         {0x8000 + 21845, 0x8000 - 21845, 100},
                                         {0x8000 + 43690, 0x8000 - 43690, 100},
                                         {0x8000 + 65535, 0x8000 - 65535, 100}}};
  for (size_t y = 0; y < rows.size(); ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(Raster.LeftU[y], rows[y].u);
    EXPECT_EQ(Raster.RightU[y], rows[y].u);
    EXPECT_EQ(Raster.LeftV[y], rows[y].v);
    EXPECT_EQ(Raster.RightV[y], rows[y].v);
    EXPECT_EQ(Raster.LeftZ[y], rows[y].z);
    EXPECT_EQ(Raster.RightZ[y], rows[y].z);
  }
}

TEST(WalkEdge, KeepsTheFirstEntryOnEqualXAndWidensOnLargerOrSmaller) {
  UseScreen(320, 240);
  WalkEdge(At(5, 0, 1, 1 << 16, 0), At(5, 1, 1, 1 << 16, 0));
  WalkEdge(At(5, 0, 2, 2 << 16, 0), At(5, 1, 2, 2 << 16, 0));  // same x: ignored
  EXPECT_EQ(Raster.LeftU[0], (1 << 16) + 0x8000);
  EXPECT_EQ(Raster.RightU[0], (1 << 16) + 0x8000);
  EXPECT_EQ(Raster.LeftZ[0], 1);
  WalkEdge(At(8, 0, 3, 3 << 16, 0), At(8, 1, 3, 3 << 16, 0));  // larger: right end only
  WalkEdge(At(2, 0, 4, 4 << 16, 0), At(2, 1, 4, 4 << 16, 0));  // smaller: left end only
  EXPECT_EQ(Raster.LeftX[0], 2);
  EXPECT_EQ(Raster.LeftZ[0], 4);
  EXPECT_EQ(Raster.RightX[0], 8);
  EXPECT_EQ(Raster.RightZ[0], 3);
}

TEST(WalkEdgeUV, CarriesUAndVButLeavesDepthAlone) {
  UseScreen(320, 240);
  Raster.LeftZ.fill(-77);
  Raster.RightZ.fill(-77);
  WalkEdgeUV(At(1, 0, 500, 2 << 16, 3 << 16), At(1, 2, 600, 4 << 16, 3 << 16));
  EXPECT_EQ(Raster.LeftU[2], (4 << 16) + 0x8000);
  EXPECT_EQ(Raster.RightV[1], (3 << 16) + 0x8000);
  for (size_t y = 0; y < 3; ++y) {
    EXPECT_EQ(Raster.LeftZ[y], -77);
    EXPECT_EQ(Raster.RightZ[y], -77);
  }
}

TEST(WalkEdgeUV2, KeepsTheSecondPairAttachedToItsEndWhenSwapped) {
  UseScreen(320, 240);
  Raster.LeftZ.fill(-77);
  // P is the lower end, so the walk swaps P with Q and P2 with Q2.
  const PolyVertex p = At(10, 2, 9, 1 << 16, 0);
  const PolyVertex q = At(10, 0, 9, 3 << 16, 0);
  const PolyVertex p2 = At(999, 999, 9, 20 << 16, 40 << 16);
  const PolyVertex q2 = At(-999, -999, 9, 10 << 16, 30 << 16);
  WalkEdgeUV2(p, q, p2, q2);
  EXPECT_EQ(Raster.LeftU[0], (3 << 16) + 0x8000);
  EXPECT_EQ(Raster.LeftU2[0], (10 << 16) + 0x8000);
  EXPECT_EQ(Raster.RightV2[0], (30 << 16) + 0x8000);
  EXPECT_EQ(Raster.LeftU2[1], (15 << 16) + 0x8000);
  EXPECT_EQ(Raster.LeftU[2], (1 << 16) + 0x8000);
  EXPECT_EQ(Raster.RightU2[2], (20 << 16) + 0x8000);
  EXPECT_EQ(Raster.RightV2[2], (40 << 16) + 0x8000);
  EXPECT_EQ(Raster.LeftX[1], 10);  // x comes from P-Q, never from P2-Q2
  EXPECT_EQ(Raster.LeftZ[1], -77);
}

TEST(ResetEdgeTables, EmptiesEveryRowAndFillsTheWholeDepthBuffer) {
  UseScreen(640, 480);
  Raster.LeftX.fill(3);
  Raster.RightX.fill(4);
  Raster.DepthBuffer.fill(5);
  ResetEdgeTables();
  EXPECT_TRUE(EdgeTablesEmpty());
  EXPECT_EQ(Raster.DepthBuffer.size(), size_t{640} * 480);
  for (int32_t d : Raster.DepthBuffer) ASSERT_EQ(d, 0xFFFFFF);
}

TEST(MakeTriangle, ShiftsTexelsTo16Point16AndSetsDepth) {
  const PolyVertex flat[3] = {{1, 2, 0, 3 << 16, 4 << 16},
                              {5, 6, 0, -7 * 65536, 8 << 16},
                              {9, 10, 0, 255 << 16, 256 << 16}};
  PolyVertex triangle[3];
  MakeTriangleZ(triangle, 1, 2, 11, 3, 4, 5, 6, 12, -7, 8, 9, 10, 13, 255, 256);
  const PolyVertex deep[3] = {{1, 2, 11, 3 << 16, 4 << 16},
                              {5, 6, 12, -7 * 65536, 8 << 16},
                              {9, 10, 13, 255 << 16, 256 << 16}};
  PolyVertex made[3];
  MakeTriangle(made, 1, 2, 3, 4, 5, 6, -7, 8, 9, 10, 255, 256);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    for (const auto& [got, want] : {std::pair{made[i], flat[i]}, std::pair{triangle[i], deep[i]}}) {
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.z, want.z);
      EXPECT_EQ(got.u, want.u);
      EXPECT_EQ(got.v, want.v);
    }
  }
  const auto [first, second] = SwapVertices(flat[0], flat[1]);
  EXPECT_EQ(first.x, 5);
  EXPECT_EQ(second.x, 1);
}

}  // namespace
}  // namespace ket
