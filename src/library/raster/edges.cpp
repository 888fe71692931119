// Edge tables and the three edge walkers.
#include <algorithm>
#include <cstdint>
#include <tuple>

#include "common/arith.h"
#include "common/screen.h"
#include "library/raster/edge_walk.h"
#include "library/raster/raster.h"

namespace ket {

RasterState Raster;

namespace {

using raster_detail::EdgeRows;

// Rounds a 16.16 position to the nearest pixel when the walk starts: one half.
constexpr uint32_t kHalfBias = 0x8000;

// One attribute walked down an edge: its running value and per-row step. Running values
// are unsigned so that a long walk wraps modulo 2^32 instead of overflowing.
struct Walked {
  uint32_t value;
  uint32_t step;

  // Starts at `start` with the step (to - from) / dy, already advanced past `skipped` rows.
  // dy is the edge's height, 0 .. 2^32 - 1: taller than 2^31 rows it no longer fits an
  // int32, so the division is made in 64 bits (same quotient wherever 32 bits would do).
  static Walked Make(uint32_t start, int32_t from, int32_t to, int64_t dy, uint32_t skipped) {
    const uint32_t step = dy != 0 ? static_cast<uint32_t>(int64_t{WrapSub(to, from)} / dy) : 0;
    return {start + step * skipped, step};
  }
  int32_t Get() const { return static_cast<int32_t>(value); }
  void Advance() { value += step; }
};

// The one edge walk; kWithZ and kWithUV2 pick which attribute tables it fills.
template <bool kWithZ, bool kWithUV2>
void Walk(RasterState& t, int32_t rows, PolyVertex p, PolyVertex q, PolyVertex p2, PolyVertex q2) {
  if (p.y > q.y) {
    std::tie(p, q) = SwapVertices(p, q);
    // The second pair stays attached to its end of the edge.
    if constexpr (kWithUV2) std::tie(p2, q2) = SwapVertices(p2, q2);
  }
  const int64_t firstRow = std::max<int64_t>(p.y, 0);
  const int64_t lastRow = std::min<int64_t>(q.y, EdgeRows(rows) - 1);
  if (firstRow > lastRow) return;

  // Rows above the target still step: n additions wrap exactly like one multiply by n.
  const auto skipped = static_cast<uint32_t>(firstRow - p.y);
  const int64_t dy = int64_t{q.y} - p.y;
  // x in 16.16: the extent shifted left by 16 fits in 32 bits while it stays below 32768.
  Walked x = Walked::Make(static_cast<uint32_t>(WrapShl(p.x, 16)) + kHalfBias, WrapShl(p.x, 16),
                          WrapShl(q.x, 16), dy, skipped);
  Walked u = Walked::Make(static_cast<uint32_t>(p.u) + kHalfBias, p.u, q.u, dy, skipped);
  Walked v = Walked::Make(static_cast<uint32_t>(p.v) + kHalfBias, p.v, q.v, dy, skipped);
  Walked z{}, u2{}, v2{};
  if constexpr (kWithZ) z = Walked::Make(static_cast<uint32_t>(p.z), p.z, q.z, dy, skipped);
  if constexpr (kWithUV2) {
    u2 = Walked::Make(static_cast<uint32_t>(p2.u) + kHalfBias, p2.u, q2.u, dy, skipped);
    v2 = Walked::Make(static_cast<uint32_t>(p2.v) + kHalfBias, p2.v, q2.v, dy, skipped);
  }

  for (auto y = static_cast<size_t>(firstRow); y <= static_cast<size_t>(lastRow); ++y) {
    const int32_t column = x.Get() >> 16;  // arithmetic: -0.5 rounds to -1
    // Both tests are made: on an empty row the first entry is both ends. Strict
    // comparisons keep the first entry on a tie.
    if (column > t.RightX[y]) {
      t.RightX[y] = column;
      t.RightU[y] = u.Get();
      t.RightV[y] = v.Get();
      if constexpr (kWithZ) t.RightZ[y] = z.Get();
      if constexpr (kWithUV2) {
        t.RightU2[y] = u2.Get();
        t.RightV2[y] = v2.Get();
      }
    }
    if (column < t.LeftX[y]) {
      t.LeftX[y] = column;
      t.LeftU[y] = u.Get();
      t.LeftV[y] = v.Get();
      if constexpr (kWithZ) t.LeftZ[y] = z.Get();
      if constexpr (kWithUV2) {
        t.LeftU2[y] = u2.Get();
        t.LeftV2[y] = v2.Get();
      }
    }
    x.Advance();
    u.Advance();
    v.Advance();
    if constexpr (kWithZ) z.Advance();
    if constexpr (kWithUV2) {
      u2.Advance();
      v2.Advance();
    }
  }
}

}  // namespace

void ResetEdgeTables(RasterState& raster) {
  raster.DepthBuffer.fill(kDepthFar);
  // Every row is emptied, not only the current target's, so a later switch to a taller
  // target starts from clean tables too.
  raster.LeftX.fill(kEmptyLeftX);
  raster.RightX.fill(kEmptyRightX);
}

void ResetEdgeTables() {
  ResetEdgeTables(Raster);
}

std::pair<PolyVertex, PolyVertex> SwapVertices(PolyVertex a, PolyVertex b) {
  return {b, a};
}

void MakeTriangleZ(std::span<PolyVertex, 3> triangle, int32_t ax, int32_t ay, int32_t az,
                   int32_t au, int32_t av, int32_t bx, int32_t by, int32_t bz, int32_t bu,
                   int32_t bv, int32_t cx, int32_t cy, int32_t cz, int32_t cu, int32_t cv) {
  triangle[0] = {ax, ay, az, WrapShl(au, 16), WrapShl(av, 16)};
  triangle[1] = {bx, by, bz, WrapShl(bu, 16), WrapShl(bv, 16)};
  triangle[2] = {cx, cy, cz, WrapShl(cu, 16), WrapShl(cv, 16)};
}

void MakeTriangle(std::span<PolyVertex, 3> triangle, int32_t ax, int32_t ay, int32_t au, int32_t av,
                  int32_t bx, int32_t by, int32_t bu, int32_t bv, int32_t cx, int32_t cy,
                  int32_t cu, int32_t cv) {
  // No depth is given: z = 0 keeps the records defined (nearer than the far plane).
  MakeTriangleZ(triangle, ax, ay, 0, au, av, bx, by, 0, bu, bv, cx, cy, 0, cu, cv);
}

void WalkEdge(RasterState& raster, int32_t rows, PolyVertex p, PolyVertex q) {
  Walk<true, false>(raster, rows, p, q, p, q);
}

void WalkEdgeUV(RasterState& raster, int32_t rows, PolyVertex p, PolyVertex q) {
  Walk<false, false>(raster, rows, p, q, p, q);
}

void WalkEdgeUV2(RasterState& raster, int32_t rows, PolyVertex p, PolyVertex q, PolyVertex p2,
                 PolyVertex q2) {
  Walk<false, true>(raster, rows, p, q, p2, q2);
}

void WalkEdge(PolyVertex p, PolyVertex q) {
  WalkEdge(Raster, Screen.ScreenHeight, p, q);
}

void WalkEdgeUV(PolyVertex p, PolyVertex q) {
  WalkEdgeUV(Raster, Screen.ScreenHeight, p, q);
}

void WalkEdgeUV2(PolyVertex p, PolyVertex q, PolyVertex p2, PolyVertex q2) {
  WalkEdgeUV2(Raster, Screen.ScreenHeight, p, q, p2, q2);
}

}  // namespace ket
