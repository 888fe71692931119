#include "library/raytracer/raytracer.h"

#include <gtest/gtest.h>

#include "golden.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <vector>

#include "common/pixel.h"
#include "common/screen.h"

namespace ket {
namespace {

constexpr uint32_t kUnwritten = 0xDEADBEEF;  // its top byte can never come from ShadeColour
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A texture whose channels all vary with both coordinates, and a shade table whose rows
// are all different, so a wrong texel or level shows in the colour.
std::vector<uint32_t> TestTexture() {
  std::vector<uint32_t> texture(256 * 256);
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint32_t u = 0; u < 256; ++u) {
      texture[v * 256 + u] =
          ((u * 37 + v * 11) & 255) << 16 | ((u ^ v) & 255) << 8 | ((v * 5 + u) & 255);
    }
  }
  return texture;
}

std::vector<uint8_t> TestShadeTable() {
  std::vector<uint8_t> table(256 * 256);
  for (uint32_t level = 0; level < 256; ++level) {
    for (uint32_t x = 0; x < 256; ++x) table[level * 256 + x] = static_cast<uint8_t>(x ^ level);
  }
  return table;
}

class RayTracerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRayTracer();
    RayTracer.TraceTexture = texture_.data();
    RayTracer.ShadeTable = shade_.data();
    UseScreen(320, 240);
  }
  void TearDown() override {
    ResetRayTracer();
    ResetSharedState();
  }

  // A target of width x height pixels with guard rows above and below it, all unwritten.
  void UseScreen(int32_t width, int32_t height) {
    Screen.ScreenWidth = width;
    Screen.ScreenHeight = height;
    buffer_.assign(static_cast<size_t>(width) * (height + 2 * kGuardRows), kUnwritten);
  }
  uint32_t* Target() { return buffer_.data() + kGuardRows * Screen.ScreenWidth; }
  uint32_t Pixel(int32_t x, int32_t y) { return Target()[y * Screen.ScreenWidth + x]; }
  uint32_t Colour(const TraceSample& s) const {
    return ShadeColour(texture_[WrappedTexelIndex(s.U, s.V)], static_cast<uint32_t>(s.Level) >> 16,
                       shade_.data());
  }
  bool GuardsUntouched() const {
    const size_t guard = static_cast<size_t>(kGuardRows) * Screen.ScreenWidth;
    for (size_t i = 0; i < guard; ++i) {
      if (buffer_[i] != kUnwritten || buffer_[buffer_.size() - 1 - i] != kUnwritten) return false;
    }
    return true;
  }
  int CountWritten(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int written = 0;
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) written += Pixel(x, y) != kUnwritten;
    }
    return written;
  }

  // Turned-off view: every ray direction is not a number, so every sample misses.
  static void BlindView() {
    const float inf = std::numeric_limits<float>::infinity();
    RayTracer.ViewCorners.fill(Vector3{inf, inf, inf});
  }

  static constexpr int32_t kGuardRows = 40;  // more than the bands reach past the last row
  std::vector<uint32_t> texture_ = TestTexture();
  std::vector<uint8_t> shade_ = TestShadeTable();
  std::vector<uint32_t> buffer_;
};

void ExpectVector(const Vector3& got, const Vector3& expected, const char* what) {
  EXPECT_EQ(got.x, expected.x) << what;
  EXPECT_EQ(got.y, expected.y) << what;
  EXPECT_EQ(got.z, expected.z) << what;
}

void ExpectSame(const TraceSample& a, const TraceSample& b) {
  EXPECT_EQ(a.U, b.U);
  EXPECT_EQ(a.V, b.V);
  EXPECT_EQ(a.Hit, b.Hit);
  EXPECT_EQ(a.Depth, b.Depth);
  EXPECT_EQ(a.Level, b.Level);
  EXPECT_EQ(a.Object, b.Object);
}

// ---- Scene and camera -----------------------------------------------------------------

