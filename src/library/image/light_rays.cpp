#include "library/image/light_rays.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "common/arith.h"
#include "library/image/flat_smoothing.h"

namespace ket {

namespace {

// The mask holds 64,000 bytes; index 0 counts as outside as well.
constexpr int32_t kMaskFirst = 1;
constexpr int32_t kMaskLast = 63999;
// A 640-wide buffer reads its 320-wide mask at half resolution.
constexpr int32_t kHalfResolutionWidth = 640;
constexpr int32_t kMaskPitchHalf = 320;

struct RayParams {
  int32_t count;
  int32_t reach;       // steps during which the mask decides, n
  int32_t brightness;  // starting brightness b0
};

RayParams ChooseRayParams(int32_t width, bool dense) {
  RayParams params{160, width / 16, width == kHalfResolutionWidth ? 255 : 128};
  if (dense) {
    params.count = 320;
    params.reach = width / 8;
    params.brightness *= 2;
  }
  return params;
}

// One damped spring axis: returns the new offset; velocity is updated in place.
int32_t StepSpring(float accel, float& velocity, int32_t offset) {
  velocity = static_cast<float>(static_cast<double>(velocity) + accel);
  const int32_t moved = RealToInt32(static_cast<double>(offset) + velocity);
  velocity = static_cast<float>(static_cast<double>(velocity) * 0.9);
  return moved;
}

}  // namespace

LightRays::~LightRays() {
  std::free(Pixels);
}

void LightRays::Prepare() {
  // k lies just below 1/127, which keeps CosTable[127] at -255 rather than -256.
  constexpr double kStep = Single(1.0 / 127.0);
  for (int i = 0; i < 256; ++i) {
    const double a = i * kStep * std::numbers::pi;
    SinTable[i] = RealToInt32(256.0 * std::sin(a));
    CosTable[i] = RealToInt32(256.0 * std::cos(a));
  }

  RayPalette.fill(0);
  constexpr double kRedGreenGain = Single(2.0 / 9.0);
  constexpr double kBlueGain = Single(2.0 / 15.0);
  for (int i = 0; i < 64; ++i) {
    const double s = i * i;
    const uint32_t rg = static_cast<uint32_t>(std::min(255, RealToInt32(s * kRedGreenGain)));
    const uint32_t b = static_cast<uint32_t>(std::min(255, RealToInt32(s * kBlueGain)));
    RayPalette[i] = rg << 16 | rg << 8 | b;
  }
  for (int i = 64; i <= 80; ++i) {
    const uint32_t g = static_cast<uint32_t>(std::min(255, 256 - 16 * (i - 64)));
    RayPalette[i] = g * 0x010101u;
  }

  OffsetX = 10;
  OffsetY = 10;
  Phase = 1.0f;
  VelocityX = 0.0f;
  VelocityY = 0.0f;
}

void LightRays::CastRays(int32_t dense) {
  const int32_t w = BufferWidth;
  const int32_t h = BufferHeight;
  assert(Pixels != nullptr && w >= 1 && h >= 2);
  const RayParams params = ChooseRayParams(w, dense != 0);
  assert(Mask != nullptr || params.reach == 0);

  AccelX = static_cast<float>((std::cos(static_cast<double>(Phase)) * (w / 3) + OffsetX) * -0.1);
  AccelY = static_cast<float>((std::sin(static_cast<double>(Phase)) * (h / 3) + OffsetY) * -0.1);
  OffsetX = StepSpring(AccelX, VelocityX, OffsetX);
  OffsetY = StepSpring(AccelY, VelocityY, OffsetY);
  CentreX = w / 2 + OffsetX;
  CentreY = h / 2 + OffsetY;

  const bool halfResolution = w == kHalfResolutionWidth;
  // Later steps are kept inside by the bounds test, but the centre itself is only known to
  // be inside when it is checked here.
  const bool centreInside = CentreX >= 0 && CentreX < w && CentreY >= 0 && CentreY < h;
  const int32_t n = params.reach;

  for (int32_t r = 0; r < params.count; ++r) {
    const int32_t d = DirectionIndex(r, params.count);
    const int32_t stepX = SinTable[d];
    const int32_t stepY = CosTable[d];
    int32_t sx = 0;  // 8.8 fixed point: pixels * 256 from the centre
    int32_t sy = 0;
    int32_t b = params.brightness;
    for (int32_t j = 0;;) {
      const int32_t x = CentreX + sx / 256;
      const int32_t y = CentreY + sy / 256;
      const int32_t p = w * y + x;
      const uint8_t v = static_cast<uint8_t>(std::min(b, 255));
      const int32_t m = halfResolution ? (y >> 1) * kMaskPitchHalf + (x >> 1) : p;
      const bool outside = m < kMaskFirst || m > kMaskLast;
      const bool mayWrite = j > 0 || centreInside;
      if (j < n) {
        if (outside) break;
        if (Mask[m] == 0 && mayWrite) Pixels[p] = v;
      } else if (mayWrite) {
        Pixels[p] = v;
      }
      ++j;
      sx += stepX;
      sy += stepY;
      // A ray still under the shape when its reach is used up is cut off.
      if (j == n && (outside || Mask[m] != 0)) break;
      if (x < 2 || x >= w - 1 || y < 2 || y >= h - 1 || j > w) break;
      if (--b <= 0) break;
    }
  }

  // The second pass lowers every lit value by one, so light no ray renews fades out.
  const size_t rowBytes = static_cast<size_t>(w);
  const size_t totalBytes = rowBytes * static_cast<size_t>(h);
  image_internal::SmoothFlat<1, 0>(Pixels, rowBytes, totalBytes);
  image_internal::SmoothFlat<1, 1>(Pixels, rowBytes, totalBytes);
}

void LightRays::ExpandToColour(const Target& target) const {
  const int32_t width = std::min(BufferWidth, target.width);
  const int32_t height = std::min(BufferHeight, target.height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = Pixels + static_cast<ptrdiff_t>(y) * BufferWidth;
    uint32_t* out = target.Row(y);
    for (int32_t x = 0; x < width; ++x) out[x] = RayPalette[row[x]];
  }
}

void LightRays::ExpandToColour(uint32_t* target) const {
  ExpandToColour(Target{target, BufferWidth, BufferHeight, BufferWidth});
}

}  // namespace ket
