// Run-length picture decoding of arbitrary bytes: the first two bytes choose the size
// (1 to 256 each way), the rest is the picture data, header included. Whatever the data
// and however short, decoding must stay inside it and give grey pixels only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "library/image/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t width = 1 + data[0];
  const int32_t height = 1 + data[1];
  uint32_t* picture = ket::DecodeRunLength(data + 2, size - 2, width, height);
  if (picture == nullptr) __builtin_trap();
  for (int32_t i = 0; i < width * height; ++i) {
    const uint32_t p = picture[i];
    if (p != (p & 255u) * 0x01010101u) __builtin_trap();
  }
  std::free(picture);
  return 0;
}
