// PNG output for the tools. See png.h for the contract.
#include "assetio/png.h"

#include <vector>

#include "common/png.h"

namespace ket {

// Packs the pixels row by row into a tight R, G, B byte array, without the stride's gaps, for
// WritePng to write.
std::optional<std::string> WritePngFile(const std::string& path, const uint32_t* pixels,
                                        int32_t width, int32_t height, int32_t stride) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    // Widening y first keeps the product out of 32-bit arithmetic where ptrdiff_t is wider.
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      // Each cast keeps the low eight bits: 0x00123456 gives 0x12, 0x34, 0x56.
      rgb.push_back(static_cast<uint8_t>(row[x] >> 16));
      rgb.push_back(static_cast<uint8_t>(row[x] >> 8));
      rgb.push_back(static_cast<uint8_t>(row[x]));
    }
  }
  return WritePng(path, width, height, rgb);
}

}  // namespace ket
