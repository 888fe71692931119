// Depth sort, the arrow burst, the picture strip and the two cues.
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "common/arith.h"
#include "common/screen.h"
#include "common/target.h"
#include "library/raster/raster.h"

namespace ket {

RasterSceneState RasterScene{};

namespace {

// Arrow colours: a grey body, then a white core over it. The fourth byte never reaches
// the target.
constexpr uint32_t kArrowBodyColour = 0x7F7F7F7F;
constexpr uint32_t kArrowCoreColour = 0xFFFFFFFF;
// Spring of the spin: force per radian of displacement, and the velocity kept per call.
constexpr double kSpinStiffness = 0.1;
constexpr double kSpinDamping = 0.87;

struct Point {
  int32_t x, y;
};
struct Direction {
  double x, y;
};

// An arrow corner is a base point plus one of the arrow's sizes along one direction.
enum class Base { kCentre, kShaftEnd };
enum class Size { kShaftHalfWidth, kHeadHalfWidth, kHeadLength };
enum class Along { kLeft, kRight, kForward };  // P, Q, D
struct ArrowCorner {
  Base base;
  Size size;
  Along along;
};
// The shaft as two triangles, then the head; drawn once as the grey body and once as the
// white core at half the sizes.
constexpr std::array<std::array<ArrowCorner, 3>, 3> kArrowTriangles = {{
    {{{Base::kCentre, Size::kShaftHalfWidth, Along::kLeft},
      {Base::kCentre, Size::kShaftHalfWidth, Along::kRight},
      {Base::kShaftEnd, Size::kShaftHalfWidth, Along::kLeft}}},
    {{{Base::kShaftEnd, Size::kShaftHalfWidth, Along::kRight},
      {Base::kCentre, Size::kShaftHalfWidth, Along::kRight},
      {Base::kShaftEnd, Size::kShaftHalfWidth, Along::kLeft}}},
    {{{Base::kShaftEnd, Size::kHeadHalfWidth, Along::kRight},
      {Base::kShaftEnd, Size::kHeadLength, Along::kForward},
      {Base::kShaftEnd, Size::kHeadHalfWidth, Along::kLeft}}},
}};

struct ArrowFrame {
  Point centre, shaftEnd;
  Direction left, right, forward;
  std::array<int32_t, 3> sizes;  // indexed by Size
};

// Base + size * direction, each coordinate cut toward zero. FillFlatAdd uses neither z
// nor u, v.
PolyVertex Place(const ArrowFrame& f, ArrowCorner c) {
  const Point base = c.base == Base::kCentre ? f.centre : f.shaftEnd;
  const Direction d = c.along == Along::kLeft    ? f.left
                      : c.along == Along::kRight ? f.right
                                                 : f.forward;
  const auto s = static_cast<double>(f.sizes[static_cast<size_t>(c.size)]);
  return {RealToInt32(base.x + s * d.x), RealToInt32(base.y + s * d.y), 0, 0, 0};
}

void DrawArrowPart(RasterState& raster, const Target& target, const ArrowFrame& frame,
                   uint32_t colour, int32_t k) {
  for (const auto& triangle : kArrowTriangles) {
    FillFlatAdd(raster, target, Place(frame, triangle[0]), Place(frame, triangle[1]),
                Place(frame, triangle[2]), colour, k);
  }
}

// The song position a cue stamps: 128 rows to an order.
int32_t SongPosition() {
  return WrapAdd(WrapMul(Show.MusicOrder, 128), Show.MusicRow);
}

}  // namespace

void SortByDepth(RasterSceneState& scene, int32_t lo, int32_t hi) {
  auto& keys = scene.DepthKeys;
  auto& order = scene.DepthOrder;
  // The left part recurses, the right part loops: the stack grows with left parts only.
  while (lo < hi) {
    const float pivot = keys[static_cast<size_t>((lo + hi) >> 1)];
    int32_t i = lo, j = hi;
    do {
      while (keys[static_cast<size_t>(i)] < pivot && i < hi) ++i;
      while (keys[static_cast<size_t>(j)] > pivot && j > lo) --j;
      if (i > j) break;
      std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]);
      std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
      ++i;
      --j;
    } while (i < j);
    // When i == j the element there belongs to both parts; sorting both keeps order.
    if (lo < j) SortByDepth(scene, lo, j);
    lo = i;
  }
}

void SortByDepth(int32_t lo, int32_t hi) {
  SortByDepth(RasterScene, lo, hi);
}

