#include "library/raytracer/raytracer.h"

#include <cmath>
#include <numbers>

#include "common/block_walk.h"
#include "common/pixel.h"
#include "common/screen.h"
#include "common/target.h"

namespace ket {

// Constant-initialised: the ten slots hold their constructed values before any code runs.
constinit RayTracerState RayTracer;

namespace {

constexpr int32_t kTopBlockSize = 32;
constexpr int32_t kFirstBandRow = 4;
// Blocks below this size whose corners agree are filled instead of split further.
constexpr int32_t kFillBelowSize = 8;

// The angles of the texture mapping scaled to 256 texels per half turn, both as singles.
constexpr double kTexelsPerRadian = Single(256.0 / std::numbers::pi);  // 81.4873276
constexpr double kSinglePi = Single(std::numbers::pi);                 // 3.14159274

// Stands in for a zero where the samplers divide by it.
constexpr double kTinyDivisor = 0.0001;

// The three-sphere sampler's scene, in the order the spheres are solved.
struct FixedSphere {
  Vector3 Centre;
  float Radius;
};
constexpr FixedSphere kFirstSmallSphere{{0.0f, -100.0f, -100.0f}, 64.0f};
constexpr FixedSphere kSecondSmallSphere{{0.0f, 100.0f, -100.0f}, 64.0f};
constexpr FixedSphere kLargeSphere{{100.0f, 0.0f, 0.0f}, 512.0f};

// T / n in the animation means T times the double nearest 1 / n.
constexpr double Per(double n) {
  return 1.0 / n;
}

float ToSingle(double x) {
  return static_cast<float>(x);
}

Vector3 Difference(const Vector3& u, const Vector3& v) {
  return {ToSingle(static_cast<double>(u.x) - v.x), ToSingle(static_cast<double>(u.y) - v.y),
          ToSingle(static_cast<double>(u.z) - v.z)};
}

double SquaredLength(const Vector3& v) {
  return Dot3(v, v);
}

// The texel under (u, v) shaded to the level's integer part. The tables come as plain
// pointers so that the block fill keeps them in registers across its stores.
uint32_t TracedColour(const uint32_t* texture, const uint8_t* shade, Fixed16 u, Fixed16 v,
                      Fixed16 level) {
  const uint32_t texel = texture[WrappedTexelIndex(u, v)];
  return ShadeColour(texel, static_cast<uint32_t>(level) >> 16, shade);
}

// The last band reaches past the bottom row; rows at or below the target's height are
// dropped.
bool RowInTarget(const Target& target, int32_t y) {
  return y < target.height;
}

void PutSamplePixel(const RayTracerState& state, const Target& target, int32_t x, int32_t y,
                    const TraceSample& s) {
  if (s.Hit != 0 && RowInTarget(target, y))
    target.Row(y)[x] = TracedColour(state.TraceTexture, state.ShadeTable, s.U, s.V, s.Level);
}

// U, V and level of FillTracedBlock, stepped by divisions that truncate toward zero.
using TracedWalk = BlockWalk<3, TruncateDivide>;

TracedWalk::Fields Fields(const TraceSample& s) {
  return {s.U, s.V, s.Level};
}

}  // namespace

void ResetRayTracer(RayTracerState& state) {
  state = RayTracerState{};
}

void ResetRayTracer() {
  ResetRayTracer(RayTracer);
}

void PrepareTracedFrame(RayTracerState& s, int32_t width, int32_t height, float a, float b, float c,
                        int32_t time) {
  const int32_t hw = width / 2;
  const int32_t hh = height / 2;
  const float x = static_cast<float>(hw), y = static_cast<float>(hh);
  s.ViewCorners = {Vector3{-x, -y, 256.0f}, Vector3{x, -y, 256.0f}, Vector3{-x, y, 256.0f},
                   Vector3{x, y, 256.0f}};
  const AngleRotation turn(a, b, c);
  for (Vector3& corner : s.ViewCorners) corner = turn(corner);

  const double t = static_cast<float>(time);
  constexpr double kRadiusRate0 = Single(1.0 / 222.0);  // 0.0045045046

  SceneObject& first = s.SceneObjects[0];
  first.Active = 1;
  first.Centre = {ToSingle(82.0 * Sine(t * Per(1540))), ToSingle(90.0 * Sine(t * Per(1100))),
                  ToSingle(210.0 * Cosine(t * Per(1400)))};
  first.Radius = ToSingle(30.0 * Cosine(t * kRadiusRate0) + 60.0);

  SceneObject& second = s.SceneObjects[1];
  second.Active = 1;
  second.Centre.x = ToSingle(90.0 * Sine(t * Per(980)));
  second.Centre.y = ToSingle(180.0 * Cosine(t * Per(1150)) + 40.0 * Sine(t * Per(700)));
  // Centre.z stays as constructed (0): this sphere moves in the x-y plane only.
  second.Radius = ToSingle(78.0 * Sine(t * 0.001 + 6532.0) + 85.0);

  SceneObject& third = s.SceneObjects[2];
  third.Active = 1;
  third.Centre = {ToSingle(40.0 * Cosine(t * Per(266))),
                  ToSingle(80.0 * Cosine(t * Per(2150)) + 50.0 * Cosine(t * Per(560))),
                  ToSingle(30.0 * Sine(t * Per(890)))};
  third.Radius = ToSingle(98.0 * Sine(t * Per(900) + 2352.0) + 174.0);

  s.SceneObjects[3].Active = 0;

  s.Eye = {0.0f, 0.0f, 256.0f};
  s.Light = {ToSingle(300.0 * Sine(t * Per(151))), ToSingle(300.0 * Cosine(t * Per(160))),
             ToSingle(300.0 * Sine(t * Per(240)))};
}

void PrepareTracedFrame(float a, float b, float c, int32_t time) {
  PrepareTracedFrame(RayTracer, Screen.ScreenWidth, Screen.ScreenHeight, a, b, c, time);
}

Vector3 RayDirection(const RayTracerState& state, int32_t width, int32_t height, int32_t column,
                     int32_t row) {
  const auto& corners = state.ViewCorners;
  const double w = width, h = height;
  // The weights add up to (W - 1) / W, not 1: the right and bottom edges are never reached.
  const double leftWeight = w - 1.0 - column, topWeight = h - 1.0 - row;
  Vector3 d{ToSingle((leftWeight * corners[0].x + column * static_cast<double>(corners[1].x)) / w),
            ToSingle((topWeight * corners[0].y + row * static_cast<double>(corners[2].y)) / h),
            corners[0].z};
  Normalize(d);
  return d;
}

Vector3 RayDirection(int32_t column, int32_t row) {
  return RayDirection(RayTracer, Screen.ScreenWidth, Screen.ScreenHeight, column, row);
}

int32_t IntersectSpheres(RayTracerState& s, const Vector3& d) {
  // A ray that passes a sphere takes the point of nearest approach, so every finite ray hits.
  constexpr OffsetSphereRules kRules{NegativeDiscRule::NearestApproach, ZeroLeadRule::GuardTwoA};
  for (int k = 0; k < 2; ++k) {
    const SceneObject& sphere = s.SceneObjects[k];
    // The offset is never stored, so it reaches the solve in double precision.
    const Offset3 offset{static_cast<double>(sphere.Centre.x) - s.Eye.x,
                         static_cast<double>(sphere.Centre.y) - s.Eye.y,
                         static_cast<double>(sphere.Centre.z) - s.Eye.z};
    const Vector3 p = SolveOffsetSphere(offset, d, sphere.Radius, kRules).Point;
    (k == 0 ? s.HitVector0 : s.HitVector1) = p;
  }
  const double squared0 = SquaredLength(s.HitVector0);
  const double squared1 = SquaredLength(s.HitVector1);
  s.HitSpread = ToSingle(squared0 + squared1);
  if (s.HitSpread == 0.0f) s.HitSpread = ToSingle(s.HitSpread + kTinyDivisor);
  return std::isnan(squared0) || std::isnan(squared1) ? 0 : 1;
}

int32_t IntersectSpheres(const Vector3& d) {
  return IntersectSpheres(RayTracer, d);
}

void MeasureEyeDistance(RayTracerState& s) {
  const Vector3& h = s.HitVector0;
  const double dx = static_cast<double>(h.x) - s.Eye.x;
  const double dy = static_cast<double>(h.y) - s.Eye.y;
  const double dz = static_cast<double>(h.z) - s.Eye.z;
  double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (std::isnan(distance)) distance = 0.0;
  // A whole number, but a real one: far hits keep their distance and infinity stays infinite.
  s.EyeDistance = static_cast<float>(std::trunc(distance));
}

void MeasureEyeDistance() {
  MeasureEyeDistance(RayTracer);
}

TraceSample ShadeHit(const RayTracerState& state, const Vector3& p, float s) {
  TraceSample sample;

  if (s == 0.0f) s = ToSingle(s + kTinyDivisor);
  const double theta = ArcCosine(ToSingle(p.y / static_cast<double>(s)));
  const int32_t n = RealToInt32(-128.0 * theta);
  sample.U = WrapMul(WrapSub(128, n), kFixed16One);

  const double phi = ArcTangent2(p.z, p.x);
  sample.V = RealToInt32(std::fabs(phi * kTexelsPerRadian) * 65536.0);

  sample.Depth = ToSingle(1.0 / state.EyeDistance);

  // Light falls on the point as seen from between the two spheres' centres.
  const Vector3& c0 = state.SceneObjects[0].Centre;
  const Vector3& c1 = state.SceneObjects[1].Centre;
  const Vector3 middle{ToSingle(static_cast<double>(c0.x) + c1.x),
                       ToSingle(static_cast<double>(c0.y) + c1.y),
                       ToSingle(static_cast<double>(c0.z) + c1.z)};
  Vector3 towardsMiddle = Difference(middle, p);
  Vector3 fromLight = Difference(p, state.Light);
  Normalize(towardsMiddle);
  Normalize(fromLight);
  double q = Dot3(towardsMiddle, fromLight);
  if (q > 1.0) q = 1.0;
  if (q < 0.0) q = 0.0;
  const double lit = 14.0 * q;
  sample.Level = RealToInt32((3.0 * 65536.0 * lit * lit + 65536.0 * state.EyeDistance) * 0.25);

  sample.Hit = 1;
  return sample;
}

TraceSample ShadeHit(const Vector3& p, float s) {
  return ShadeHit(RayTracer, p, s);
}

TraceSample SampleRay(RayTracerState& s, int32_t width, int32_t height, int32_t column,
                      int32_t row) {
  ++s.RaysTraced;
  const Vector3 d = RayDirection(s, width, height, column, row);
  if (IntersectSpheres(s, d) == 0) return TraceSample{};
  MeasureEyeDistance(s);
  TraceSample sample = ShadeHit(s, s.HitVector0, s.HitSpread);
  sample.Object = 0;
  return sample;
}

TraceSample SampleRay(int32_t column, int32_t row) {
  return SampleRay(RayTracer, Screen.ScreenWidth, Screen.ScreenHeight, column, row);
}

void RenderTracedFrame(RayTracerState& state, const Target& target, float a, float b, float c,
                       int32_t time) {
  if (state.TraceTexture == nullptr) return;  // nothing to shade from: refuse
  const int32_t width = target.width, height = target.height;
  PrepareTracedFrame(state, width, height, a, b, c, time);
  const int32_t blocks = width / kTopBlockSize;
  const auto band = [&](int32_t y) {
    for (int32_t i = 0; i < blocks; ++i) {
      TraceBlock(state, target, kTopBlockSize * i, y, kTopBlockSize, nullptr, nullptr, nullptr,
                 nullptr);
    }
  };
  const int32_t bands = height == 480 ? 480 / kTopBlockSize : (height - 16) / kTopBlockSize;
  for (int32_t k = 0; k < bands; ++k) band(kFirstBandRow + kTopBlockSize * k);
  // At 240 rows the seven bands stop at row 227; one more, starting higher, covers the rest.
  if (height == 240) band(228);
}

void RenderTracedFrame(uint32_t* target, float a, float b, float c, int32_t time) {
  RenderTracedFrame(RayTracer, ScreenTarget(target), a, b, c, time);
}

void TraceBlock(RayTracerState& state, const Target& target, int32_t x, int32_t y, int32_t size,
                const TraceSample* tl, const TraceSample* tr, const TraceSample* bl,
                const TraceSample* br) {
  if (state.TraceTexture == nullptr) return;
  const auto sample = [&](int32_t column, int32_t row) {
    return SampleRay(state, target.width, target.height, column, row);
  };
  // Received corners are copied; absent ones are traced, in this order.
  const TraceSample topLeft = tl != nullptr ? *tl : sample(x, y);
  const TraceSample topRight = tr != nullptr ? *tr : sample(x + size, y);
  const TraceSample bottomLeft = bl != nullptr ? *bl : sample(x, y + size);
  const TraceSample bottomRight = br != nullptr ? *br : sample(x + size, y + size);

  const bool anyHit = (topLeft.Hit | topRight.Hit | bottomLeft.Hit | bottomRight.Hit) != 0;
  if (!anyHit) return;

  const bool allHit =
      topLeft.Hit != 0 && topRight.Hit != 0 && bottomLeft.Hit != 0 && bottomRight.Hit != 0;
  const bool agree = allHit && topLeft.Object == topRight.Object &&
                     topRight.Object == bottomLeft.Object &&
                     bottomLeft.Object == bottomRight.Object;
  if (agree && size < kFillBelowSize) {
    FillTracedBlock(state, target, x, y, size, topLeft, topRight, bottomLeft, bottomRight);
    return;
  }

  if (size > 2) {
    const int32_t h = size / 2;
    const TraceSample topMiddle = sample(x + h, y);
    const TraceSample middleLeft = sample(x, y + h);
    const TraceSample centre = sample(x + h, y + h);
    const TraceSample middleRight = sample(x + size, y + h);
    const TraceSample bottomMiddle = sample(x + h, y + size);
    // Outer corners go down as they came: an absent one is traced again by the child, which
    // gives the same sample, so only the midpoints are shared.
    TraceBlock(state, target, x, y, h, tl, &topMiddle, &middleLeft, &centre);
    TraceBlock(state, target, x + h, y, h, &topMiddle, tr, &centre, &middleRight);
    TraceBlock(state, target, x, y + h, h, &middleLeft, &centre, bl, &bottomMiddle);
    TraceBlock(state, target, x + h, y + h, h, &centre, &middleRight, &bottomMiddle, br);
  } else if (size == 2) {
    // Samples taken two pixels apart are drawn at the adjacent pixels.
    PutSamplePixel(state, target, x, y, topLeft);
    PutSamplePixel(state, target, x + 1, y, topRight);
    PutSamplePixel(state, target, x, y + 1, bottomLeft);
    PutSamplePixel(state, target, x + 1, y + 1, bottomRight);
  }
}

void TraceBlock(uint32_t* target, int32_t x, int32_t y, int32_t size, const TraceSample* tl,
                const TraceSample* tr, const TraceSample* bl, const TraceSample* br) {
  TraceBlock(RayTracer, ScreenTarget(target), x, y, size, tl, tr, bl, br);
}

void FillTracedBlock(const RayTracerState& state, const Target& target, int32_t x, int32_t y,
                     int32_t size, TraceSample tl, TraceSample tr, TraceSample bl, TraceSample br) {
  // No pixels (and the steps would divide by zero), or no texture to shade from.
  if (size <= 0 || state.TraceTexture == nullptr) return;
  const uint32_t* texture = state.TraceTexture;
  const uint8_t* shade = state.ShadeTable;
  TracedWalk walk(Fields(tl), Fields(tr), Fields(bl), Fields(br), TruncateDivide{size});
  for (int32_t j = 0; j < size && RowInTarget(target, y + j); ++j) {
    uint32_t* pixel = target.Row(y + j) + x;
    int32_t pu = walk.Left[0], pv = walk.Left[1], pl = walk.Left[2];
    for (int32_t i = 0; i < size; ++i) {
      pixel[i] = TracedColour(texture, shade, pu, pv, pl);
      pu = WrapAdd(pu, walk.StepX[0]);
      pv = WrapAdd(pv, walk.StepX[1]);
      pl = WrapAdd(pl, walk.StepX[2]);
    }
    walk.NextRow();
  }
}

void FillTracedBlock(uint32_t* target, int32_t x, int32_t y, int32_t size, TraceSample tl,
                     TraceSample tr, TraceSample bl, TraceSample br) {
  FillTracedBlock(RayTracer, ScreenTarget(target), x, y, size, tl, tr, bl, br);
}

TraceSample TraceSphere(const Vector3& centre, float radius, const Vector3& eye,
                        const Vector3& direction) {
  constexpr OffsetSphereRules kRules{NegativeDiscRule::Miss, ZeroLeadRule::GuardA};
  const OffsetSphereSolution solution = SolveOffsetSphere(centre, direction, radius, kRules);
  if (!solution.Met) return TraceSample{};
  const Vector3& p = solution.Point;
  const double squared = SquaredLength(p);
  if (std::isnan(squared)) return TraceSample{};

  TraceSample sample;
  double length = std::sqrt(squared);
  if (length == 0.0) length += kTinyDivisor;
  const double theta = ArcCosine(ToSingle(p.y / length));
  sample.U = RealToInt32(std::fabs(256.0 * theta) * 65536.0);
  const double phi = ArcTangent2(p.z, p.x);
  sample.V = RealToInt32(std::fabs(256.0 * phi / kSinglePi) * 65536.0);

  const double dx = static_cast<double>(p.x) - eye.x;
  const double dy = static_cast<double>(p.y) - eye.y;
  const double dz = static_cast<double>(p.z) - eye.z;
  double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (std::isnan(distance)) distance = 0.0;
  // The depth is kept as an unsigned 32-bit count of 1/65536 units.
  sample.Depth = static_cast<float>(static_cast<uint32_t>(RealToInt32(65536.0 * distance)));
  sample.Hit = 1;
  return sample;
}

TraceSample TraceThreeSpheres(const Vector3& direction, const Vector3& eye) {
  Vector3 d = direction;
  Normalize(d);
  TraceSample first = TraceSphere(kFirstSmallSphere.Centre, kFirstSmallSphere.Radius, eye, d);
  TraceSample second = TraceSphere(kSecondSmallSphere.Centre, kSecondSmallSphere.Radius, eye, d);
  first.Object = 1;
  second.Object = 2;
  if (first.Hit != 0 && second.Hit != 0) return first.Depth < second.Depth ? first : second;
  if (first.Hit != 0) return first;
  if (second.Hit != 0) return second;
  // Every direction meets the large sphere, which encloses the origin.
  return TraceSphere(kLargeSphere.Centre, kLargeSphere.Radius, eye, d);
}

}  // namespace ket
