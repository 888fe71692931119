// library/raytracer/maths.h — the rendering library's maths layer.
//
// Contract:
//  * Angles are radians. Every scalar function takes and returns doubles unless a parameter
//    is marked float (single precision); intermediate sums and products are doubles, and a
//    value is rounded to single only where it is stored into a Vector3 or a float.
//  * Most scalar functions give the standard value of the function they name. These ones
//    deliberately do not, and callers rely on it:
//      ArcCosine(x)      atan(sqrt(1 - x*x) / x), plus pi when x < 0. ArcCosine(-0.0) is
//                        -pi/2 (1 / -0.0 is -inf and -0.0 is not below 0); |x| > 1 gives NaN.
//      ArcTangent2(x, y) the angle of the point (x, y), i.e. atan2(y, x): x comes first.
//      Power(p, q)       q to the power p, as 2^(p * log2 q): q <= 0 gives NaN or inf.
//      RoundDown(x)      trunc(x) for x >= 0, trunc(x) - 1 for x < 0, so -3.0 gives -4.0.
//      Remainder(a, b)   b modulo a: b - a * trunc(b / a), with the sign of b.
//  * Vector3 is three floats. Normalize has no guard: the zero vector becomes NaNs.
//  * AngleRotation(a, b, c) is the three-angle turn the camera and the grid generators share.
//    Its third row repeats the first row's last coefficient, so it is NOT a rotation and
//    does not keep lengths; callers normalise where they need unit vectors. (0, 0, 0) is the
//    identity. Build it once, then apply it to many vectors.
//  * SolveOffsetSphere(C, d, R) finds t with |C + t*d| = R, taking the larger root when it is
//    positive and the smaller one otherwise, and returns the point P = C + t*d (floats). C is
//    an Offset3 of doubles, so a caller's difference of two points reaches it unrounded; a
//    Vector3 converts exactly. Each caller chooses, through OffsetSphereRules, what a
//    negative discriminant and a zero leading coefficient do.
#pragma once

#include <array>
#include <cstdint>

namespace ket {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Scalar functions.
double SquareRoot(double x);
double Sine(double x);
double Cosine(double x);
double Tangent(double x);
// Stores cos x at cosine_out and sin x at sine_out, both rounded to single.
void SineCosine(double x, float* cosine_out, float* sine_out);
double ArcCosine(float x);
double ArcTangent(double x);
double ArcTangent2(double x, double y);
double NaturalExp(double x);
double Exp2(double x);
double Exp10(double x);
double Power(double p, double q);
double Square(double x);
double Hypotenuse(double x, double y);
double Absolute(double x);
double RoundDown(float x);
double Remainder(double a, double b);
double NaturalLog(double x);
double Log2(double x);
double Log10(double x);
double AreaSine(double x);
double AreaCosine(double x);
double AreaTangent(double x);
double HyperbolicSine(double x);
double HyperbolicCosine(double x);
double HyperbolicTangent(double x);
// Back to the default floating-point environment: round to nearest, every exception
// masked, no flag raised.
void ResetFpu();

// Vector operations.
void Normalize(Vector3& v);
Vector3 CrossProduct(const Vector3& u, const Vector3& v);
Vector3 UnitNormal(const Vector3& u, const Vector3& v);
double Length3(float x, float y, float z);
double Dot3(const Vector3& u, const Vector3& v);
// ArcCosine of Dot3(u, v) / (|u| * |v|), the lengths and the quotient rounded to single.
// Neither the quotient's range nor zero lengths are guarded.
double AngleBetween(const Vector3& u, const Vector3& v);

// The three-angle turn. With sX = sin X and cX = cos X (each rounded to single):
//   x' = (sA sB sC + cA cB) x + sA cC y + (sA cB sC - cA sB) z
//   y' = (cA sB sC - sA cB) x + cA cC y + (cA cB sC + sA sB) z
//   z' = (sA cB sC - cA sB) x -    sC y +             cB cC z
class AngleRotation {
 public:
  AngleRotation(double a, double b, double c);

  // The turned vector, each component rounded to single.
  Vector3 operator()(const Vector3& v) const;

  // Row-major coefficients, doubles formed from the single-precision sines and cosines.
  const std::array<double, 9>& Coefficients() const { return coefficients_; }

 private:
  std::array<double, 9> coefficients_;
};

// What a caller of SolveOffsetSphere does where the quadratic degenerates.
enum class NegativeDiscRule {
  Miss,            // the line misses the sphere: no point is formed
  NearestApproach  // the root of the discriminant is taken as 0, so t = -b / 2a
};
enum class ZeroLeadRule {
  Unguarded,  // 2a is used as it is, 0 included
  GuardTwoA,  // 2a (single) equal to 0 becomes 0.0001f
  GuardA      // a (single) equal to 0 becomes 0.0001f before 2a is formed
};
struct OffsetSphereRules {
  NegativeDiscRule NegativeDisc = NegativeDiscRule::Miss;
  ZeroLeadRule ZeroLead = ZeroLeadRule::Unguarded;
};

// The offset C of SolveOffsetSphere in double precision. A difference of two points that is
// not stored anywhere is not rounded to single before the solve uses it.
struct Offset3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Offset3() = default;
  constexpr Offset3(double ox, double oy, double oz) : x(ox), y(oy), z(oz) {}
  // A stored vector is already single; it converts exactly.
  constexpr Offset3(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT: implicit on purpose
};

struct OffsetSphereSolution {
  bool Met = false;  // false only when the discriminant is negative under NegativeDiscRule::Miss
  double T = 0.0;    // the chosen root (0 when not met)
  Vector3 Point;     // offset + T * direction, floats ((0, 0, 0) when not met)
};

// a = |d|^2, b = 2 (C . d), c = |C|^2 - R^2, disc = b^2 - 4ac; a, b, sqrt(disc) and 2a are
// held as single, c and disc as double. t = (-b + sqrt disc) / 2a when that is above 0,
// otherwise (-b - sqrt disc) / 2a. A NaN discriminant is not negative: it yields NaNs.
OffsetSphereSolution SolveOffsetSphere(const Offset3& offset, const Vector3& direction,
                                       float radius, OffsetSphereRules rules = {});

}  // namespace ket
