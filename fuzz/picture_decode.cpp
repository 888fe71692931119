// Fuzzes the length-bounded picture decoder. The first two bytes choose the block's size
// (1 to 256 pixels each way, so grids that fit, grids that do not and pitches wider than
// the grid all occur); the rest is the stream, decoded with each colour range. The decoder
// must stay inside the input and the block, terminate, and hit no undefined behaviour; the
// range changes only the colour conversion, so both place the same macroblocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picture/picture.h"

namespace {

// Decodes with one range; returns the macroblocks placed, or -1 without a block.
int32_t DecodeAndCheck(int32_t width, int32_t height, const uint8_t* stream, size_t length,
                       ket::ColourRange range) {
  uint32_t* block = ket::DecodePicture(width, height, stream, length, range);
  if (block == nullptr) return -1;
  // Every pixel must be written or cleared: reading them all lets the sanitizers see it,
  // and the top byte is always clear.
  uint32_t top = 0;
  for (size_t k = 0; k < static_cast<size_t>(width) * static_cast<size_t>(height); ++k) {
    top |= block[k] >> 24;
  }
  if (top != 0) std::abort();
  std::free(block);
  return ket::DecodedMacroblocks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t width = 1 + data[0];
  const int32_t height = 1 + data[1];
  const int32_t full = DecodeAndCheck(width, height, data + 2, size - 2, ket::ColourRange::Full);
  const int32_t limited =
      DecodeAndCheck(width, height, data + 2, size - 2, ket::ColourRange::Limited);
  if (full != limited) std::abort();
  return 0;
}
