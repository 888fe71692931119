#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/arith.h"
#include "library/gridfx/grid.h"

namespace ket {

namespace {

constexpr double kFixedOne = 65536.0;

// Planes: y = +-650; one texel spans 5 units (65536 / 5 per unit), so the texture repeats
// every 1,280 units; the level falls off as 10 * 50000 / distance from the axis below the
// eye.
constexpr double kPlaneHeight = 650.0;
constexpr double kPlaneTexelsPerUnit = 13107.2;
constexpr double kPlaneLevelScale = 10.0 * 50000.0;
constexpr double kPlaneMinRadiusSquared = 0.000001;

// Sphere: radius 64, eye offset (0, -100, -100) from its centre.
constexpr Vector3 kSphereOffset = {0.0f, -100.0f, -100.0f};
constexpr float kSphereRadius = 64.0f;
constexpr double kSphereAngleToTexels = 81.48733086305042;  // 256 / pi, double

// Tunnel: radius 256 about the z axis, seen from (-128, 128) in the x-y plane.
constexpr double kTunnelEyeX = -128.0;
constexpr double kTunnelEyeY = 128.0;
constexpr double kTunnelC = 128.0 * 128.0 + 128.0 * 128.0 - 256.0 * 256.0;  // -32768
constexpr double kTunnelLeadGuard = 0.000001;     // keeps 2a off zero for axial directions
constexpr double kTunnelTexelsPerUnit = 39321.6;  // 65536 * 0.6: 0.6 texel per unit
constexpr double kTunnelAngleToTexels = Single(256.0 / std::numbers::pi);

// Turns, normalises and maps every node, row by row and left to right.
template <typename Map>
void MapGrid(float a, float b, float c, const Vector3* directions, GridNode* nodes, Map map) {
  const AngleRotation rotation(a, b, c);
  for (int k = 0; k < kGridNodes; ++k) {
    Vector3 v = rotation(directions[k]);
    Normalize(v);
    nodes[k] = map(v);
  }
}

GridNode PlaneNode(const Vector3& v) {
  const double side = v.y > 0.0f ? 1.0 : -1.0;
  const double k = kPlaneHeight * side / v.y;
  const float x = static_cast<float>(k * v.x);
  const double z = k * v.z;
  const double radiusSquared = static_cast<double>(x) * x + z * z;
  int32_t level = 0;
  if (radiusSquared > kPlaneMinRadiusSquared) {
    level = RealToInt32(std::min(255.0, kPlaneLevelScale / std::sqrt(radiusSquared)));
  }
  return {RealToInt32(x * kPlaneTexelsPerUnit), RealToInt32(z * kPlaneTexelsPerUnit),
          WrapMul(level, kFixed16One)};
}

GridNode SphereNode(const Vector3& v) {
  const OffsetSphereSolution hit = SolveOffsetSphere(
      kSphereOffset, v, kSphereRadius, {NegativeDiscRule::Miss, ZeroLeadRule::Unguarded});
  if (!hit.Met) return {0, 0, 0};
  const Vector3& p = hit.Point;
  const float cosine = static_cast<float>(p.y / Length3(p.x, p.y, p.z));
  const int32_t level =
      RealToInt32(std::min(255.0, std::fabs(static_cast<double>(p.z)) / kSphereRadius * 900.0));
  return {RealToInt32((ArcCosine(cosine) + 1.0) * 128.0 * kFixedOne),
          RealToInt32(ArcTangent2(p.z, p.x) * kSphereAngleToTexels * kFixedOne),
          WrapMul(level, kFixed16One)};
}

GridNode TunnelNode(const Vector3& v) {
  const double x = v.x, y = v.y;
  const double a = x * x + y * y;
  const double b = 2.0 * (kTunnelEyeY * y + kTunnelEyeX * x);
  // c < 0, so the discriminant is never negative.
  const double root = std::sqrt(b * b - 4.0 * a * kTunnelC);
  const double denominator = 2.0 * a + kTunnelLeadGuard;
  double t = (-b + root) / denominator;
  if (!(t > 0.0)) t = (-b - root) / denominator;
  const double ts = static_cast<float>(t);
  const double px = ts * x + kTunnelEyeX;
  const double py = ts * y + kTunnelEyeY;
  const int32_t n = RealToInt32(std::min(255.0, 20000.0 / ts * 5.0));
  return {RealToInt32(std::fabs(ts * v.z) * kTunnelTexelsPerUnit),
          RealToInt32(std::fabs(ArcTangent2(py, px) * kTunnelAngleToTexels) * kFixedOne),
          WrapMul(WrapMul(n, n), 126)};
}

}  // namespace

void MapPlanes(float a, float b, float c, const Vector3* directions, GridNode* nodes) {
  MapGrid(a, b, c, directions, nodes, PlaneNode);
}

void MapSphere(float a, float b, float c, const Vector3* directions, GridNode* nodes) {
  MapGrid(a, b, c, directions, nodes, SphereNode);
}

void MapTunnel(float a, float b, float c, const Vector3* directions, GridNode* nodes) {
  MapGrid(a, b, c, directions, nodes, TunnelNode);
}

}  // namespace ket