TEST_F(RayTracerTest, SlotsStartAsConstructedAndResetRestoresThem) {
  const RayTracerState fresh{};
  PrepareTracedFrame(0.3f, 0.2f, 0.1f, 777);
  ResetRayTracer();
  for (const RayTracerState* state : {&fresh, static_cast<const RayTracerState*>(&RayTracer)}) {
    for (const SceneObject& object : state->SceneObjects) {
      EXPECT_EQ(object.Active, 0);
      ExpectVector(object.Centre, {0, 0, 0}, "centre");
      EXPECT_EQ(object.Radius, 64.0f);
    }
    ExpectVector(state->Eye, {0, 0, 0}, "eye");
    ExpectVector(state->Light, {0, 0, 0}, "light");
    for (const Vector3& corner : state->ViewCorners) ExpectVector(corner, {0, 0, 0}, "corner");
  }
}

struct CornerCase {
  int32_t width, height;
  std::array<Vector3, 4> corners;
};

TEST_F(RayTracerTest, ViewCornersUnturned) {
  const CornerCase cases[] = {
      {320, 240, {{{-160, -120, 256}, {160, -120, 256}, {-160, 120, 256}, {160, 120, 256}}}},
      {640, 480, {{{-320, -240, 256}, {320, -240, 256}, {-320, 240, 256}, {320, 240, 256}}}},
  };
  for (const auto& c : cases) {
    UseScreen(c.width, c.height);
    PrepareTracedFrame(0, 0, 0, 0);
    for (int k = 0; k < 4; ++k) ExpectVector(RayTracer.ViewCorners[k], c.corners[k], "corner");
  }
  // Turned, they are the turned corners and are not normalised.
  PrepareTracedFrame(0.4f, -1.1f, 2.5f, 0);
  const AngleRotation turn(0.4f, -1.1f, 2.5f);
  ExpectVector(RayTracer.ViewCorners[3], turn({320, 240, 256}), "turned corner");
}

TEST_F(RayTracerTest, SceneAtTimeZero) {
  PrepareTracedFrame(0, 0, 0, 0);
  const auto& o = RayTracer.SceneObjects;
  ExpectVector(o[0].Centre, {0, 0, 210}, "slot 0");
  EXPECT_EQ(o[0].Radius, 90.0f);
  ExpectVector(o[1].Centre, {0, 180, 0}, "slot 1");
  EXPECT_NEAR(o[1].Radius, 39.1178, 1e-4);
  ExpectVector(o[2].Centre, {40, 130, 0}, "slot 2");
  EXPECT_NEAR(o[2].Radius, 259.148, 1e-3);
  EXPECT_EQ(o[0].Active + o[1].Active + o[2].Active, 3);
  EXPECT_EQ(o[3].Active, 0);
  ExpectVector(RayTracer.Light, {0, 300, 0}, "light");
  ExpectVector(RayTracer.Eye, {0, 0, 256}, "eye");
}

TEST_F(RayTracerTest, SceneRatesUseReciprocalsAndSingleTime) {
  // Time 16777217 is not a single; the scene runs on its nearest single, 16777216.
  const int32_t time = 16777217;
  PrepareTracedFrame(0, 0, 0, time);
  const double t = 16777216.0;
  const auto& o = RayTracer.SceneObjects;
  EXPECT_EQ(o[0].Centre.x, static_cast<float>(82.0 * std::sin(t * (1.0 / 1540.0))));
  EXPECT_EQ(o[0].Radius,
            static_cast<float>(30.0 * std::cos(t * static_cast<double>(1.0f / 222.0f)) + 60.0));
  EXPECT_EQ(o[1].Radius, static_cast<float>(78.0 * std::sin(t * 0.001 + 6532.0) + 85.0));
  EXPECT_EQ(o[2].Radius, static_cast<float>(98.0 * std::sin(t * (1.0 / 900.0) + 2352.0) + 174.0));
  EXPECT_EQ(RayTracer.Light.y, static_cast<float>(300.0 * std::cos(t * (1.0 / 160.0))));
}

