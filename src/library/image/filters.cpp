#include "library/image/filters.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>

#include "common/arith.h"
#include "library/image/flat_smoothing.h"

namespace ket {

namespace {

// A filter's new channel value depends only on the old one, so each call evaluates its rule
// once for all 256 inputs and the pass over the pixels is three lookups per pixel.
using ChannelCurve = std::array<uint8_t, 256>;

struct ChannelCurves {
  ChannelCurve red;
  ChannelCurve green;
  ChannelCurve blue;
};

// Clamped while still a real, then cut toward zero: the same byte as cutting first for every
// value inside the 32-bit range, and no wrap modulo 2^32 for those outside it (a value past
// 2^31 is 255, not whatever its low 32 bits say; +inf is 255; NaN stays 0).
uint8_t ClampToByte(double value) {
  return static_cast<uint8_t>(RealToInt32(std::clamp(value, 0.0, 255.0)));
}

template <typename Rule>
ChannelCurve MakeCurve(Rule rule) {
  ChannelCurve curve{};
  for (int c = 0; c < 256; ++c) curve[static_cast<size_t>(c)] = ClampToByte(rule(c));
  return curve;
}

// Writes R << 16 | G << 8 | B with the top byte 0; source and destination may be the same.
void ApplyCurves(const uint32_t* source, uint32_t* destination, int32_t count,
                 const ChannelCurves& curves) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t s = source[i];
    destination[i] = static_cast<uint32_t>(curves.red[(s >> 16) & 255u]) << 16 |
                     static_cast<uint32_t>(curves.green[(s >> 8) & 255u]) << 8 |
                     curves.blue[s & 255u];
  }
}

const uint8_t* TableRow(const uint8_t* table, int32_t row) {
  return table + (static_cast<uint32_t>(row) & 255u) * 256u;
}

ChannelCurve OffsetRowCurve(const uint8_t* row, float offset) {
  return MakeCurve([row, offset](int c) { return row[c] + static_cast<double>(offset); });
}

}  // namespace

void ScaleChannels(uint32_t* pixels, int32_t count, float factorR, float factorG, float factorB) {
  if (count <= 0) return;
  auto scaled = [](float factor) {
    return MakeCurve([factor](int c) { return c * static_cast<double>(factor); });
  };
  ApplyCurves(pixels, pixels, count, {scaled(factorR), scaled(factorG), scaled(factorB)});
}

void SquareChannels(uint32_t* pixels, int32_t count, int32_t divisor, float offset) {
  assert(divisor >= 1);
  if (count <= 0 || divisor == 0) return;
  const ChannelCurve curve = MakeCurve(
      [divisor, offset](int c) { return (c * c / divisor) + static_cast<double>(offset); });
  ApplyCurves(pixels, pixels, count, {curve, curve, curve});
}

void MapChannels(uint32_t* pixels, int32_t count, int32_t row, float offset, const uint8_t* table) {
  MapChannelsCopy(pixels, pixels, count, row, offset, table);
}

void MapChannelsCopy(const uint32_t* source, uint32_t* destination, int32_t count, int32_t row,
                     float offset, const uint8_t* table) {
  if (count <= 0) return;
  const ChannelCurve curve = OffsetRowCurve(TableRow(table, row), offset);
  ApplyCurves(source, destination, count, {curve, curve, curve});
}

void MapScaleChannels(const uint32_t* source, uint32_t* destination, int32_t count, int32_t row,
                      int32_t bias, float factorR, float factorG, float factorB,
                      const uint8_t* table) {
  if (count <= 0) return;
  const uint8_t* t = TableRow(table, row);
  // The bias is added as an integer before the multiplication, in 64 bits so that a bias
  // near either end of the 32-bit range cannot wrap to the other sign before the clamp.
  auto scaled = [t, bias](float factor) {
    return MakeCurve([t, bias, factor](int c) {
      return static_cast<double>(int64_t{bias} + t[c]) * static_cast<double>(factor);
    });
  };
  ApplyCurves(source, destination, count, {scaled(factorR), scaled(factorG), scaled(factorB)});
}

// Both blurs walk the bytes in increasing order; neighbours of byte i are i -/+ 4 (left,
// right pixel) and i -/+ L (pixel above, below), L = 4 * width. Rewriting in place means
// the left and upper neighbours are already new.
void SmoothChannels(uint32_t* pixels, int32_t width, int32_t height) {
  assert(width >= 1 && height >= 2);
  if (width < 1 || height < 2) return;
  const size_t rowBytes = 4 * static_cast<size_t>(width);
  image_internal::SmoothFlat<4, 0>(reinterpret_cast<uint8_t*>(pixels), rowBytes,
                                   rowBytes * static_cast<size_t>(height));
}

void SmoothChannelsWrapped(uint32_t* pixels, int32_t width, int32_t height) {
  assert(width >= 1 && height >= 2);
  if (width < 1 || height < 2) return;
  auto* p = reinterpret_cast<uint8_t*>(pixels);
  const size_t l = 4 * static_cast<size_t>(width);
  const size_t n = l * static_cast<size_t>(height);
  const size_t b = n - l;  // first byte of the bottom row
  // First pixel: right, the bottom row's first pixel above, row 0's last pixel left, below.
  for (size_t i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>((p[i + 4] + p[b + i] + p[l - 4 + i] + p[l + i]) / 4);
  }
  for (size_t i = 4; i < l; ++i) {
    p[i] = static_cast<uint8_t>((p[i - 4] + p[i + 4] + p[b + i] + p[i + l]) / 4);
  }
  for (size_t i = l; i < b; ++i) {
    p[i] = static_cast<uint8_t>((p[i - l] + p[i + l] + p[i - 4] + p[i + 4]) / 4);
  }
  // Bottom row: the pixel below is the same column of the top row.
  for (size_t i = b; i < n - 4; ++i) {
    p[i] = static_cast<uint8_t>((p[i - b] + p[i - l] + p[i - 4] + p[i + 4]) / 4);
  }
  // Last pixel: its right neighbour wraps to the bottom row's first pixel.
  for (size_t i = n - 4; i < n; ++i) {
    p[i] = static_cast<uint8_t>((p[i - b] + p[i - 4] + p[i - l + 4] + p[i - l]) / 4);
  }
}

}  // namespace ket
