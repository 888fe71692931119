// Prints what the maths layer, the ray tracer's samplers and the grid generators return for a
// fixed set of extreme inputs and a seeded stream of random ones, one line per call with
// every result as its exact bit pattern. The test suite builds this program twice from the
// same sources, once without optimisation and once optimised, and requires the two listings
// to be identical: every value that the code stores as single precision must be rounded to
// single at every optimisation level, and an optimiser that keeps a wider value in a
// register across such a store shows up here as a differing line.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "common/screen.h"
#include "library/gridfx/grid.h"
#include "library/raytracer/maths.h"
#include "library/raytracer/raytracer.h"

namespace ket {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 3e38 and 3.5e38 lie on either side of the largest single, about 3.4e38, so the first narrows to
// a finite float and the second to infinity. 5e-324 is the smallest subnormal double, and 1e-300
// is an ordinary double that becomes zero in single precision.
const double kExtremeDoubles[] = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  -2.5,
                                  3.0,
                                  std::numbers::pi,
                                  -std::numbers::pi / 2,
                                  1e-7,
                                  1e-300,
                                  -1e-300,
                                  5e-324,
                                  1e10,
                                  -1e10,
                                  3e38,
                                  -3e38,
                                  3.5e38,
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  kInf,
                                  -kInf,
                                  kNaN};

// 16777217 is 2^24 + 1, which single precision cannot hold, so it is stored as 16777216. The
// square of 1e20f is about 1e40, too large for a float but not for a double, so a product kept
// wide differs from a rounded one. 1e-45f is stored as the smallest subnormal.
const float kExtremeFloats[] = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                0.5f,
                                -0.7f,
                                1.1f,
                                2.3f,
                                -5.1f,
                                256.0f,
                                1e-45f,
                                -1e-45f,
                                1.2e-38f,
                                1e-20f,
                                1e20f,
                                -1e20f,
                                3e38f,
                                -3e38f,
                                3.4e38f,
                                -3.4e38f,
                                65536.0f,
                                16777217.0f,
                                static_cast<float>(kInf),
                                static_cast<float>(-kInf),
                                static_cast<float>(kNaN)};

// Random inputs of three kinds: ordinary magnitudes, any magnitude the type holds, and raw bit
// patterns (subnormals, infinities and NaNs included).
class Inputs {
 public:
  // The first draw picks the kind and the branch makes one or two more, so the number of draws per
  // call varies with the stream.
  double Double() {
    switch (engine_() % 3) {
      case 0:
        return Uniform(-1000.0, 1000.0);
      case 1:
        // 10^-320 is already a subnormal double and 10^308 is still below the largest one, so this
        // branch covers nearly the whole range without overflowing.
        return (engine_() & 1 ? -1.0 : 1.0) * std::pow(10.0, Uniform(-320.0, 308.0));
      default: {
        const uint64_t bits = engine_();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
      }
    }
  }
  float Float() {
    switch (engine_() % 3) {
      case 0:
        return static_cast<float>(Uniform(-1000.0, 1000.0));
      case 1:
        // The exponents overshoot the float range at both ends: 10^-46 narrows to zero and
        // 10^38.6, about 4e38, to infinity.
        return static_cast<float>((engine_() & 1 ? -1.0 : 1.0) *
                                  std::pow(10.0, Uniform(-46.0, 38.6)));
      default: {
        // Only the low 32 bits of the draw are used. Copying them with memcpy keeps the pattern as
        // it is, where a numeric cast would convert the value.
        const auto bits = static_cast<uint32_t>(engine_());
        float x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
      }
    }
  }
  // A braced list is evaluated left to right, so x, y and z take their draws in that order.
  Vector3 Vector() { return {Float(), Float(), Float()}; }
  int32_t Int() { return static_cast<int32_t>(engine_()); }
  // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
  int32_t Below(int32_t n) { return static_cast<int32_t>(engine_() % static_cast<uint64_t>(n)); }

 private:
  // The shift keeps the top 53 bits, which a double holds exactly, and 2^-53 scales them to a
  // fraction from 0 to just under 1. A draw of 2^63 becomes 2^52, then 0.5, so Uniform(-1000,
  // 1000) returns 0.
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(engine_() >> 11) * 0x1.0p-53;
  }
  // The seed is constant and the engine's sequence is fixed by the C++ standard. All probes share
  // this one stream, so adding or removing a draw changes the inputs of the cases after it.
  std::mt19937_64 engine_{0x6B6574};
};