TEST_F(RayTracerTest, UnanimatedFieldsStayPut) {
  for (int32_t time = -100000; time <= 100000; time += 3917) {
    PrepareTracedFrame(0.1f, 0.2f, 0.3f, time);
    EXPECT_EQ(RayTracer.SceneObjects[1].Centre.z, 0.0f) << time;
    for (int k = 4; k < kSceneObjectCount; ++k) {
      EXPECT_EQ(RayTracer.SceneObjects[k].Radius, 64.0f);
      EXPECT_EQ(RayTracer.SceneObjects[k].Active, 0);
    }
    for (int k = 0; k < 3; ++k) EXPECT_GT(RayTracer.SceneObjects[k].Radius, 0.0f);
  }
}

// ---- Ray sampling and shading ---------------------------------------------------------

struct DirectionCase {
  int32_t width, height, column, row;
  Vector3 unnormalised;
};

TEST_F(RayTracerTest, RayDirectionsInterpolateTheCorners) {
  const DirectionCase cases[] = {
      {320, 240, 0, 0, {-159.5f, -119.5f, 256}},   {320, 240, 160, 120, {0.5f, 0.5f, 256}},
      {320, 240, 320, 240, {160.5f, 120.5f, 256}},  // past the screen: a block's far corner
      {640, 480, 639, 479, {319.5f, 239.5f, 256}}, {640, 480, 0, 479, {-319.5f, 239.5f, 256}},
  };
  for (const auto& c : cases) {
    UseScreen(c.width, c.height);
    PrepareTracedFrame(0, 0, 0, 0);
    Vector3 expected = c.unnormalised;
    Normalize(expected);
    ExpectVector(RayDirection(c.column, c.row), expected, "direction");
  }
}

TEST_F(RayTracerTest, IntersectSpheresTakesTheNearestApproachOnAMiss) {
  RayTracer.Eye = {0, 0, 256};
  RayTracer.SceneObjects[0] = {1, {100, 0, 206}, 10};  // offset (100, 0, -50)
  RayTracer.SceneObjects[1] = {1, {0, -80, 226}, 10};  // offset (0, -80, -30)
  EXPECT_EQ(IntersectSpheres({0, 0, 1}), 1);
  ExpectVector(RayTracer.HitVector0, {100, 0, 0}, "first");
  ExpectVector(RayTracer.HitVector1, {0, -80, 0}, "second");
  EXPECT_EQ(RayTracer.HitSpread, 16400.0f);

  // Both points at the origin: the spread is never left at zero.
  RayTracer.SceneObjects[0] = {1, {0, 0, 256}, 0};
  RayTracer.SceneObjects[1] = {1, {0, 0, 256}, 0};
  EXPECT_EQ(IntersectSpheres({0, 0, 1}), 1);
  EXPECT_EQ(RayTracer.HitSpread, 0.0001f);

  // The offset Centre - Eye is a difference nothing stores, so it keeps double precision:
  // 257 + 2^-23 has no single of its own, while b = 2 C.d is held as the single 514. The
  // nearest approach t = -257 then leaves P.x = 2^-23 (a single offset of 257 would give 0).
  RayTracer.Eye = {-256, 0, 0};
  RayTracer.SceneObjects[0] = {1, {1.0f + 0x1p-23f, 0, 0}, 0};
  RayTracer.SceneObjects[1] = {1, {1.0f + 0x1p-23f, 3, 0}, 0};
  EXPECT_EQ(IntersectSpheres({1, 0, 0}), 1);
  ExpectVector(RayTracer.HitVector0, {0x1p-23f, 0, 0}, "first, offset in double");
  ExpectVector(RayTracer.HitVector1, {0x1p-23f, 3, 0}, "second, offset in double");

  EXPECT_EQ(IntersectSpheres({kNaN, kNaN, kNaN}), 0);
}

