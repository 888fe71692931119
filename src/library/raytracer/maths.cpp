/*
 * Supplies scalar math wrappers, vector operations, a three-angle rotation and a ray-sphere
 * solver. Vector results are computed in double and narrowed to float on storing, so the rounding
 * points are part of each result. The vector helpers build on one another: lengths come from a
 * shared sum of squares, and the angle between vectors goes through the arc cosine here. Apart
 * from the floating-point environment reset, the functions work only on their arguments, and
 * out-of-domain input comes back as NaN or infinity.
 */
#include "library/raytracer/maths.h"

#include <cfenv>
#include <cmath>
#include <numbers>

namespace ket {

namespace {

// The guard both spheres' users put in place of a zero leading coefficient.
constexpr float kZeroLeadGuard = 0.0001f;

// Widening before multiplying keeps large components finite: 1e30f squared is 1e60, beyond float
// but well within double.
double SquaredLength(const Vector3& v) {
  const double x = v.x, y = v.y, z = v.z;
  return x * x + y * y + z * z;
}

}  // namespace

double SquareRoot(double x) {
  return std::sqrt(x);
}
double Sine(double x) {
  return std::sin(x);
}
double Cosine(double x) {
  return std::cos(x);
}
double Tangent(double x) {
  return std::tan(x);
}

// The cosine pointer comes first, despite the order in the name.
void SineCosine(double x, float* cosine_out, float* sine_out) {
  *cosine_out = static_cast<float>(std::cos(x));
  *sine_out = static_cast<float>(std::sin(x));
}

double ArcCosine(float x) {
  // Through the arc tangent, so the sign of zero picks the half-plane: 1 / -0.0 is -inf,
  // which makes ArcCosine(-0.0) = -pi/2 while ArcCosine(0.0) = pi/2.
  const double xd = x;
  const double angle = std::atan(std::sqrt(1.0 - xd * xd) / xd);
  return xd < 0.0 ? angle + std::numbers::pi : angle;
}

double ArcTangent(double x) {
  return std::atan(x);
}
// Takes x before y, the reverse of std::atan2; ArcTangent2(0, 1) is pi/2.
double ArcTangent2(double x, double y) {
  return std::atan2(y, x);
}
double NaturalExp(double x) {
  return std::exp(x);
}
double Exp2(double x) {
  return std::exp2(x);
}
double Exp10(double x) {
  return std::pow(10.0, x);
}
// The exponent comes first and the base second: Power(3, 2) is exp2(3 * log2(2)) = 8. A negative
// base gives NaN, even with a whole exponent.
double Power(double p, double q) {
  return std::exp2(p * std::log2(q));
}
double Square(double x) {
  return x * x;
}
double Hypotenuse(double x, double y) {
  return std::sqrt(x * x + y * y);
}
double Absolute(double x) {
  return std::fabs(x);
}

// For example, 2.5 gives 2, while -2.5 and -2.0 both give -3.
double RoundDown(float x) {
  const double whole = std::trunc(static_cast<double>(x));
  // Negative values always step one further down, whole numbers included.
  return x >= 0.0f ? whole : whole - 1.0;
}

// fmod is exactly b - a * trunc(b / a) without the rounding of the quotient.
double Remainder(double a, double b) {
  // The divisor is the first argument and the result takes the sign of b: Remainder(3, -7) is -1.
  return std::fmod(b, a);
}

double NaturalLog(double x) {
  return std::log(x);
}
double Log2(double x) {
  return std::log2(x);
}
double Log10(double x) {
  return std::log10(x);
}

// The area and hyperbolic functions are the library's own: the textbook exponential and
// logarithm forms overflow (tanh 400 as inf / inf) or cancel (asinh -1e10 as ln 0) long
// before the functions themselves leave the double range.
double AreaSine(double x) {
  return std::asinh(x);
}
// Arguments below 1 give NaN.
double AreaCosine(double x) {
  return std::acosh(x);
}
double AreaTangent(double x) {
  return std::atanh(x);
}
double HyperbolicSine(double x) {
  return std::sinh(x);
}
double HyperbolicCosine(double x) {
  return std::cosh(x);
}
double HyperbolicTangent(double x) {
  return std::tanh(x);
}

// Restores default rounding and clears the exception flags, for the calling thread only.
void ResetFpu() {
  std::fesetenv(FE_DFL_ENV);
}

// The vector must not be zero: the inverse would be infinite and 0 * infinity makes every
// component NaN.
void Normalize(Vector3& v) {
  const double inverse = 1.0 / std::sqrt(SquaredLength(v));
  v.x = static_cast<float>(v.x * inverse);
  v.y = static_cast<float>(v.y * inverse);
  v.z = static_cast<float>(v.z * inverse);
}

Vector3 CrossProduct(const Vector3& u, const Vector3& v) {
  const double ux = u.x, uy = u.y, uz = u.z;
  const double vx = v.x, vy = v.y, vz = v.z;
  return {static_cast<float>(uy * vz - uz * vy), static_cast<float>(uz * vx - ux * vz),
          static_cast<float>(ux * vy - uy * vx)};
}

// The argument order sets the side: x axis then y axis gives +z, swapped gives -z. Parallel inputs
// have a zero cross product, which Normalize turns into NaN.
Vector3 UnitNormal(const Vector3& u, const Vector3& v) {
  Vector3 n = CrossProduct(u, v);
  Normalize(n);
  return n;
}

double Length3(float x, float y, float z) {
  return std::sqrt(SquaredLength({x, y, z}));
}

double Dot3(const Vector3& u, const Vector3& v) {
  const double ux = u.x, uy = u.y, uz = u.z;
  return ux * v.x + uy * v.y + uz * v.z;
}

double AngleBetween(const Vector3& u, const Vector3& v) {
  // Both lengths are rounded to float before their product is taken in double, which affects the
  // last digits of the quotient.
  const float length_u = static_cast<float>(Length3(u.x, u.y, u.z));
  const float length_v = static_cast<float>(Length3(v.x, v.y, v.z));
  const double product = static_cast<double>(length_u) * length_v;
  return ArcCosine(static_cast<float>(Dot3(u, v) / product));
}

AngleRotation::AngleRotation(double a, double b, double c) {
  // Each sine and cosine is rounded to float before the double products are formed. Three zero
  // angles give the identity.
  const double sa = static_cast<float>(Sine(a)), ca = static_cast<float>(Cosine(a));
  const double sb = static_cast<float>(Sine(b)), cb = static_cast<float>(Cosine(b));
  const double sc = static_cast<float>(Sine(c)), cc = static_cast<float>(Cosine(c));
  // The third row's first coefficient repeats the first row's last one on purpose.
  coefficients_ = {sa * sb * sc + ca * cb, sa * cc, sa * cb * sc - ca * sb,
                   ca * sb * sc - sa * cb, ca * cc, ca * cb * sc + sa * sb,
                   sa * cb * sc - ca * sb, -sc,     cb * cc};
}

Vector3 AngleRotation::operator()(const Vector3& v) const {
  const auto& m = coefficients_;
  const double x = v.x, y = v.y, z = v.z;
  return {static_cast<float>(m[0] * x + m[1] * y + m[2] * z),
          static_cast<float>(m[3] * x + m[4] * y + m[5] * z),
          static_cast<float>(m[6] * x + m[7] * y + m[8] * z)};
}

OffsetSphereSolution SolveOffsetSphere(const Offset3& offset, const Vector3& direction,
                                       float radius, OffsetSphereRules rules) {
  // Puts offset + t * direction into the sphere equation about the origin, giving a * t^2 + b * t
  // + c = 0.
  float a = static_cast<float>(SquaredLength(direction));
  const float b = static_cast<float>(
      2.0 * (offset.x * direction.x + offset.y * direction.y + offset.z * direction.z));
  const double r = radius;
  const double c = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z - r * r;
  const double disc = static_cast<double>(b) * b - 4.0 * static_cast<double>(a) * c;

  // Unless the rules ask for a miss, a negative discriminant keeps root at 0, so t becomes -b /
  // 2a, the ray's closest approach to the centre.
  float root = 0.0f;
  if (disc < 0.0) {
    if (rules.NegativeDisc == NegativeDiscRule::Miss) return {};
  } else {
    root = static_cast<float>(std::sqrt(disc));
  }

  // The guard comes after the discriminant, which therefore uses the unguarded a. Guarding a makes
  // the divisor 0.0002, guarding two_a makes it 0.0001.
  if (rules.ZeroLead == ZeroLeadRule::GuardA && a == 0.0f) a = kZeroLeadGuard;
  float two_a = 2.0f * a;
  if (rules.ZeroLead == ZeroLeadRule::GuardTwoA && two_a == 0.0f) two_a = kZeroLeadGuard;

  // Tries the larger root first, the far side of the sphere. Offset (0, 0, -5), direction (0, 0,
  // 1) and radius 2 give b = -10, c = 21, disc = 16, so t = (10 + 4) / 2 = 7.
  double t = (-static_cast<double>(b) + root) / two_a;
  if (!(t > 0.0)) t = (-static_cast<double>(b) - root) / two_a;

  // Met is set even when T is zero or negative, so it doesn't tell whether the point lies ahead.
  OffsetSphereSolution solution;
  solution.Met = true;
  solution.T = t;
  solution.Point = {static_cast<float>(offset.x + t * direction.x),
                    static_cast<float>(offset.y + t * direction.y),
                    static_cast<float>(offset.z + t * direction.z)};
  return solution;
}

}  // namespace ket
