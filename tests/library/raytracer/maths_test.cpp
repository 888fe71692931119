/*
 * Pins down the exact numeric behaviour of the ray tracer's maths: scalar functions, vector
 * operations, the three-angle turn and the solver for a ray against an offset sphere. Most tests
 * walk a table of inputs and expected results, and the scalar tables share one checker that picks
 * exact, tolerant or NaN comparison per row. Many comparisons are exact on purpose, because the
 * point at which a double is rounded to single is part of the contract. Expected values that
 * depend on such rounding are rebuilt here with the same casts, so a change of precision or
 * evaluation order in the library shows up as a failure.
 */
#include "library/raytracer/maths.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace ket {
namespace {

constexpr double kPi = std::numbers::pi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The function under test has already run when a row is built, so got holds a finished result and
// the checker only compares.
struct ScalarCase {
  const char* what;
  double got;
  double expected;
  double tolerance;  // 0: exact; NaN expected: the result must be NaN
};

// The NaN test has to come first: NaN equals nothing, itself included, so a NaN row, which carries
// tolerance 0, would fail the exact comparison even when the result is right.
void ExpectScalar(const ScalarCase& c) {
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(c.got)) << c.what << " gave " << c.got;
  } else if (c.tolerance == 0.0) {
    EXPECT_EQ(c.got, c.expected) << c.what;
  } else {
    EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.what;
  }
}

// These rows fix conventions that differ from the standard library. ArcTangent2 takes x before y,
// so (0, 1) gives pi/2. Remainder takes the divisor first and keeps the sign of the dividend: (3,
// -10) is -10 + 9 = -1. Power takes the exponent first, so (3, 2) is 2 cubed. RoundDown lands one
// below the truncated value for negative input, even a whole one, so -3.0 gives -4. ArcCosine
// tells -0.0 from 0.0.
TEST(ScalarFunctions, DeliberateDefinitions) {
  const ScalarCase cases[] = {
      {"ArcCosine(0)", ArcCosine(0.0f), kPi / 2, 1e-15},
      {"ArcCosine(-0.0)", ArcCosine(-0.0f), -kPi / 2, 1e-15},
      {"ArcCosine(-1)", ArcCosine(-1.0f), kPi, 1e-15},
      {"ArcCosine(1)", ArcCosine(1.0f), 0.0, 0.0},
      {"ArcCosine(0.5)", ArcCosine(0.5f), kPi / 3, 1e-15},
      {"ArcCosine(-0.5)", ArcCosine(-0.5f), 2 * kPi / 3, 1e-15},
      {"ArcCosine(1.5)", ArcCosine(1.5f), kNaN, 0.0},
      {"ArcTangent2(0, 1)", ArcTangent2(0.0, 1.0), kPi / 2, 0.0},
      {"ArcTangent2(-1, 0)", ArcTangent2(-1.0, 0.0), kPi, 0.0},
      {"ArcTangent2(1, -1)", ArcTangent2(1.0, -1.0), -kPi / 4, 1e-15},
      {"RoundDown(2.7)", RoundDown(2.7f), 2.0, 0.0},
      {"RoundDown(0)", RoundDown(0.0f), 0.0, 0.0},
      {"RoundDown(-2.5)", RoundDown(-2.5f), -3.0, 0.0},
      {"RoundDown(-3.0)", RoundDown(-3.0f), -4.0, 0.0},
      {"RoundDown(-0.25)", RoundDown(-0.25f), -1.0, 0.0},
      {"Remainder(3, 10)", Remainder(3.0, 10.0), 1.0, 0.0},
      {"Remainder(3, -10)", Remainder(3.0, -10.0), -1.0, 0.0},
      {"Remainder(-3, 10)", Remainder(-3.0, 10.0), 1.0, 0.0},
      {"Remainder(2.5, 7)", Remainder(2.5, 7.0), 2.0, 0.0},
      {"Power(3, 2)", Power(3.0, 2.0), 8.0, 0.0},
      {"Power(0.5, 16)", Power(0.5, 16.0), 4.0, 0.0},
      {"Power(3, -2) needs a positive base", Power(3.0, -2.0), kNaN, 0.0},
  };
  for (const auto& c : cases) ExpectScalar(c);
  EXPECT_TRUE(std::signbit(ArcCosine(-0.0f)));
}

