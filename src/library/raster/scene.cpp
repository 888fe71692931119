// Depth sort, the arrow burst, the picture strip and the two cues.
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "common/arith.h"
#include "common/screen.h"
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

// A pixel point of the arrow as a vertex; FillFlatAdd uses neither z nor u, v.
PolyVertex Corner(Point p) {
  return {p.x, p.y, 0, 0, 0};
}

// E + s * D, each coordinate cut toward zero.
Point Offset(Point e, double s, Direction d) {
  return {RealToInt32(e.x + s * d.x), RealToInt32(e.y + s * d.y)};
}

void DrawArrow(Point centre, Point e1, Point e2, Direction d, Direction p, Direction q,
               int32_t halfShaft, int32_t halfHead, int32_t headLength, int32_t k,
               uint32_t* target) {
  // Grey shaft and head first, then the white core at half the widths and half the head.
  const int32_t m = halfShaft, r = halfHead, h = headLength;
  FillFlatAdd(Corner(Offset(centre, m, p)), Corner(Offset(centre, m, q)), Corner(Offset(e1, m, p)),
              target, kArrowBodyColour, k);
  FillFlatAdd(Corner(Offset(e1, m, q)), Corner(Offset(centre, m, q)), Corner(Offset(e1, m, p)),
              target, kArrowBodyColour, k);
  FillFlatAdd(Corner(Offset(e1, r, q)), Corner(Offset(e1, h, d)), Corner(Offset(e1, r, p)), target,
              kArrowBodyColour, k);
  const int32_t m2 = m / 2, r2 = r / 2, h2 = h / 2;
  FillFlatAdd(Corner(Offset(centre, m2, p)), Corner(Offset(centre, m2, q)),
              Corner(Offset(e2, m2, p)), target, kArrowCoreColour, k);
  FillFlatAdd(Corner(Offset(e2, m2, q)), Corner(Offset(centre, m2, q)), Corner(Offset(e2, m2, p)),
              target, kArrowCoreColour, k);
  FillFlatAdd(Corner(Offset(e2, r2, q)), Corner(Offset(e2, h2, d)), Corner(Offset(e2, r2, p)),
              target, kArrowCoreColour, k);
}

// The song position a cue stamps: 128 rows to an order.
int32_t SongPosition() {
  return WrapAdd(WrapMul(Show.MusicOrder, 128), Show.MusicRow);
}

}  // namespace

void SortByDepth(int32_t lo, int32_t hi) {
  auto& keys = RasterScene.DepthKeys;
  auto& order = RasterScene.DepthOrder;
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
    if (lo < j) SortByDepth(lo, j);
    lo = i;
  }
}

void DrawArrowBurst(int32_t cx, int32_t cy, int32_t time, int32_t k, uint32_t* target) {
  RasterSceneState& s = RasterScene;
  const int32_t width = Screen.ScreenWidth;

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
    const Point e1 = Offset(centre, length, d);
    const Point e2 = Offset(centre, WrapAdd(length, 1), d);
    DrawArrow(centre, e1, e2, d, p, q, halfShaft, halfHead, headLength, k, target);
  }
}

void DrawPictureStrip(int32_t firstRow, int32_t rows, int32_t cx, int32_t cy, float angle,
                      float scale, int32_t slot, int32_t k, uint32_t* target) {
  // An empty or unknown slot has no picture to read: draw nothing rather than fault.
  if (slot < 0 || slot >= kPictureSlots) return;
  const uint32_t* picture = Screen.PictureTable[static_cast<size_t>(slot)];
  if (picture == nullptr) return;

  int32_t halfWidth = 256;
  int32_t halfHeight = WrapSub(rows, 1);
  if (Screen.ScreenWidth == 640) {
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
  FillTexturedAddScaled(corners[0], corners[1], corners[2], target, picture, k);
  FillTexturedAddScaled(corners[1], corners[2], corners[3], target, picture, k);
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