void DrawArrowBurst(RasterState& raster, RasterSceneState& s, const Target& target, int32_t cx,
                    int32_t cy, int32_t time, int32_t k) {
  const int32_t width = target.width;

  // Damped spring: Spin is pulled toward -(width / 7) * cos(SteerAngle).
  s.SpinForce =
      static_cast<float>(-kSpinStiffness * (static_cast<double>(width / 7) *
                                                std::cos(static_cast<double>(s.SteerAngle)) +
                                            static_cast<double>(s.Spin)));
  const double velocity = static_cast<double>(s.SpinVelocity) + static_cast<double>(s.SpinForce);
  s.Spin = static_cast<float>(static_cast<double>(s.Spin) + velocity);
  s.SpinVelocity = static_cast<float>(kSpinDamping * velocity);
  if (s.ArrowCount <= 0) return;

  const int32_t halfShaft = width / 150;
  const int32_t halfHead = width / 60;
  const int32_t headLength = width / 30;
  const double seconds = static_cast<double>(time) * Single(0.001);
  const double halfPi = Single(std::numbers::pi / 2);
  const Point centre{cx, cy};

  for (int32_t i = 0; i < s.ArrowCount; ++i) {
    const int32_t radius = WrapMul(WrapAdd(i, 2), width / 27);
    const int32_t length = RealToInt32((std::sin(radius + seconds) + Single(1.1)) * radius);
    const double theta = 1.2 * i + static_cast<double>(s.Spin);
    const Direction d{std::sin(theta), std::cos(theta)};
    // The side vectors are turned from the angle as a single-precision value.
    const double thetaSingle = Single(theta);
    const Direction p{std::sin(thetaSingle - halfPi), std::cos(thetaSingle - halfPi)};
    const Direction q{std::sin(thetaSingle + halfPi), std::cos(thetaSingle + halfPi)};
    const auto endAt = [&](int32_t reach) {
      return Point{RealToInt32(cx + reach * d.x), RealToInt32(cy + reach * d.y)};
    };
    const Point shaftEnd = endAt(length);
    const Point coreEnd = endAt(WrapAdd(length, 1));  // the core reaches one pixel further
    DrawArrowPart(raster, target, {centre, shaftEnd, p, q, d, {halfShaft, halfHead, headLength}},
                  kArrowBodyColour, k);
    DrawArrowPart(raster, target,
                  {centre, coreEnd, p, q, d, {halfShaft / 2, halfHead / 2, headLength / 2}},
                  kArrowCoreColour, k);
  }
}

void DrawArrowBurst(int32_t cx, int32_t cy, int32_t time, int32_t k, uint32_t* target) {
  DrawArrowBurst(Raster, RasterScene, ScreenTarget(target), cx, cy, time, k);
}

void DrawPictureStrip(RasterState& raster, const Target& target, const uint32_t* picture,
                      int32_t firstRow, int32_t rows, int32_t cx, int32_t cy, float angle,
                      float scale, int32_t k) {
  if (picture == nullptr) return;
  int32_t halfWidth = 256;
  int32_t halfHeight = WrapSub(rows, 1);
  if (target.width == 640) {
    halfWidth = 512;
    halfHeight = WrapMul(2, halfHeight);
  }
  const Fixed16 top = WrapShl(firstRow, 16);
  const Fixed16 bottom = WrapShl(WrapSub(WrapAdd(firstRow, rows), 1), 16);
  const Fixed16 right = 255 << 16;
  std::array<PolyVertex, 4> corners{{{-halfWidth, -halfHeight, 0, 0, top},
                                     {halfWidth, -halfHeight, 0, right, top},
                                     {-halfWidth, halfHeight, 0, 0, bottom},
                                     {halfWidth, halfHeight, 0, right, bottom}}};
  const double cosine = std::cos(static_cast<double>(angle));
  const double sine = std::sin(static_cast<double>(angle));
  for (PolyVertex& corner : corners) {
    const auto x = static_cast<double>(static_cast<float>(corner.x));
    const auto y = static_cast<double>(static_cast<float>(corner.y));
    const double s = static_cast<double>(scale);
    corner.x = WrapAdd(cx, RealToInt32(s * (x * cosine - y * sine)));
    corner.y = WrapAdd(cy, RealToInt32(s * (x * sine + y * cosine)));
  }
  FillTexturedAddScaled(raster, target, corners[0], corners[1], corners[2], picture, k);
  FillTexturedAddScaled(raster, target, corners[1], corners[2], corners[3], picture, k);
}

void DrawPictureStrip(int32_t firstRow, int32_t rows, int32_t cx, int32_t cy, float angle,
                      float scale, int32_t slot, int32_t k, uint32_t* target) {
  // An empty or unknown slot has no picture to read: draw nothing rather than fault.
  if (slot < 0 || slot >= kPictureSlots) return;
  DrawPictureStrip(Raster, ScreenTarget(target), Screen.PictureTable[static_cast<size_t>(slot)],
                   firstRow, rows, cx, cy, angle, scale, k);
}

int32_t StartCueA() {
  RasterScene.CueLevelA = 255;
  RasterScene.CueStartA = SongPosition();
  return RasterScene.CueStartA;
}

int32_t StartCueB() {
  RasterScene.CueLevelB = 255;
  RasterScene.CueStartB = SongPosition();
  return RasterScene.CueStartB;
}

}  // namespace ket