TEST_F(RayTracerTest, MeasureEyeDistanceTruncatesToAWholeNumber) {
  RayTracer.Eye = {0, 0, 256};
  const std::pair<Vector3, float> cases[] = {
      {{3, 4, 256}, 5.0f},
      {{0, 0, 263.9f}, 7.0f},
      {{0, 0, 0}, 256.0f},
      {{kNaN, 0, 0}, 0.0f},
      // A real truncated toward zero, not a 32-bit integer: far hits keep their distance.
      {{3e9f, 0, 256}, 3e9f},
      {{0, -5e12f, 256}, 5e12f},
      {{std::numeric_limits<float>::infinity(), 0, 0}, std::numeric_limits<float>::infinity()},
  };
  for (const auto& [hit, distance] : cases) {
    RayTracer.HitVector0 = hit;
    MeasureEyeDistance();
    EXPECT_EQ(RayTracer.EyeDistance, distance) << hit.x << " " << hit.z;
  }
}

struct ShadeCase {
  const char* what;
  Vector3 p;
  float s;
  Vector3 light;
  float eye_distance;
  Fixed16 u, v, level;
};

TEST_F(RayTracerTest, ShadeHitCoordinatesAndLevels) {
  // Both centres at the origin, so the light term compares (0 - P) with (P - Light).
  const ShadeCase cases[] = {
      // theta = pi/2: U = (128 + 201) x 65536. phi = pi and the single 256/pi make V just
      // short of 256. Facing the light fully, at eye distance 0, the level is 147.
      {"facing", {0, 0, -10}, 100, {0, 0, -20}, 0, 329 << 16, 16777215, 147 << 16},
      // Facing away (q < 0 clamps to 0) at eye distance 100: level 25, depth 1/100.
      {"away", {0, 0, -10}, 100, {0, 0, 0}, 100, 329 << 16, 16777215, 25 << 16},
      // P.y / s = 0.5: theta = pi/3, 128 theta = 134.04. phi = pi/2 gives V = 128.
      {"upper", {10, 50, 0}, 100, {0, 0, 0}, 0, 262 << 16, 8388607, 0},
      // P.y / s = -0.5: theta = 2 pi/3, 128 theta = 268.08.
      {"lower", {-10, -50, 0}, 100, {0, 0, 0}, 0, 396 << 16, 8388607, 0},
      // P.y / s = -0.0: theta = -pi/2 and U = (128 - 201) x 65536.
      {"negative zero", {0, -0.0f, 10}, 100, {0, 0, 0}, 0, -73 * 65536, 0, 0},
      // s = 0 is replaced by 0.0001: P.y / s is about 0.5 again.
      {"zero spread", {0, 0.00005f, 10}, 0, {0, 0, 0}, 0, 262 << 16, 0, 0},
  };
  for (const auto& c : cases) {
    RayTracer.Light = c.light;
    RayTracer.EyeDistance = c.eye_distance;
    const TraceSample s = ShadeHit(c.p, c.s);
    EXPECT_EQ(s.Hit, 1) << c.what;
    EXPECT_EQ(s.U, c.u) << c.what;
    EXPECT_EQ(s.V, c.v) << c.what;
    EXPECT_EQ(s.Level, c.level) << c.what;
    EXPECT_EQ(s.Depth, static_cast<float>(1.0 / c.eye_distance)) << c.what;
    EXPECT_EQ(s.Object, 0) << c.what;
  }
  // The texture column of theta = pi/2 wraps to 73.
  EXPECT_EQ(WrappedTexelIndex(329 << 16, 0), 73u);
}

TEST_F(RayTracerTest, SampleRayIsRepeatableAndMissesOnlyOnNaN) {
  PrepareTracedFrame(0.5f, 0.25f, -0.75f, 4321);
  const TraceSample first = SampleRay(123, 45);
  SampleRay(7, 200);  // disturbs the process-wide scratch results
  const TraceSample again = SampleRay(123, 45);
  ExpectSame(first, again);
  EXPECT_EQ(first.Hit, 1);

  BlindView();
  ExpectSame(SampleRay(10, 10), TraceSample{});
}

// ---- Block renderer -------------------------------------------------------------------

