// The ten triangle fillers: one skeleton (walk, clip each span once, interpolate), one
// tight span loop, and a pixel rule per member.
#include <algorithm>
#include <cstdint>

#include "common/arith.h"
#include "common/pixel.h"
#include "common/target.h"
#include "library/raster/edge_walk.h"
#include "library/raster/raster.h"

namespace ket {
namespace {

using raster_detail::DivTrunc;
using raster_detail::EdgeRows;

// Two-channel masks: red and blue, then green and the fourth byte.
constexpr uint32_t kRedBlue = 0x00FF00FF;
constexpr uint32_t kGreenTop = 0xFF00FF00;
constexpr uint32_t kColourBytes = 0x00FFFFFF;
constexpr uint32_t kByteHighBits = 0x80808080;
constexpr uint32_t kByteLowBits = 0x7F7F7F7F;

// Each channel times k / 256, two channels per multiply; k <= 256 keeps them apart.
inline uint32_t ScaleColourBytes(uint32_t colour, uint32_t k) {
  return (((colour & kRedBlue) * k) >> 8 & kRedBlue) |
         (((colour & kGreenTop) * k) >> 8 & kGreenTop);
}

// Per byte: a + b capped at 255. The low seven bits add without crossing bytes; the byte's
// carry out is rebuilt from the top bits and turned into a 0xFF mask.
inline uint32_t AddSaturate(uint32_t a, uint32_t b) {
  const uint32_t sum = ((a & kByteLowBits) + (b & kByteLowBits)) ^ ((a ^ b) & kByteHighBits);
  const uint32_t carry = ((a & b) | ((a | b) & ~sum)) & kByteHighBits;
  return sum | ((carry << 1) - (carry >> 7));
}

// Per byte: a - b, at least 0. Each byte borrows from its own top bit, which is set first.
inline uint32_t SubSaturate(uint32_t a, uint32_t b) {
  const uint32_t diff = ((a | kByteHighBits) - (b & kByteLowBits)) ^ ((a ^ ~b) & kByteHighBits);
  const uint32_t borrow = ((~a & b) | (~(a ^ b) & diff)) & kByteHighBits;
  return diff & ~((borrow << 1) - (borrow >> 7));
}

// Each channel (t + d) >> 1; the green/top pair is halved before adding so nothing
// leaves the word.
inline uint32_t Average(uint32_t t, uint32_t d) {
  return (((t & kRedBlue) + (d & kRedBlue)) >> 1 & kRedBlue) |
         ((((t & kGreenTop) >> 1) + ((d & kGreenTop) >> 1)) & kGreenTop);
}

// How a member differs from the skeleton, apart from its pixel rule.
struct FillerShape {
  bool walkZ;          // WalkEdge (with z) or WalkEdgeUV
  int32_t firstShift;  // first column = LeftX + firstShift
  bool depthTest;      // draw only where DepthBuffer > Z
};
constexpr FillerShape kPlain{false, 0, false};
constexpr FillerShape kDepthFromLeft{true, 0, true};
constexpr FillerShape kDepthLagging{true, 1, true};
constexpr FillerShape kLagging{true, 1, false};

// Pixel rules: operator()(texel, old pixel). kUsesTexel false means no texture is read.
struct CopyRule {
  static constexpr bool kUsesTexel = true;
  uint32_t operator()(uint32_t t, uint32_t) const { return t; }
};
struct LitRule {
  static constexpr bool kUsesTexel = true;
  uint32_t k;
  uint32_t operator()(uint32_t t, uint32_t) const { return ScaleColourBytes(t, k); }
};
struct HalfRule {
  static constexpr bool kUsesTexel = true;
  uint32_t operator()(uint32_t t, uint32_t d) const { return Average(t, d); }
};
struct SubRule {
  static constexpr bool kUsesTexel = true;
  uint32_t operator()(uint32_t t, uint32_t d) const { return SubSaturate(d, t); }
};
struct AddRule {
  static constexpr bool kUsesTexel = true;
  uint32_t operator()(uint32_t t, uint32_t d) const { return AddSaturate(d, t); }
};
struct AddScaledRule {
  static constexpr bool kUsesTexel = true;
  uint32_t k;
  uint32_t operator()(uint32_t t, uint32_t d) const {
    return AddSaturate(d, ScaleColourBytes(t, k));
  }
};
struct FlatBlendRule {
  static constexpr bool kUsesTexel = false;
  uint32_t colourRedBlue, colourGreen, keep;  // colour's channels already weighted by a
  uint32_t operator()(uint32_t, uint32_t d) const {
    // Weights add up to 255, so each channel's sum stays below 65,536 and never spills.
    return (((d & kRedBlue) * keep + colourRedBlue) >> 8 & kRedBlue) |
           (((d & 0xFF00u) * keep + colourGreen) >> 8 & 0xFF00u);
  }
};
struct FlatAddRule {
  static constexpr bool kUsesTexel = false;
  uint32_t amount;  // (colour * k) >> 8 per channel, fourth byte 0
  uint32_t operator()(uint32_t, uint32_t d) const { return AddSaturate(d, amount); }
};

// The tight loop: one span of one row, already clipped to the target. Running values are
// unsigned so that they wrap rather than overflow.
template <bool kDepthTest, class Rule>
void DrawSpan(uint32_t* row, const int32_t* depthRow, int32_t first, int32_t last, uint32_t u,
              uint32_t v, uint32_t z, uint32_t du, uint32_t dv, uint32_t dz,
              const uint32_t* texture, Rule rule) {
  for (int32_t x = first; x <= last; ++x) {
    if (!kDepthTest || depthRow[x] > static_cast<int32_t>(z)) {
      uint32_t texel = 0;
      if constexpr (Rule::kUsesTexel)
        texel = texture[RunOnTexelIndex(static_cast<int32_t>(u), static_cast<int32_t>(v))];
      row[x] = rule(texel, row[x]);
    }
    u += du;
    v += dv;
    if constexpr (kDepthTest) z += dz;
  }
}

// Step of one attribute along a span: (right - left) / (RightX - LeftX), truncated.
inline uint32_t SpanStep(int32_t left, int32_t right, int32_t width) {
  return width != 0 ? static_cast<uint32_t>(DivTrunc(WrapSub(right, left), width)) : 0;
}

// The skeleton every filler shares: walk the three edges, then per covered row set up the
// span, clip it once and hand it to the span loop, and empty the row again.
template <FillerShape kShape, class Rule>
void FillTriangle(RasterState& t, const Target& target, PolyVertex a, PolyVertex b, PolyVertex c,
                  const uint32_t* texture, Rule rule) {
  const int32_t rows = target.height;
  if constexpr (kShape.walkZ) {
    WalkEdge(t, rows, a, b);
    WalkEdge(t, rows, b, c);
    WalkEdge(t, rows, c, a);
  } else {
    WalkEdgeUV(t, rows, a, b);
    WalkEdgeUV(t, rows, b, c);
    WalkEdgeUV(t, rows, c, a);
  }
  const int32_t width = target.width;
  const int32_t top = std::max(std::min({a.y, b.y, c.y}), 0);
  const int32_t bottom = std::min(std::max({a.y, b.y, c.y}), EdgeRows(rows) - 1);
  // The depth buffer is laid out width by width: rows past its end are walked and emptied
  // but not drawn (a target of at most 640 x 480 never meets this).
  const int32_t depthRows =
      kShape.depthTest && width > 0 ? static_cast<int32_t>(kDepthBufferPixels / width) : rows;

  for (int32_t y = top; y <= bottom; ++y) {
    const auto row = static_cast<size_t>(y);
    const int32_t leftX = t.LeftX[row];
    const int32_t rightX = t.RightX[row];
    // The row is emptied first: every exit below leaves it clean for the next triangle.
    t.LeftX[row] = kEmptyLeftX;
    t.RightX[row] = kEmptyRightX;
    if (y >= depthRows) continue;

    const int32_t spanWidth = WrapSub(rightX, leftX);
    const uint32_t du = SpanStep(t.LeftU[row], t.RightU[row], spanWidth);
    const uint32_t dv = SpanStep(t.LeftV[row], t.RightV[row], spanWidth);
    const uint32_t dz = kShape.depthTest ? SpanStep(t.LeftZ[row], t.RightZ[row], spanWidth) : 0;
    // The values at LeftX, also for members that start one column later.
    auto u = static_cast<uint32_t>(t.LeftU[row]);
    auto v = static_cast<uint32_t>(t.LeftV[row]);
    auto z = static_cast<uint32_t>(t.LeftZ[row]);

    int32_t first = WrapAdd(leftX, kShape.firstShift);
    const int32_t last = std::min(rightX, width - 1);
    if (first > width - 1) continue;
    if (first < 0) {
      // Advance as many steps as the column was raised, so the texture stays in place.
      const auto raised = static_cast<uint32_t>(-static_cast<int64_t>(first));
      u += du * raised;
      v += dv * raised;
      z += dz * raised;
      first = 0;
    }
    if (first > last) continue;
    const size_t depthStart = row * static_cast<size_t>(width);
    DrawSpan<kShape.depthTest>(target.Row(y), t.DepthBuffer.data() + depthStart, first, last, u, v,
                               z, du, dv, dz, texture, rule);
  }
}

}  // namespace

void FillTextured(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                  PolyVertex c, const uint32_t* texture) {
  FillTriangle<kPlain>(raster, target, a, b, c, texture, CopyRule{});
}

void FillTexturedDepth(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                       PolyVertex c, const uint32_t* texture) {
  FillTriangle<kDepthFromLeft>(raster, target, a, b, c, texture, CopyRule{});
}

void FillTexturedDepthLit(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                          PolyVertex c, const uint32_t* texture, int32_t k) {
  FillTriangle<kDepthLagging>(raster, target, a, b, c, texture, LitRule{static_cast<uint32_t>(k)});
}

void FillTexturedDepthHalf(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                           PolyVertex c, const uint32_t* texture) {
  FillTriangle<kDepthLagging>(raster, target, a, b, c, texture, HalfRule{});
}

void FillTexturedHalf(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                      PolyVertex c, const uint32_t* texture) {
  FillTriangle<kLagging>(raster, target, a, b, c, texture, HalfRule{});
}

void FillTexturedSub(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                     PolyVertex c, const uint32_t* texture) {
  FillTriangle<kLagging>(raster, target, a, b, c, texture, SubRule{});
}

void FillTexturedAdd(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                     PolyVertex c, const uint32_t* texture) {
  FillTriangle<kLagging>(raster, target, a, b, c, texture, AddRule{});
}

int32_t FillTexturedAddScaled(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                              PolyVertex c, const uint32_t* texture, int32_t k) {
  if (k == 0) return 0;
  // Full strength adds the texel itself: (t * 255) >> 8 would lose one step per channel.
  if (k == 255) {
    FillTexturedAdd(raster, target, a, b, c, texture);
    return 0;
  }
  FillTriangle<kLagging>(raster, target, a, b, c, texture, AddScaledRule{static_cast<uint32_t>(k)});
  return 0;
}

int32_t FillFlatBlend(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                      PolyVertex c, uint32_t colour, int32_t opacity) {
  if (opacity == 0) return 0;
  const auto weight = static_cast<uint32_t>(opacity);
  const FlatBlendRule rule{(colour & kRedBlue) * weight, (colour & 0xFF00u) * weight,
                           255u - weight};
  FillTriangle<kLagging>(raster, target, a, b, c, nullptr, rule);
  return 0;
}

int32_t FillFlatAdd(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                    PolyVertex c, uint32_t colour, int32_t k) {
  if (k == 0) return 0;
  const FlatAddRule rule{ScaleColourBytes(colour & kColourBytes, static_cast<uint32_t>(k))};
  FillTriangle<kLagging>(raster, target, a, b, c, nullptr, rule);
  return 0;
}

// The screen-wide forms: the process-wide tables and a target of the screen's size.

void FillTextured(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                  const uint32_t* texture) {
  FillTextured(Raster, ScreenTarget(target), a, b, c, texture);
}

void FillTexturedDepth(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                       const uint32_t* texture) {
  FillTexturedDepth(Raster, ScreenTarget(target), a, b, c, texture);
}

void FillTexturedDepthLit(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                          const uint32_t* texture, int32_t k) {
  FillTexturedDepthLit(Raster, ScreenTarget(target), a, b, c, texture, k);
}

void FillTexturedDepthHalf(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                           const uint32_t* texture) {
  FillTexturedDepthHalf(Raster, ScreenTarget(target), a, b, c, texture);
}

void FillTexturedHalf(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                      const uint32_t* texture) {
  FillTexturedHalf(Raster, ScreenTarget(target), a, b, c, texture);
}

void FillTexturedSub(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                     const uint32_t* texture) {
  FillTexturedSub(Raster, ScreenTarget(target), a, b, c, texture);
}

void FillTexturedAdd(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                     const uint32_t* texture) {
  FillTexturedAdd(Raster, ScreenTarget(target), a, b, c, texture);
}

int32_t FillTexturedAddScaled(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                              const uint32_t* texture, int32_t k) {
  return FillTexturedAddScaled(Raster, ScreenTarget(target), a, b, c, texture, k);
}

int32_t FillFlatBlend(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target, uint32_t colour,
                      int32_t opacity) {
  return FillFlatBlend(Raster, ScreenTarget(target), a, b, c, colour, opacity);
}

int32_t FillFlatAdd(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target, uint32_t colour,
                    int32_t k) {
  return FillFlatAdd(Raster, ScreenTarget(target), a, b, c, colour, k);
}

}  // namespace ket
