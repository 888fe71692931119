/*
 * Draws textured spans and scaled rectangles by picking single source pixels, without filtering.
 * The three blits differ mainly in the small function they hand to BlitStepped, which derives the
 * steps, walks the target rectangle and calls that function for each target and source pixel pair.
 * The raw-pointer forms wrap their buffers in views and forward, so each drawing loop exists once.
 * DrawTextureSpan stands apart: it computes every texel index afresh from k instead of keeping
 * running sums.
 */
#include "library/gridfx/sprites.h"

#include <algorithm>
#include <cassert>

#include "common/arith.h"
#include "common/screen.h"
#include "common/target.h"

namespace ket {

namespace {

constexpr int32_t kSpanTargetPitch = 320;
constexpr int32_t kTextureSize = 256;
// Works as a modulo because 65536 is a power of two; a negative index wraps too, -1 becoming
// 65535.
constexpr int64_t kTextureIndexMask = kTextureSize * kTextureSize - 1;

// 8.8 step: source pixels * 256 per target pixel.
int32_t ScaleStep(int32_t sourceFrom, int32_t sourceTo, int32_t targetFrom, int32_t targetTo) {
  const double targetSpan = static_cast<double>(targetTo) - targetFrom;
  // A target one pixel wide or high has no distance to divide by; step 0 makes it read the first
  // source position.
  if (targetSpan == 0.0) return 0;
  // Truncation can stop short of the far corner: source 0..31 onto target 0..63 gives 7936 / 63 =
  // 125, and column 63 then reads (63 * 125) >> 8 = 30.
  return RealToInt32(256.0 * (static_cast<double>(sourceTo) - sourceFrom) / targetSpan);
}

// Called only from assertions, hence maybe_unused for builds that compile them out.
[[maybe_unused]] bool SampledWithin(int32_t from, int32_t step, int64_t lastStep, int32_t size) {
  // The sample positions move monotonically, so the two ends bound them all.
  const int64_t first = from;
  // The shift rounds down, so a mirrored walk from 31 with step -125 ends at 31 + (-7875 >> 8) =
  // 31 - 31 = 0.
  const int64_t last = from + ((lastStep * step) >> 8);
  return std::min(first, last) >= 0 && std::max(first, last) < size;
}

// The three blits share the stepping; `plot` decides what a source pixel does to the target.
template <typename Plot>
void BlitStepped(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                 int32_t dx1, int32_t dy1, const PictureView& source, const Target& target,
                 Plot plot) {
  const int32_t stepX = ScaleStep(sx0, sx1, dx0, dx1);
  const int32_t stepY = ScaleStep(sy0, sy1, dy0, dy1);
  // Past this test both distances are at least 0, and since corners are inclusive, equal corners
  // still draw one pixel.
  if (dy0 > dy1 || dx0 > dx1) return;
  const int64_t lastColumn = static_cast<int64_t>(dx1) - dx0;
  const int64_t lastRow = static_cast<int64_t>(dy1) - dy0;
  assert(dx0 >= 0 && dx1 < target.width && dy0 >= 0 && dy1 < target.height);
  assert(SampledWithin(sx0, stepX, lastColumn, source.width));
  assert(SampledWithin(sy0, stepY, lastRow, source.height));

  // Running sums, one addition and one shift per coordinate; the shift is arithmetic, so a
  // negative step walks the source backwards.
  int32_t sumY = 0;
  for (int64_t r = 0; r <= lastRow; ++r, sumY = WrapAdd(sumY, stepY)) {
    // Adding sx0 here lets the inner index be a plain offset, which is negative when the image is
    // mirrored.
    const uint32_t* sourceRow = source.Row(sy0 + (sumY >> 8)) + sx0;
    uint32_t* targetRow = target.Row(static_cast<int32_t>(dy0 + r)) + dx0;
    int32_t sumX = 0;
    for (int64_t c = 0; c <= lastColumn; ++c, sumX = WrapAdd(sumX, stepX)) {
      plot(targetRow[c], sourceRow[sumX >> 8]);
    }
  }
}

PictureView ScreenSource(const uint32_t* pixels) {
  return {pixels, Screen.ScreenWidth, Screen.ScreenHeight, Screen.ScreenWidth};
}

PictureView TextureSource(const uint32_t* texels) {
  return {texels, kTextureSize, kTextureSize, kTextureSize};
}

}  // namespace

void DrawTextureSpan(const Target& target, int32_t x0, int32_t start, int32_t row0, int32_t x1,
                     int32_t du, int32_t dv, int32_t y, const uint32_t* texture) {
  // x1 is exclusive here, unlike the blits' inclusive corners: x0 = 10, x1 = 12 draws two pixels.
  const int64_t n = static_cast<int64_t>(x1) - x0;
  if (n <= 0) return;
  assert(x0 >= 0 && x1 <= target.width && y >= 0 && y < target.height);
  const int64_t twiceN = 2 * n;
  uint32_t* out = target.Row(y) + x0;
  // 64-bit products keep k * du exact; the index wraps at 65536, carries from the column
  // running into the row.
  for (int64_t k = 0; k < n; ++k) {
    // The row quotient is truncated before the multiplication by 256, so dv moves by whole rows
    // and never shifts the column. With n = 4, du = 8, dv = 4 and start and row0 at 0, k = 3 gives
    // 256 * 1 + 3 = 259.
    const int64_t index = start + kTextureSize * (row0 + k * dv / twiceN) + k * du / twiceN;
    out[k] = texture[index & kTextureIndexMask];
  }
}

// Passing y + 1 as the height makes y the target's last row, so the buffer's real height is for
// the caller to respect.
void DrawTextureSpan(int32_t x0, int32_t start, int32_t row0, int32_t x1, int32_t du, int32_t dv,
                     int32_t y, const uint32_t* texture, uint32_t* target) {
  // The span's own row of a 320-wide target.
  DrawTextureSpan(Target{target, kSpanTargetPitch, y + 1, kSpanTargetPitch}, x0, start, row0, x1,
                  du, dv, y, texture);
}

void BlitScaled(const Target& target, const PictureView& source, int32_t sx0, int32_t sy0,
                int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1) {
  BlitStepped(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, source, target,
              [](uint32_t& t, uint32_t s) { t = s; });
}

void BlitScaledKeyed(const Target& target, const PictureView& source, int32_t sx0, int32_t sy0,
                     int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1) {
  // The whole 32-bit word is compared, so a black pixel with a non-zero top byte is still copied.
  BlitStepped(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, source, target, [](uint32_t& t, uint32_t s) {
    if (s != 0) t = s;
  });
}

void BlitScaledAdditive(const Target& target, const uint32_t* texture, int32_t sx0, int32_t sy0,
                        int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0, int32_t dx1,
                        int32_t dy1, int32_t factor) {
  // Adding nothing must not even clear the target's top byte.
  if (factor == 0) return;
  BlitStepped(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, TextureSource(texture), target,
              [factor](uint32_t& t, uint32_t s) {
                // Returning here leaves the target word untouched, top byte included.
                if (s == 0) return;
                uint32_t sum = 0;
                for (const int shift : {16, 8, 0}) {
                  // A factor of 256 adds the full channel and 128 half of it. The shift rounds
                  // down, so factor -1 still darkens by one for any non-zero channel.
                  const int64_t added = (static_cast<int64_t>((s >> shift) & 255u) * factor) >> 8;
                  const int64_t channel = ((t >> shift) & 255u) + added;
                  // Clamping before the shift keeps a channel from spilling into its neighbour:
                  // 200 + 100 is stored as 255.
                  sum |= static_cast<uint32_t>(std::clamp<int64_t>(channel, 0, 255)) << shift;
                }
                t = sum;
              });
}

void BlitScaled(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                int32_t dx1, int32_t dy1, const uint32_t* source, uint32_t* target) {
  BlitScaled(ScreenTarget(target), ScreenSource(source), sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1);
}

void BlitScaledKeyed(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                     int32_t dx1, int32_t dy1, const uint32_t* source, uint32_t* target) {
  BlitScaledKeyed(ScreenTarget(target), ScreenSource(source), sx0, sy0, sx1, sy1, dx0, dy0, dx1,
                  dy1);
}

void BlitScaledAdditive(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0,
                        int32_t dy0, int32_t dx1, int32_t dy1, const uint32_t* source,
                        uint32_t* target, int32_t factor) {
  // Only the target takes the screen's shape; source goes on as a bare pointer and gets its 256 x
  // 256 view in the other form.
  BlitScaledAdditive(ScreenTarget(target), source, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, factor);
}

}  // namespace ket
