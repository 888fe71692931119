#include "library/gridfx/sprites.h"

#include <algorithm>
#include <cassert>

#include "common/arith.h"
#include "common/screen.h"

namespace ket {

namespace {

constexpr int32_t kSpanTargetPitch = 320;
constexpr int32_t kTextureSize = 256;
constexpr int64_t kTextureIndexMask = kTextureSize * kTextureSize - 1;

// 8.8 step: source pixels * 256 per target pixel.
int32_t ScaleStep(int32_t sourceFrom, int32_t sourceTo, int32_t targetFrom, int32_t targetTo) {
  const double targetSpan = static_cast<double>(targetTo) - targetFrom;
  if (targetSpan == 0.0) return 0;
  return RealToInt32(256.0 * (static_cast<double>(sourceTo) - sourceFrom) / targetSpan);
}

struct SourceImage {
  const uint32_t* pixels;
  int32_t pitch;
  int32_t width;  // for the debug checks of the caller's limits
  int32_t height;
};

[[maybe_unused]] bool SampledWithin(int32_t from, int32_t step, int64_t lastStep, int32_t size) {
  // The sample positions move monotonically, so the two ends bound them all.
  const int64_t first = from;
  const int64_t last = from + ((lastStep * step) >> 8);
  return std::min(first, last) >= 0 && std::max(first, last) < size;
}

// The three blits share the stepping; `plot` decides what a source pixel does to the target.
template <typename Plot>
void BlitStepped(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                 int32_t dx1, int32_t dy1, const SourceImage& source, uint32_t* target, Plot plot) {
  const int32_t stepX = ScaleStep(sx0, sx1, dx0, dx1);
  const int32_t stepY = ScaleStep(sy0, sy1, dy0, dy1);
  if (dy0 > dy1 || dx0 > dx1) return;
  const int32_t pitch = Screen.ScreenWidth;
  const int64_t lastColumn = static_cast<int64_t>(dx1) - dx0;
  const int64_t lastRow = static_cast<int64_t>(dy1) - dy0;
  assert(dx0 >= 0 && dx1 < pitch && dy0 >= 0 && dy1 < Screen.ScreenHeight);
  assert(SampledWithin(sx0, stepX, lastColumn, source.width));
  assert(SampledWithin(sy0, stepY, lastRow, source.height));

  // Running sums, one addition and one shift per coordinate; the shift is arithmetic, so a
  // negative step walks the source backwards.
  int32_t sumY = 0;
  for (int64_t r = 0; r <= lastRow; ++r, sumY = WrapAdd(sumY, stepY)) {
    const uint32_t* sourceRow =
        source.pixels + static_cast<int64_t>(sy0 + (sumY >> 8)) * source.pitch + sx0;
    uint32_t* targetRow = target + (dy0 + r) * pitch + dx0;
    int32_t sumX = 0;
    for (int64_t c = 0; c <= lastColumn; ++c, sumX = WrapAdd(sumX, stepX)) {
      plot(targetRow[c], sourceRow[sumX >> 8]);
    }
  }
}

SourceImage ScreenSource(const uint32_t* pixels) {
  return {pixels, Screen.ScreenWidth, Screen.ScreenWidth, Screen.ScreenHeight};
}

}  // namespace

void DrawTextureSpan(int32_t x0, int32_t start, int32_t row0, int32_t x1, int32_t du, int32_t dv,
                     int32_t y, const uint32_t* texture, uint32_t* target) {
  const int64_t n = static_cast<int64_t>(x1) - x0;
  if (n <= 0) return;
  assert(x0 >= 0 && x1 <= kSpanTargetPitch && y >= 0);
  const int64_t twiceN = 2 * n;
  uint32_t* out = target + static_cast<int64_t>(y) * kSpanTargetPitch + x0;
  // 64-bit products keep k * du exact; the index wraps at 65536, carries from the column
  // running into the row.
  for (int64_t k = 0; k < n; ++k) {
    const int64_t index = start + kTextureSize * (row0 + k * dv / twiceN) + k * du / twiceN;
    out[k] = texture[index & kTextureIndexMask];
  }
}

void BlitScaled(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                int32_t dx1, int32_t dy1, const uint32_t* source, uint32_t* target) {
  BlitStepped(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, ScreenSource(source), target,
              [](uint32_t& t, uint32_t s) { t = s; });
}

void BlitScaledKeyed(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                     int32_t dx1, int32_t dy1, const uint32_t* source, uint32_t* target) {
  BlitStepped(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, ScreenSource(source), target,
              [](uint32_t& t, uint32_t s) {
                if (s != 0) t = s;
              });
}

void BlitScaledAdditive(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0,
                        int32_t dy0, int32_t dx1, int32_t dy1, const uint32_t* source,
                        uint32_t* target, int32_t factor) {
  // Adding nothing must not even clear the target's top byte.
  if (factor == 0) return;
  const SourceImage texture{source, kTextureSize, kTextureSize, kTextureSize};
  BlitStepped(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, texture, target,
              [factor](uint32_t& t, uint32_t s) {
                if (s == 0) return;
                uint32_t sum = 0;
                for (const int shift : {16, 8, 0}) {
                  const int64_t added = (static_cast<int64_t>((s >> shift) & 255u) * factor) >> 8;
                  const int64_t channel = ((t >> shift) & 255u) + added;
                  sum |= static_cast<uint32_t>(std::clamp<int64_t>(channel, 0, 255)) << shift;
                }
                t = sum;
              });
}

}  // namespace ket