// The last rows separate the library from the textbook forms. For tanh 400, exp(800) overflows and
// the quotient would be infinity over infinity, a NaN. For -1e10, x + sqrt(x * x + 1) cancels to
// 0, whose logarithm is minus infinity. Arguments outside the domain, such as AreaCosine(0.5),
// must give NaN.
TEST(ScalarFunctions, StandardValues) {
  const double x = 0.7;
  const ScalarCase cases[] = {
      {"SquareRoot", SquareRoot(2.25), 1.5, 0.0},
      {"Sine", Sine(kPi / 6), 0.5, 1e-15},
      {"Cosine", Cosine(kPi / 3), 0.5, 1e-15},
      {"Tangent", Tangent(kPi / 4), 1.0, 1e-15},
      {"ArcTangent", ArcTangent(1.0), kPi / 4, 1e-15},
      {"NaturalExp", NaturalExp(1.0), std::numbers::e, 1e-15},
      {"Exp2", Exp2(10.0), 1024.0, 0.0},
      {"Exp10", Exp10(3.0), 1000.0, 1e-12},
      {"Square", Square(-3.0), 9.0, 0.0},
      {"Hypotenuse", Hypotenuse(3.0, 4.0), 5.0, 0.0},
      {"Absolute", Absolute(-2.5), 2.5, 0.0},
      {"NaturalLog", NaturalLog(std::numbers::e), 1.0, 1e-15},
      {"Log2", Log2(1024.0), 10.0, 0.0},
      {"Log10", Log10(1000.0), 3.0, 1e-15},
      // The exponential and logarithm forms, where they are well conditioned.
      {"AreaSine", AreaSine(x), std::log(x + std::sqrt(x * x + 1)), 1e-15},
      {"AreaCosine", AreaCosine(1.0 + x), std::log(1.0 + x + std::sqrt((1 + x) * (1 + x) - 1)),
       1e-15},
      {"AreaTangent", AreaTangent(x), -0.5 * std::log((1 - x) / (1 + x)), 1e-15},
      {"HyperbolicSine", HyperbolicSine(x), 0.5 * (std::exp(x) - std::exp(-x)), 1e-15},
      {"HyperbolicCosine", HyperbolicCosine(x), 0.5 * (std::exp(x) + std::exp(-x)), 1e-15},
      {"HyperbolicTangent", HyperbolicTangent(x), (std::exp(2 * x) - 1) / (std::exp(2 * x) + 1),
       1e-15},
      // Far out, where those forms overflow or cancel, the functions keep their values.
      {"HyperbolicTangent(400)", HyperbolicTangent(400.0), 1.0, 0.0},
      {"HyperbolicTangent(-400)", HyperbolicTangent(-400.0), -1.0, 0.0},
      {"AreaSine(-1e10)", AreaSine(-1e10), -23.718998110500402, 1e-12},
      {"AreaCosine(0.5)", AreaCosine(0.5), kNaN, 0.0},
      {"AreaTangent(1.5)", AreaTangent(1.5), kNaN, 0.0},
  };
  for (const auto& c : cases) ExpectScalar(c);
}

TEST(ScalarFunctions, SineCosineStoresCosineFirstAsSingles) {
  float cosine = 0.0f, sine = 0.0f;
  SineCosine(1.0, &cosine, &sine);
  // cos 1 is about 0.54 and sin 1 about 0.84, so swapped output pointers would fail here.
  EXPECT_EQ(cosine, static_cast<float>(std::cos(1.0)));
  EXPECT_EQ(sine, static_cast<float>(std::sin(1.0)));
}

TEST(ScalarFunctions, ResetFpuRestoresRoundingAndClearsFlags) {
  // Both the rounding mode and the flags are disturbed first, otherwise the checks after ResetFpu
  // could pass without it doing anything.
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  std::feraiseexcept(FE_INEXACT | FE_DIVBYZERO);
  ResetFpu();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // The flags must be read before the division below, since 1/3 is inexact and raises a flag
  // again.
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  volatile double one = 1.0;
  const double third = one / 3.0;  // divided at run time, in the current rounding mode
  // The nearest double to 1/3 lies just below it, so a division still rounding upward would come
  // out one unit higher in the last place.
  EXPECT_EQ(third, 1.0 / 3.0);
}

