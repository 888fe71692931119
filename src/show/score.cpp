#include "show/score.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/arith.h"

namespace ket {

namespace {

// Rows come in blocks of 16 (the fade) and 32 (the order-1 pulse); rows and orders are
// taken as unsigned so that the divisions round down as the score intends.
uint32_t Unsigned(int32_t v) {
  return static_cast<uint32_t>(v);
}

constexpr int32_t kPulseIntensity = 200;  // order 1, first two rows of every 32
constexpr int32_t kFloorIntensity = 64;   // order 1 never glows dimmer than this
constexpr int32_t kFullIntensity = 255;   // order 2

}  // namespace

int32_t GlowTime(int32_t musicTimeMs) {
  return RealToInt32(static_cast<double>(musicTimeMs) * Single(0.01));
}

int32_t NextGlowIntensity(int32_t order, int32_t row, int32_t previous) {
  if (order == 1) {
    int32_t next = RealToInt32(static_cast<double>(previous) * Single(0.9));
    if (Unsigned(row) % 32u < 2u) {
      next = kPulseIntensity;
    } else if (next < kFloorIntensity) {
      next = kFloorIntensity;
    }
    return next;
  }
  if (order == 2) return kFullIntensity;
  // Formed in 64 bits and saturated, so rows far outside a pattern keep the sign of the rule
  // (far below: bright, far past: dark) instead of wrapping to the other one.
  const int64_t intensity = (int64_t{128} - row) * 2;
  return static_cast<int32_t>(std::clamp<int64_t>(intensity, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t GlowUpdateIntensity(int32_t glowIntensity) {
  return std::clamp(glowIntensity, 0, 255);
}

uint32_t FlashKeep(float musicVU) {
  const double scaled = static_cast<double>(musicVU) * 32.0;
  const double squared = scaled * scaled;
  // Clamp before converting: a level far above 1.0 must give 255, not a wrapped value.
  if (std::isnan(squared)) return 0u;
  if (squared >= 256.0) return 255u;
  return static_cast<uint32_t>(std::max(0, RealToInt32(squared)));
}

int FlashSlot(int32_t order, int32_t row) {
  return 6 + static_cast<int>((Unsigned(order) + (Unsigned(row) / 16u) % 2u) % 4u);
}

uint32_t FadeWeight(int32_t row) {
  return 255u - (Unsigned(row) % 16u) * 11u;
}

int FadeSlot(int32_t order, int32_t row) {
  const uint32_t r = Unsigned(row);
  switch (order) {
    case 0:
      return r >= 32u ? 10 : 0;
    case 1:
      return r < 32u ? 11 : 12;
    case 6:
    case 7:
    case 8:
    case 9:
      return 1 + static_cast<int>(((r / 16u) % 3u + Unsigned(order)) % 5u);
    default:
      return 0;
  }
}

}  // namespace ket
