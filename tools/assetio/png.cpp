// PNG output for the tools. See png.h for the contract.
#include "assetio/png.h"

// stb's PNG writer compiled in here, its functions private to this file, so that every
// program writing PNGs through this file gets it and no other copy can clash with it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <vector>

#include "common/files.h"

namespace ket {

std::optional<std::string> WritePngFile(const std::string& path, const uint32_t* pixels,
                                        int32_t width, int32_t height, int32_t stride) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      rgb.push_back(static_cast<uint8_t>(row[x] >> 16));
      rgb.push_back(static_cast<uint8_t>(row[x] >> 8));
      rgb.push_back(static_cast<uint8_t>(row[x]));
    }
  }
  // Coded in memory and written with the file helper, so a failure says why.
  std::vector<uint8_t> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  if (stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3) == 0) {
    return "cannot code '" + path + "' as PNG";
  }
  return WriteBinaryFile(path, png);
}

}  // namespace ket