struct NormalizeCase {
  Vector3 in;
  Vector3 out;
};

TEST(VectorOperations, NormalizeScalesToUnitLengthWithoutAGuard) {
  const NormalizeCase cases[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, 0, -2}, {0, 0, -1}},
      {{1, 1, 1}, {0.57735026f, 0.57735026f, 0.57735026f}},
  };
  for (const auto& c : cases) {
    Vector3 v = c.in;
    Normalize(v);
    EXPECT_FLOAT_EQ(v.x, c.out.x);
    EXPECT_FLOAT_EQ(v.y, c.out.y);
    EXPECT_FLOAT_EQ(v.z, c.out.z);
  }
  // A zero vector has length 0 and comes back as NaN in all three components, so a caller that may
  // pass one has to deal with that itself.
  Vector3 zero{};
  Normalize(zero);
  EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
}

TEST(VectorOperations, CrossDotLengthAndAngle) {
  const Vector3 x{1, 0, 0}, y{0, 1, 0};
  const Vector3 z = CrossProduct(x, y);
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_EQ(z.y, 0.0f);
  EXPECT_EQ(z.z, 1.0f);
  // Worked out: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
  const Vector3 w = CrossProduct({1, 2, 3}, {4, 5, 6});
  EXPECT_EQ(w.x, -3.0f);
  EXPECT_EQ(w.y, 6.0f);
  EXPECT_EQ(w.z, -3.0f);

  const Vector3 n = UnitNormal({2, 0, 0}, {0, 0, 3});  // x cross z = -y
  EXPECT_FLOAT_EQ(n.x, 0.0f);
  EXPECT_FLOAT_EQ(n.y, -1.0f);
  EXPECT_FLOAT_EQ(n.z, 0.0f);

  EXPECT_EQ(Length3(2, 3, 6), 7.0);
  // The dot product is a double sum of the exact products, never rounded to single.
  const double tenth = 0.1f;
  // A single has 24 significant bits, so the product of two needs at most 48 and is exact in a
  // double. The next check shows that the sum does not fit a single, so rounding it there would be
  // noticed.
  EXPECT_EQ(Dot3({0.1f, 0.1f, 0}, {0.1f, 0.1f, 0}), tenth * tenth + tenth * tenth);
  EXPECT_NE(Dot3({0.1f, 0.1f, 0}, {0.1f, 0.1f, 0}),
            static_cast<double>(static_cast<float>(tenth * tenth + tenth * tenth)));

  EXPECT_NEAR(AngleBetween(x, y), kPi / 2, 1e-7);
  EXPECT_NEAR(AngleBetween({1, 1, 0}, {1, 0, 0}), kPi / 4, 1e-6);
  EXPECT_NEAR(AngleBetween({1, 0, 0}, {-3, 0, 0}), kPi, 1e-6);
  EXPECT_TRUE(std::isnan(AngleBetween({0, 0, 0}, x)));  // zero lengths are not guarded
}

// The cross product is stored into a Vector3 before Normalize reads it, so each component
// is rounded to single in between. An optimiser that keeps the double products in
// registers across that store gives different last digits, or a finite result where the
// rounded product overflowed to infinity.
TEST(VectorOperations, UnitNormalRoundsTheCrossProductBeforeNormalizing) {
  const Vector3 n = UnitNormal({1.1f, 2.3f, -0.7f}, {0.3f, -5.1f, 2.9f});
  // Compared exactly because the last digit is what is being tested; EXPECT_FLOAT_EQ would accept
  // a few units of difference.
  EXPECT_EQ(n.x, 0.397370607f);
  EXPECT_EQ(n.y, -0.435825795f);
  EXPECT_EQ(n.z, -0.807559609f);

  // Every component of this cross product overflows the single range, so all three are
  // infinite before the normalisation and NaN after it.
  const Vector3 m = UnitNormal({3e38f, 3e38f, 3e38f}, {-705.288147f, 34.6830902f, 624.029846f});
  // The x component is about 3e38 * (624.03 - 34.68) = 1.8e41, beyond the single limit of about
  // 3.4e38. Infinity over an infinite length is NaN.
  EXPECT_TRUE(std::isnan(m.x)) << m.x;
  EXPECT_TRUE(std::isnan(m.y)) << m.y;
  EXPECT_TRUE(std::isnan(m.z)) << m.z;
}

