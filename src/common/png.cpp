// PNG output. See png.h for the contract.
#include "common/png.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <vector>

#include "common/command_line.h"
#include "common/files.h"

namespace ket {

std::optional<std::string> WritePng(const std::string& path, int32_t width, int32_t height,
                                    std::span<const uint8_t> rgb) {
  // A short buffer would be read past its end: refuse it rather than code garbage.
  if (width <= 0 || height <= 0 ||
      rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
    return "cannot code " + Quoted(path) + " as PNG: the pixels are not " + std::to_string(width) +
           "x" + std::to_string(height);
  }
  // Coded in memory and written with the file helper, so a failure (a full disk included)
  // says why.
  std::vector<uint8_t> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  if (stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3) == 0) {
    return "cannot code " + Quoted(path) + " as PNG";
  }
  return WriteBinaryFile(path, png);
}

}  // namespace ket