// One listing line: a name, a case number and the values' bit patterns. NaNs print as "nan"
// whatever their sign and payload, which no rule of the library fixes.
class Line {
 public:
  // The constructor starts the line and the destructor ends it. A temporary Line lives until the
  // semicolon of its statement, so a single chained statement prints one complete line. A copy
  // would print a second newline, hence the deleted copy operations.
  Line(const char* name, int n) { std::printf("%s %d", name, n); }
  ~Line() { std::printf("\n"); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  template <typename Real>
  requires std::is_floating_point_v<Real> Line& operator<<(Real x) {
    if (std::isnan(x)) {
      std::printf(" nan");
      return *this;
    }
    // The integer has the width of the value, so a float prints as 8 digits and a double as 16:
    // 1.0f gives 3f800000 and 1.0 gives 3ff0000000000000. Zero and negative zero print
    // differently.
    std::conditional_t<sizeof(Real) == 8, uint64_t, uint32_t> bits;
    std::memcpy(&bits, &x, sizeof bits);
    std::printf(" %0*" PRIx64, static_cast<int>(2 * sizeof bits), static_cast<uint64_t>(bits));
    return *this;
  }
  Line& operator<<(int32_t x) {
    std::printf(" %" PRId32, x);
    return *this;
  }
  Line& operator<<(const Vector3& v) { return *this << v.x << v.y << v.z; }
  Line& operator<<(const TraceSample& s) {
    return *this << s.U << s.V << s.Hit << s.Depth << s.Level << s.Object;
  }
};

// With the 25 extremes this makes 4025 cases per scalar function. The guard test demands more than
// 100000 lines in the listing, so keep that floor in mind when lowering this.
constexpr int kRandomCases = 4000;

// Extremes take case numbers 0 to 24 and random values the numbers from 25 on, so the number in a
// differing line tells which kind of input caused it.
template <typename Fn>
void ForDoubles(Inputs& in, Fn fn) {
  int n = 0;
  for (double x : kExtremeDoubles) fn(n++, x);
  for (int k = 0; k < kRandomCases; ++k) fn(n++, in.Double());
}

template <typename Fn>
void ForFloats(Inputs& in, Fn fn) {
  int n = 0;
  for (float x : kExtremeFloats) fn(n++, x);
  for (int k = 0; k < kRandomCases; ++k) fn(n++, in.Float());
}

// Vectors built from every pair of extreme floats in turn, then random ones.
template <typename Fn>
void ForVectorPairs(Inputs& in, Fn fn) {
  // The 25 by 25 pairs take numbers 0 to 624, the two fixed cases below 625 and 626, and random
  // vectors start at 627.
  int n = 0;
  for (float a : kExtremeFloats) {
    for (float b : kExtremeFloats) fn(n++, Vector3{a, b, 1.5f}, Vector3{b, -0.25f, a});
  }
  fn(n++, Vector3{1.1f, 2.3f, -0.7f}, Vector3{0.3f, -5.1f, 2.9f});
  // The three component products are about -2.1e41, 1.0e40 and 1.9e41, each beyond single range.
  // Summed in double they give about -1.4e40, but rounded to single first they become infinities
  // of both signs, whose sum is NaN.
  fn(n++, Vector3{3e38f, 3e38f, 3e38f}, Vector3{-705.288147f, 34.6830902f, 624.029846f});
  for (int k = 0; k < kRandomCases; ++k) fn(n++, in.Vector(), in.Vector());
}

void ProbeScalars(Inputs& in) {
  using Unary = double (*)(double);
  const struct {
    const char* name;
    Unary fn;
  } unary[] = {{"SquareRoot", SquareRoot},
               {"Sine", Sine},
               {"Cosine", Cosine},
               {"Tangent", Tangent},
               {"ArcTangent", ArcTangent},
               {"NaturalExp", NaturalExp},
               {"Exp2", Exp2},
               {"Exp10", Exp10},
               {"Square", Square},
               {"Absolute", Absolute},
               {"NaturalLog", NaturalLog},
               {"Log2", Log2},
               {"Log10", Log10},
               {"AreaSine", AreaSine},
               {"AreaCosine", AreaCosine},
               {"AreaTangent", AreaTangent},
               {"HyperbolicSine", HyperbolicSine},
               {"HyperbolicCosine", HyperbolicCosine},
               {"HyperbolicTangent", HyperbolicTangent}};
  for (const auto& f : unary) {
    ForDoubles(in, [&](int n, double x) { Line(f.name, n) << f.fn(x); });
  }
  using Binary = double (*)(double, double);
  const struct {
    const char* name;
    Binary fn;
  } binary[] = {{"ArcTangent2", ArcTangent2},
                {"Power", Power},
                {"Hypotenuse", Hypotenuse},
                {"Remainder", Remainder}};
  for (const auto& f : binary) {
    // The second argument is a fresh random value even when x is an extreme.
    ForDoubles(in, [&](int n, double x) { Line(f.name, n) << f.fn(x, in.Double()); });
  }
  ForDoubles(in, [](int n, double x) {
    float c = 0.0f, s = 0.0f;
    SineCosine(x, &c, &s);
    Line("SineCosine", n) << c << s;
  });
  ForFloats(in, [](int n, float x) { Line("ArcCosine", n) << ArcCosine(x); });
  ForFloats(in, [](int n, float x) { Line("RoundDown", n) << RoundDown(x); });
}

void ProbeVectors(Inputs& in) {
  ForVectorPairs(in, [](int n, const Vector3& u, const Vector3& v) {
    // Normalize works in place, so it gets a copy and the calls below still see the original u.
    Vector3 normalized = u;
    Normalize(normalized);
    Line("Normalize", n) << normalized;
    Line("CrossProduct", n) << CrossProduct(u, v);
    Line("UnitNormal", n) << UnitNormal(u, v);
    Line("Length3", n) << Length3(u.x, u.y, u.z);
    Line("Dot3", n) << Dot3(u, v);
    Line("AngleBetween", n) << AngleBetween(u, v);
  });
  ForVectorPairs(in, [&](int n, const Vector3& angles, const Vector3& v) {
    const AngleRotation turn(angles.x, angles.y, angles.z);
    // This Line is named because it spans several statements; it ends when the lambda returns. The
    // coefficients come before the rotated vector, so a difference in the matrix itself can be
    // told from one that arises only in applying it.
    Line line("AngleRotation", n);
    for (double m : turn.Coefficients()) line << m;
    line << turn(v);
  });
  const OffsetSphereRules rules[] = {{NegativeDiscRule::Miss, ZeroLeadRule::Unguarded},
                                     {NegativeDiscRule::Miss, ZeroLeadRule::GuardA},
                                     {NegativeDiscRule::NearestApproach, ZeroLeadRule::GuardTwoA}};
  ForVectorPairs(in, [&](int n, const Vector3& offset, const Vector3& direction) {
    // Odd cases draw a radius and even ones use 64. The radius is chosen outside the loop so that
    // all three rule sets solve the same problem; their lines share a case number and follow the
    // order of the table.
    const float radius = n % 2 ? in.Float() : 64.0f;
    for (const OffsetSphereRules& r : rules) {
      const OffsetSphereSolution s = SolveOffsetSphere(offset, direction, radius, r);
      Line("SolveOffsetSphere", n) << static_cast<int32_t>(s.Met) << s.T << s.Point;
    }
  });
}

void ProbeRayTracer(Inputs& in) {
  // Static, because the global RayTracer keeps the pointer after this function returns.
  static std::vector<uint32_t> texture(256 * 256, 0x00808080);
  RayTracer.TraceTexture = texture.data();
  const int32_t sizes[][2] = {{320, 240}, {640, 480}};
  // Runs 1000 frames, alternating the two screen sizes. The wild cases are n = 3, 7, 11 and so on,
  // all odd, so they run at 640 by 480.
  for (int n = 0; n < kRandomCases / 4; ++n) {
    Screen.ScreenWidth = sizes[n % 2][0];
    Screen.ScreenHeight = sizes[n % 2][1];
    // Angles and times a scene would use first, then anything at all.
    const bool wild = n % 4 == 3;
    // Below(6283) * 0.001 gives 0 to 6.282, just short of a full turn in radians.
    const float a = wild ? in.Float() : static_cast<float>(in.Below(6283)) * 0.001f;
    const float b = wild ? in.Float() : static_cast<float>(in.Below(6283)) * 0.001f;
    const float c = wild ? in.Float() : static_cast<float>(in.Below(6283)) * 0.001f;
    const int32_t time = wild ? in.Int() : in.Below(1000000);
    PrepareTracedFrame(a, b, c, time);
    {
      // The enclosing braces end this line before the next Line is created; without them the
      // RayDirection output would land in the middle of it.
      Line line("PrepareTracedFrame", n);
      for (const Vector3& corner : RayTracer.ViewCorners) line << corner;
      for (int k = 0; k < 4; ++k) {
        line << RayTracer.SceneObjects[k].Centre << RayTracer.SceneObjects[k].Radius;
      }
      line << RayTracer.Light;
    }
    // The + 1 makes the upper bound inclusive, so at width 320 the column runs from 0 to 320, one
    // past the last pixel.
    const int32_t column = in.Below(Screen.ScreenWidth + 1);
    const int32_t row = in.Below(Screen.ScreenHeight + 1);
    const Vector3 d = RayDirection(column, row);
    Line("RayDirection", n) << d;
    const int32_t met = IntersectSpheres(d);
    Line("IntersectSpheres", n) << met << RayTracer.HitVector0 << RayTracer.HitVector1
                                << RayTracer.HitSpread;
    MeasureEyeDistance();
    Line("MeasureEyeDistance", n) << RayTracer.EyeDistance;
    // Ordinary cases shade whatever the hit fields hold after IntersectSpheres, without looking at
    // met.
    const Vector3 p = wild ? in.Vector() : RayTracer.HitVector0;
    Line("ShadeHit", n) << ShadeHit(p, wild ? in.Float() : RayTracer.HitSpread);
    Line("SampleRay", n) << SampleRay(column, row);
    const Vector3 eye = wild ? in.Vector() : Vector3{0.0f, 0.0f, -300.0f};
    const Vector3 direction = in.Vector();
    Line("TraceSphere", n) << TraceSphere(in.Vector(), wild ? in.Float() : 64.0f, eye, direction);
    Line("TraceThreeSpheres", n) << TraceThreeSpheres(direction, eye);
  }
}

void ProbeGridGenerators(Inputs& in) {
  using Generator = void (*)(float, float, float, const Vector3*, GridNode*);
  const struct {
    const char* name;
    Generator fn;
  } generators[] = {{"MapPlanes", MapPlanes}, {"MapSphere", MapSphere}, {"MapTunnel", MapTunnel}};
  std::vector<Vector3> directions(kGridNodes);
  std::vector<GridNode> nodes(kGridNodes);
  for (int n = 0; n < 12; ++n) {
    // A screen-like fan of directions, or random ones.
    for (int j = 0; j < kGridRows; ++j) {
      for (int i = 0; i < kGridColumns; ++i) {
        // Two rounds in three use the regular fan, whose x is 8 * i - 160: -160 at column 0 and 0
        // at column 20. Rounds 2, 5, 8 and 11 draw a random vector for each node instead.
        directions[static_cast<size_t>(j * kGridColumns + i)] =
            n % 3 == 2
                ? in.Vector()
                : Vector3{static_cast<float>(8 * i - 160), static_cast<float>(8 * j - 120), 256.0f};
      }
    }
    const float a = n % 3 == 2 ? in.Float() : static_cast<float>(n) * 0.37f;
    // In round 0 this is 0 * -0.21f, which is negative zero, while a and c are positive zero.
    const float b = n % 3 == 2 ? in.Float() : static_cast<float>(n) * -0.21f;
    const float c = n % 3 == 2 ? in.Float() : static_cast<float>(n) * 0.13f;
    for (const auto& g : generators) {
      g.fn(a, b, c, directions.data(), nodes.data());
      for (int k = 0; k < kGridNodes; ++k) {
        const GridNode& node = nodes[static_cast<size_t>(k)];
        // Dividing the case number by kGridNodes gives the round, and the remainder gives the
        // node.
        Line(g.name, n * kGridNodes + k) << node.U << node.V << node.Level;
      }
    }
  }
}

}  // namespace
}  // namespace ket

int main() {
  // The probes take their inputs from this one object in turn, so reordering them changes what
  // each receives.
  ket::Inputs in;
  ket::ProbeScalars(in);
  ket::ProbeVectors(in);
  ket::ProbeRayTracer(in);
  ket::ProbeGridGenerators(in);
  return 0;
}