TEST_F(RayTracerTest, TopLevelBlockTraces121RaysAndFillsAll1024Pixels) {
  PrepareTracedFrame(0.2f, 0.1f, 0.0f, 500);
  const uint64_t before = RayTracer.RaysTraced;
  TraceBlock(Target(), 64, 36, 32, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(RayTracer.RaysTraced - before, 121u);
  EXPECT_EQ(CountWritten(64, 36, 96, 68), 32 * 32);
  EXPECT_EQ(CountWritten(0, 0, 320, 240), 32 * 32);
  // The block is interpolated at a 4-pixel spacing: each 4x4 corner pixel is its sample.
  for (const auto& [x, y] : {std::pair{64, 36}, {68, 36}, {92, 64}, {80, 52}}) {
    EXPECT_EQ(Pixel(x, y), Colour(SampleRay(x, y))) << x << "," << y;
  }
}

TEST_F(RayTracerTest, BlockWithoutHitsIsLeftAlone) {
  BlindView();
  const uint64_t before = RayTracer.RaysTraced;
  TraceBlock(Target(), 0, 4, 32, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(RayTracer.RaysTraced - before, 4u);
  EXPECT_EQ(CountWritten(0, 0, 320, 240), 0);
}

TEST_F(RayTracerTest, SmallestBlocksDrawTheCornersThatHit) {
  // Corner directions interpolate to (column / W, row / H, 0): only (0, 0) is the zero
  // direction, whose ray misses.
  RayTracer.ViewCorners = {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{}};
  RayTracer.SceneObjects[0].Radius = 30;
  ASSERT_EQ(SampleRay(0, 0).Hit, 0);
  TraceBlock(Target(), 0, 0, 2, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Pixel(0, 0), kUnwritten);
  // The other corners were sampled two pixels away and land on the adjacent pixels.
  EXPECT_EQ(Pixel(1, 0), Colour(SampleRay(2, 0)));
  EXPECT_EQ(Pixel(0, 1), Colour(SampleRay(0, 2)));
  EXPECT_EQ(Pixel(1, 1), Colour(SampleRay(2, 2)));
  EXPECT_EQ(CountWritten(0, 0, 320, 240), 3);
}

TEST_F(RayTracerTest, CornersOfDifferentObjectsSplitTheBlock) {
  PrepareTracedFrame(0, 0, 0, 0);
  const auto sample = [](Fixed16 u, int32_t object) {
    TraceSample s;
    s.U = u;
    s.V = 3 << 16;
    s.Level = 100 << 16;
    s.Hit = 1;
    s.Object = object;
    return s;
  };
  // Agreeing references: filled at once, no ray traced.
  const TraceSample a = sample(0, 0), b = sample(4 << 16, 0), c = sample(8 << 16, 0);
  uint64_t before = RayTracer.RaysTraced;
  TraceBlock(Target(), 40, 40, 4, &a, &b, &a, &b);
  EXPECT_EQ(RayTracer.RaysTraced - before, 0u);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Pixel(40 + i, 43), Colour(sample(i << 16, 0)));

  // One corner of another object: five midpoints are traced and the top-left quarter,
  // whose corners now disagree, draws its four samples one pixel each.
  const TraceSample other = sample(0, 1);
  before = RayTracer.RaysTraced;
  TraceBlock(Target(), 80, 40, 4, &other, &b, &c, &b);
  EXPECT_EQ(RayTracer.RaysTraced - before, 5u);
  EXPECT_EQ(Pixel(80, 40), Colour(other));
  EXPECT_EQ(Pixel(81, 40), Colour(SampleRay(82, 40)));
  EXPECT_EQ(Pixel(80, 41), Colour(SampleRay(80, 42)));
  EXPECT_EQ(Pixel(81, 41), Colour(SampleRay(82, 42)));
  EXPECT_EQ(CountWritten(80, 40, 84, 44), 16);
}

TEST_F(RayTracerTest, AgreeingSizeTwoBlockIsInterpolated) {
  TraceSample tl, tr;
  tl.Hit = tr.Hit = 1;
  tl.U = 10 << 16;
  tr.U = 12 << 16;  // dx = one texel per pixel
  tl.Level = tr.Level = 50 << 16;
  TraceBlock(Target(), 0, 10, 2, &tl, &tr, &tl, &tr);
  TraceSample middle = tl;
  middle.U = 11 << 16;
  EXPECT_EQ(Pixel(0, 10), Colour(tl));
  EXPECT_EQ(Pixel(1, 10), Colour(middle));
  EXPECT_EQ(Pixel(1, 11), Colour(middle));
}

struct FillCase {
  const char* what;
  Fixed16 tl, tr, bl, br;  // the U of the corners (V and Level fixed)
  std::array<int32_t, 4> top_row_columns;
  std::array<int32_t, 4> bottom_row_columns;
};

TEST_F(RayTracerTest, FillTracedBlockSteps) {
  const FillCase cases[] = {
      {"flat", 7 << 16, 7 << 16, 7 << 16, 7 << 16, {7, 7, 7, 7}, {7, 7, 7, 7}},
      {"one texel per pixel", 5 << 16, 9 << 16, 5 << 16, 9 << 16, {5, 6, 7, 8}, {5, 6, 7, 8}},
      // -3 / 4 truncates to 0, where flooring would have stepped down to column 4.
      {"truncating",
       (5 << 16) + 1,
       (5 << 16) - 2,
       (5 << 16) + 1,
       (5 << 16) - 2,
       {5, 5, 5, 5},
       {5, 5, 5, 5}},
      // The step grows by ((8 - 0) / 4 - 1) / 4 = 0.25 texel a row: 1.75 per pixel on row 3.
      {"bilinear", 0, 4 << 16, 0, 8 << 16, {0, 1, 2, 3}, {0, 1, 3, 5}},
      {"leftward",
       200 << 16,
       196 << 16,
       200 << 16,
       196 << 16,
       {200, 199, 198, 197},
       {200, 199, 198, 197}},
  };
  for (const auto& c : cases) {
    TraceSample tl, tr, bl, br;
    tl.U = c.tl, tr.U = c.tr, bl.U = c.bl, br.U = c.br;
    for (TraceSample* s : {&tl, &tr, &bl, &br}) s->Level = 9 << 16, s->V = 2 << 16;
    FillTracedBlock(Target(), 100, 100, 4, tl, tr, bl, br);
    for (int32_t i = 0; i < 4; ++i) {
      TraceSample top = tl, bottom = tl;
      top.U = c.top_row_columns[i] << 16;
      bottom.U = c.bottom_row_columns[i] << 16;
      EXPECT_EQ(Pixel(100 + i, 100), Colour(top)) << c.what << " column " << i;
      EXPECT_EQ(Pixel(100 + i, 103), Colour(bottom)) << c.what << " column " << i;
    }
  }
}

TEST_F(RayTracerTest, FillTracedBlockWrapsInsteadOfOverflowing) {
  TraceSample tl, tr;
  tl.Level = 0x7FFF0000;   // level 255
  tr.Level = -0x7FFF0000;  // the difference wraps to +2 levels: half a level per pixel
  FillTracedBlock(Target(), 0, 20, 4, tl, tr, tl, tr);
  const Fixed16 levels[] = {0x7FFF0000, 0x7FFF8000, static_cast<Fixed16>(0x80000000u),
                            static_cast<Fixed16>(0x80008000u)};
  for (int32_t i = 0; i < 4; ++i) {
    TraceSample expected;
    expected.Level = levels[i];
    EXPECT_EQ(Pixel(i, 20), Colour(expected)) << i;
  }
}

TEST_F(RayTracerTest, NothingIsWrittenBelowTheLastRow) {
  TraceSample s;
  s.Hit = 1;
  FillTracedBlock(Target(), 8, 238, 4, s, s, s, s);
  EXPECT_EQ(CountWritten(8, 238, 12, 240), 8);
  // A smallest block straddling the last row: its upper corners belong to another object,
  // so each corner draws its own pixel and the lower two fall below the target.
  PrepareTracedFrame(0, 0, 0, 0);
  s.Object = 1;
  TraceBlock(Target(), 20, 239, 2, &s, &s, nullptr, nullptr);
  EXPECT_EQ(CountWritten(20, 239, 22, 240), 2);
  EXPECT_TRUE(GuardsUntouched());
}

// ---- Whole frames ---------------------------------------------------------------------

struct FrameCase {
  int32_t width, height;
  float a, b, c;
  int32_t time;
  uint64_t hash;
};

// Without a texture there is nothing to draw from: the renderers refuse and write nothing.
TEST_F(RayTracerTest, NoTextureDrawsNothing) {
  ResetRayTracer();
  ASSERT_EQ(RayTracer.TraceTexture, nullptr);
  RenderTracedFrame(Target(), 0.1f, 0.2f, 0.3f, 1000);
  PrepareTracedFrame(0.0f, 0.0f, 0.0f, 0);
  TraceBlock(Target(), 0, 4, 32, nullptr, nullptr, nullptr, nullptr);
  TraceSample hit;
  hit.Hit = 1;
  FillTracedBlock(Target(), 64, 4, 4, hit, hit, hit, hit);
  EXPECT_EQ(CountWritten(0, 0, 320, 240), 0);
  EXPECT_TRUE(GuardsUntouched());
}

TEST_F(RayTracerTest, RenderTracedFrameGolden) {
  const FrameCase cases[] = {
      {320, 240, 0.0f, 0.0f, 0.0f, 0, 0x5d7159bbeb387caf},
      {320, 240, 0.3f, -0.2f, 0.1f, 1234, 0xd739ea036056146d},
      {320, 240, 1.0f, 0.5f, -0.7f, 98765, 0x7163cf331ca22c76},
      {640, 480, 0.0f, 0.0f, 0.0f, 0, 0xea99f644e9e41df6},
      {640, 480, -0.4f, 0.9f, 2.0f, 20000, 0x5f334cc072db5da9},
      {640, 480, 0.0f, 0.0f, 3.1f, -5000, 0x57beaf2c09284434},
  };
  for (const auto& c : cases) {
    UseScreen(c.width, c.height);
    const uint64_t before = RayTracer.RaysTraced;
    RenderTracedFrame(Target(), c.a, c.b, c.c, c.time);
    const int32_t bands = c.height == 480 ? 15 : 8;
    EXPECT_EQ(RayTracer.RaysTraced - before, 121u * bands * (c.width / 32));
    EXPECT_TRUE(GuardsUntouched());
    EXPECT_EQ(CountWritten(0, 0, c.width, 4), 0);
    EXPECT_EQ(CountWritten(0, 4, c.width, c.height), c.width * (c.height - 4));
    const uint64_t hash =
        golden::Fnv1aPixels(Target(), static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    EXPECT_EQ(hash, c.hash) << c.width << "x" << c.height << " time " << c.time << std::hex
                            << " hash 0x" << hash;
  }
}

// ---- Three-sphere sampler -------------------------------------------------------------

struct ThreeSphereCase {
  const char* what;
  Vector3 direction;
  int32_t hit;
  int32_t object;
  int32_t u_whole;  // U >> 16
};

TEST(ThreeSpheres, PicksTheSphereTheDirectionMeets) {
  const ThreeSphereCase cases[] = {
      // Neither small sphere: the large one, t = 502.14, P = (100, 0, -502.14), theta = pi/2.
      {"ahead", {0, 0, -1}, 1, 0, 402},
      {"ahead, unnormalised", {0, 0, -5}, 1, 0, 402},
      {"first small", {0, -1, -1}, 1, 1, -1},
      {"second small", {0, 1, -1}, 1, 2, -1},
      {"first small, reversed", {0, 1, 1}, 1, 1, -1},
      // A zero direction normalises to NaNs: every solve is the all-zero record.
      {"zero", {0, 0, 0}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const TraceSample s = TraceThreeSpheres(c.direction, {0, 0, 0});
    EXPECT_EQ(s.Hit, c.hit) << c.what;
    EXPECT_EQ(s.Object, c.object) << c.what;
    EXPECT_EQ(s.Level, 0) << c.what;
    if (c.u_whole >= 0) {
      EXPECT_EQ(s.U >> 16, c.u_whole) << c.what;
    }
  }
  const TraceSample zero = TraceThreeSpheres({0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(zero.U | zero.V | zero.Level, 0);
  EXPECT_EQ(zero.Depth, 0.0f);
}

TEST(ThreeSpheres, SmallSphereSampleMatchesItsOwnSolve) {
  Vector3 d{0, -1, -1};
  Normalize(d);
  const Vector3 eye{5, 6, 7};
  const TraceSample first = TraceSphere({0, -100, -100}, 64, eye, d);
  const TraceSample chosen = TraceThreeSpheres({0, -1, -1}, eye);
  EXPECT_EQ(chosen.U, first.U);
  EXPECT_EQ(chosen.V, first.V);
  EXPECT_EQ(chosen.Depth, first.Depth);
  EXPECT_EQ(TraceSphere({0, 100, -100}, 64, eye, d).Hit, 0);
}

TEST(ThreeSpheres, TraceSphereFields) {
  // Straight down -z through the large sphere: P = (100, 0, z) with z = -sqrt(disc) / 2.
  const float z =
      static_cast<float>(-static_cast<double>(static_cast<float>(std::sqrt(1008576.0))) / 2);
  const Vector3 eye{100, 0, z + 70000.0f};
  const TraceSample s = TraceSphere({100, 0, 0}, 512, eye, {0, 0, -1});
  EXPECT_EQ(s.Hit, 1);
  EXPECT_EQ(s.U, RealToInt32(256.0 * std::numbers::pi / 2 * 65536.0));
  // phi = atan2(100, z) lies in (pi/2, pi); V uses the single pi.
  const double phi = std::atan2(100.0, static_cast<double>(z));
  EXPECT_EQ(s.V, RealToInt32(256.0 * phi /
                             static_cast<double>(static_cast<float>(std::numbers::pi)) * 65536.0));
  // 65536 x 70000 is past 2^32: the depth keeps the unsigned low 32 bits.
  const double distance = static_cast<double>(eye.z) - z;
  const uint64_t scaled = static_cast<uint64_t>(65536.0 * distance);
  ASSERT_GT(scaled, 0xFFFFFFFFull);
  EXPECT_EQ(s.Depth, static_cast<float>(static_cast<uint32_t>(scaled)));
  EXPECT_GT(s.Depth, 0.0f);
  EXPECT_EQ(s.Level, 0);
  EXPECT_EQ(s.Object, 0);
}

struct SphereSolveCase {
  const char* what;
  Vector3 centre;
  float radius;
  Vector3 direction;
  int32_t hit;
  int32_t u_whole, v;
};

TEST(ThreeSpheres, TraceSphereDegenerateDirections) {
  const SphereSolveCase cases[] = {
      // a = 0 becomes 0.0001 before 2a is formed, so t = 0 / 0.0002 and P is the centre.
      {"zero direction, inside", {100, 0, 0}, 512, {0, 0, 0}, 1, 402, 8388607},
      // The guard changes 2a only: the discriminant b^2 - 4ac is still 0, so from outside
      // too the point is the centre, (0, -100, -100): theta = 3 pi/4, phi = pi.
      {"zero direction, outside", {0, -100, -100}, 64, {0, 0, 0}, 1, 603, 16777215},
      {"NaN direction", {100, 0, 0}, 512, {kNaN, kNaN, kNaN}, 0, 0, 0},
      // P = 0: its length 0 is replaced by 0.0001, so theta = ArcCosine(0) = pi/2.
      {"point at the origin", {0, 0, 0}, 0, {1, 0, 0}, 1, 402, 0},
  };
  for (const auto& c : cases) {
    const TraceSample s = TraceSphere(c.centre, c.radius, {0, 0, 0}, c.direction);
    EXPECT_EQ(s.Hit, c.hit) << c.what;
    EXPECT_EQ(s.U >> 16, c.u_whole) << c.what;
    EXPECT_EQ(s.V, c.v) << c.what;
  }
}

}  // namespace
}  // namespace ket
