#include "library/image/pictures.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "common/arith.h"
#include "common/screen.h"

namespace ket {

namespace {

constexpr size_t kRunLengthHeaderBytes = 128;
constexpr uint8_t kRunMarker = 0xC0;  // both top bits set: a run
constexpr uint8_t kRunCountMask = 0x3F;
constexpr uint32_t kGreyFromByte = 0x01010101u;

// Reads the data as if it went on with zero bytes past its end.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t length, size_t position)
      : data_(data), length_(length), position_(position) {}
  uint8_t Next() {
    const uint8_t byte = position_ < length_ ? data_[position_] : 0;
    ++position_;
    return byte;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t position_;
};

}  // namespace

uint32_t* DecodeRunLength(const uint8_t* data, size_t length, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t w = static_cast<size_t>(width);
  auto* pixels = static_cast<uint32_t*>(std::malloc(w * static_cast<size_t>(height) * 4));
  if (pixels == nullptr) return nullptr;
  ByteSource source(data, data == nullptr ? 0 : length, kRunLengthHeaderBytes);
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    uint32_t* row = pixels + y * w;
    size_t x = 0;
    while (x < w) {
      const uint8_t c = source.Next();
      if (c >= kRunMarker) {
        const size_t count = c & kRunCountMask;
        const uint32_t grey = source.Next() * kGreyFromByte;
        // The part of a run past the row's end is dropped; the next row starts afresh.
        const size_t end = std::min(w, x + count);
        std::fill(row + x, row + end, grey);
        x += count;
      } else {
        row[x++] = c * kGreyFromByte;
      }
    }
  }
  return pixels;
}

uint32_t LerpColour(uint32_t a, uint32_t b, float t) {
  const double weightA = t;
  const double weightB = 1.0 - weightA;
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double mixed = weightB * ((b >> shift) & 255u) + weightA * ((a >> shift) & 255u);
    // Added rather than or-ed: with t outside 0..1 a byte spills into its neighbour.
    result += static_cast<uint32_t>(RealToInt32(mixed)) << shift;
  }
  return result;
}

uint32_t* ResamplePicture(const uint32_t* source, int32_t srcWidth, int32_t srcHeight,
                          int32_t dstWidth, int32_t dstHeight) {
  assert(source != nullptr);
  assert(srcWidth > 0 && srcHeight > 0 && dstWidth > 0 && dstHeight > 0);
  auto* target = static_cast<uint32_t*>(
      std::malloc(static_cast<size_t>(dstWidth) * static_cast<size_t>(dstHeight) * 4));
  if (target == nullptr) return nullptr;

  const float scaleX = static_cast<float>(static_cast<double>(dstWidth) / srcWidth);
  const float scaleY = static_cast<float>(static_cast<double>(dstHeight) / srcHeight);
  const int64_t lastIndex = static_cast<int64_t>(srcWidth) * srcHeight - 1;
  const int32_t lastRow = srcHeight - 1;
  const int32_t lastColumn = srcWidth - 1;
  uint32_t* out = target;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const float fy = static_cast<float>(i / static_cast<double>(scaleY));
    const int32_t y0 = std::min(RealToInt32(fy), lastRow);
    const float ty = static_cast<float>(static_cast<double>(fy) - y0);
    // The lower pair reads the row below, or the last row again where there is none.
    const int64_t topRow = static_cast<int64_t>(y0) * srcWidth;
    const int64_t bottomRow = static_cast<int64_t>(std::min(y0 + 1, lastRow)) * srcWidth;
    for (int32_t j = 0; j < dstWidth; ++j) {
      const float fx = static_cast<float>(j / static_cast<double>(scaleX));
      const int32_t x0 = std::min(RealToInt32(fx), lastColumn);
      const float tx = static_cast<float>(static_cast<double>(fx) - x0);
      const int64_t tl = topRow + x0;
      const int64_t bl = bottomRow + x0;
      // In the last column the right-hand samples are the next row's first pixels, as the
      // flat layout gives them; only past the picture's last pixel is that pixel read again.
      const int64_t tr = std::min(tl + 1, lastIndex);
      const int64_t br = std::min(bl + 1, lastIndex);
      const uint32_t top = LerpColour(source[tr], source[tl], tx);
      const uint32_t bottom = LerpColour(source[br], source[bl], tx);
      *out++ = LerpColour(bottom, top, ty);
    }
  }
  return target;
}

uint32_t* ResamplePicture(int32_t slot, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                          int32_t dstHeight) {
  assert(slot >= 0 && slot < kPictureSlots);
  uint32_t* target = ResamplePicture(Screen.PictureTable[static_cast<size_t>(slot)], srcWidth,
                                     srcHeight, dstWidth, dstHeight);
  if (target == nullptr) return nullptr;
  std::free(Screen.PictureTable[static_cast<size_t>(slot)]);
  Screen.PictureTable[static_cast<size_t>(slot)] = target;
  return target;
}

void CopyWords(const uint32_t* source, uint32_t* destination, uint32_t byteCount) {
  assert(byteCount >= 8);
  const uint32_t words = byteCount / 4;
  // A plain forward loop, not memmove: overlapping copies repeat words as they always did.
  for (uint32_t k = 0; k + 1 < words; ++k) destination[k] = source[k];
}

}  // namespace ket
