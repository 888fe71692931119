// library/image/flat_smoothing.h — internal to the image library (scenes call
// SmoothChannels or LightRays, not this).
//
// Contract: SmoothFlat<kStride, kFade>(bytes, rowBytes, totalBytes) rewrites every byte of a
// row-major picture in increasing order with the average of its up/down/left/right
// neighbours of the same channel (left/right are kStride bytes away, up/down rowBytes),
// reading the values it has already rewritten. Edge rows use the three neighbours they
// have, the last pixel two; a row's first and last pixels take their left/right neighbour
// from the flat layout, and the first pixel uses the last pixel of row 0 as its left one.
// kFade = 1 then lowers each non-zero result by one. Needs rowBytes >= kStride and
// totalBytes >= 2 * rowBytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ket::image_internal {

template <size_t kStride, unsigned kFade>
void SmoothFlat(uint8_t* p, size_t rowBytes, size_t totalBytes) {
  const size_t l = rowBytes;
  const size_t n = totalBytes;
  auto store = [](unsigned sum, unsigned divisor) {
    const unsigned value = sum / divisor;
    return static_cast<uint8_t>(value > 0 ? value - kFade : 0u);
  };
  for (size_t i = 0; i < kStride; ++i) {
    p[i] = store(p[i + kStride] + p[l - kStride + i] + p[l + i], 3);
  }
  for (size_t i = kStride; i < l; ++i) {
    p[i] = store(p[i + l] + p[i - kStride] + p[i + kStride], 3);
  }
  // The middle rows carry each channel's new left neighbour in a register rather than
  // reading back the byte just stored, which keeps the serial chain to an add and a shift.
  std::array<unsigned, kStride> left;
  for (size_t s = 0; s < kStride; ++s) left[s] = p[l - kStride + s];
  for (size_t i = l; i < n - l; i += kStride) {
    for (size_t s = 0; s < kStride; ++s) {
      const size_t k = i + s;
      left[s] = store(p[k - l] + p[k + l] + left[s] + p[k + kStride], 4);
      p[k] = static_cast<uint8_t>(left[s]);
    }
  }
  for (size_t i = n - l; i < n - kStride; ++i) {
    p[i] = store(p[i - l] + p[i - kStride] + p[i + kStride], 3);
  }
  for (size_t i = n - kStride; i < n; ++i) p[i] = store(p[i - l] + p[i - kStride], 2);
}

}  // namespace ket::image_internal