struct TurnCase {
  double a, b, c;
  Vector3 in;
  Vector3 out;
};

TEST(AngleRotationTest, TurnsAsItsFormulaSays) {
  const TurnCase cases[] = {
      {0, 0, 0, {1, 2, 3}, {1, 2, 3}},
      {0, 0, 0, {-160, -120, 256}, {-160, -120, 256}},
      {0, kPi / 2, 0, {1, 0, 0}, {0, 0, -1}},
      {0, kPi / 2, 0, {0, 0, 1}, {-1, 0, 0}},
      {kPi / 2, 0, 0, {1, 0, 0}, {0, -1, 0}},
      {0, 0, kPi / 2, {0, 1, 0}, {0, 0, -1}},
      // Not a rotation: the third row repeats -sB where a rotation has cC sB, so (1, 0, 0)
      // grows to length sqrt 2 here.
      {0, kPi / 2, kPi / 2, {1, 0, 0}, {0, 1, -1}},
  };
  for (const auto& c : cases) {
    const Vector3 v = AngleRotation(c.a, c.b, c.c)(c.in);
    EXPECT_NEAR(v.x, c.out.x, 1e-6) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(v.y, c.out.y, 1e-6) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(v.z, c.out.z, 1e-6) << c.a << " " << c.b << " " << c.c;
  }
}

// The fixed seed repeats the same 50 trials on each run, and the range of -7 to 7 covers a little
// over a full turn either way.
TEST(AngleRotationTest, CoefficientsComeFromSingleSines) {
  std::mt19937 random(6);
  std::uniform_real_distribution<double> angle(-7.0, 7.0);
  for (int trial = 0; trial < 50; ++trial) {
    const double a = angle(random), b = angle(random), c = angle(random);
    // Each sine and cosine is rounded to single and then widened, so the products below are formed
    // in double from single inputs.
    const double sa = static_cast<float>(std::sin(a)), ca = static_cast<float>(std::cos(a));
    const double sb = static_cast<float>(std::sin(b)), cb = static_cast<float>(std::cos(b));
    const double sc = static_cast<float>(std::sin(c)), cc = static_cast<float>(std::cos(c));
    // Row by row, x then y then z. The terms are written in a fixed order because double
    // arithmetic is not associative and the comparison is exact. Entries 2 and 6 are the same
    // expression.
    const std::array<double, 9> expected = {sa * sb * sc + ca * cb, sa * cc, sa * cb * sc - ca * sb,
                                            ca * sb * sc - sa * cb, ca * cc, ca * cb * sc + sa * sb,
                                            sa * cb * sc - ca * sb, -sc,     cb * cc};
    const AngleRotation turn(a, b, c);
    EXPECT_EQ(turn.Coefficients(), expected);

    const Vector3 v{static_cast<float>(angle(random)), static_cast<float>(angle(random)),
                    static_cast<float>(angle(random))};
    const Vector3 t = turn(v);
    // The row is summed in double and rounded to single once, at the end.
    EXPECT_EQ(t.z, static_cast<float>(expected[6] * v.x + expected[7] * v.y + expected[8] * v.z));
  }
}

struct SolveCase {
  const char* what;
  Vector3 offset;
  Vector3 direction;
  float radius;
  OffsetSphereRules rules;
  bool met;
  double t;
  Vector3 point;
};

// The solver finds t where offset + t * direction lies at distance radius from the origin. In the
// first row a = 1, b = -20, c = 96, so the roots are 12 and 8 and the larger wins. In the second
// they are -8 and -12; the larger is not positive, so the smaller is returned. For the nearest
// approach the discriminant is negative and t = -b / 2a = 5.
TEST(SolveOffsetSphereTest, RootChoiceAndCallerRules) {
  constexpr OffsetSphereRules kMiss{};
  constexpr OffsetSphereRules kNearest{NegativeDiscRule::NearestApproach, ZeroLeadRule::Unguarded};
  const SolveCase cases[] = {
      {"larger root when positive", {0, 0, -10}, {0, 0, 1}, 2, kMiss, true, 12, {0, 0, 2}},
      {"smaller root otherwise", {0, 0, 10}, {0, 0, 1}, 2, kMiss, true, -12, {0, 0, -2}},
      {"from inside", {0, 0, 0}, {1, 0, 0}, 5, kMiss, true, 5, {5, 0, 0}},
      {"unnormalised direction", {0, 0, -10}, {0, 0, 2}, 2, kMiss, true, 6, {0, 0, 2}},
      {"missed", {-5, 10, 0}, {1, 0, 0}, 2, kMiss, false, 0, {0, 0, 0}},
      {"nearest approach", {-5, 10, 0}, {1, 0, 0}, 2, kNearest, true, 5, {0, 10, 0}},
  };
  for (const auto& c : cases) {
    const OffsetSphereSolution s = SolveOffsetSphere(c.offset, c.direction, c.radius, c.rules);
    EXPECT_EQ(s.Met, c.met) << c.what;
    EXPECT_EQ(s.T, c.t) << c.what;
    EXPECT_EQ(s.Point.x, c.point.x) << c.what;
    EXPECT_EQ(s.Point.y, c.point.y) << c.what;
    EXPECT_EQ(s.Point.z, c.point.z) << c.what;
  }
}

TEST(SolveOffsetSphereTest, HoldsTheRootOfTheDiscriminantAsSingle) {
  // Centre (100, 0, 0), radius 512, looking down -z: a = 1, b = 0, disc = 1,008,576.
  const OffsetSphereSolution s = SolveOffsetSphere({100, 0, 0}, {0, 0, -1}, 512);
  // Halving is exact in binary, so the cast of the root is the only rounding that t shows.
  const double root = static_cast<float>(std::sqrt(1008576.0));
  EXPECT_EQ(s.T, root / 2);
  EXPECT_NEAR(s.T, 502.14, 0.01);
  EXPECT_EQ(s.Point.z, static_cast<float>(-root / 2));
}

TEST(SolveOffsetSphereTest, ZeroLeadingCoefficientRules) {
  // |d|^2 = 1e-60 is 0 as a single while b = 2 C.d = -1e-29 is not.
  const Vector3 offset{-5, 0, 0}, tiny{1e-30f, 0, 0};
  const auto solve = [&](ZeroLeadRule rule) {
    return SolveOffsetSphere(offset, tiny, 2, {NegativeDiscRule::Miss, rule});
  };
  // With a = 0 the discriminant is just b squared, so the numerator is 2|b|, about 2e-29.
  // Unguarded, that over 0 is infinite. GuardTwoA puts 0.0001 in place of 2a, giving about 2e-25;
  // GuardA puts it in place of a before doubling, giving half that.
  const double b = static_cast<float>(2.0 * -5.0 * static_cast<double>(1e-30f));
  const double root = static_cast<float>(std::sqrt(b * b));
  EXPECT_TRUE(std::isinf(solve(ZeroLeadRule::Unguarded).T));
  EXPECT_EQ(solve(ZeroLeadRule::GuardTwoA).T, (-b + root) / static_cast<double>(0.0001f));
  EXPECT_EQ(solve(ZeroLeadRule::GuardA).T, (-b + root) / (2.0 * static_cast<double>(0.0001f)));

  // A zero direction: guarded, t is 0 and the point is the offset itself.
  const OffsetSphereSolution zero = SolveOffsetSphere(
      offset, {0, 0, 0}, 2, {NegativeDiscRule::NearestApproach, ZeroLeadRule::GuardTwoA});
  // Here b and the discriminant are both 0, which counts as met, and t is 0 / 0.0001. Without the
  // guard it would be 0 / 0.
  EXPECT_TRUE(zero.Met);
  EXPECT_EQ(zero.T, 0.0);
  EXPECT_EQ(zero.Point.x, -5.0f);
}

TEST(SolveOffsetSphereTest, NaNDirectionGivesNaNPoint) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const OffsetSphereSolution s = SolveOffsetSphere({0, 0, -10}, {nan, nan, nan}, 2);
  // A NaN discriminant does not compare as less than zero, so the solve still reports a meeting.
  // Met alone therefore does not rule out a NaN ray; the point has to be tested as well.
  EXPECT_TRUE(s.Met);
  EXPECT_TRUE(std::isnan(s.Point.x) && std::isnan(s.Point.y) && std::isnan(s.Point.z));
}

}  // namespace
}  // namespace ket
