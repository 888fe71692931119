// Reading back the PNGs a capture writes, for the tests that check its frames. The test
// program links ket_stb_image, which holds stb_image's code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace ket::testing {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // R, G, B bytes, row after row; empty when unreadable
};

inline Image LoadPng(const std::string& path) {
  Image image;
  int channels = 0;
  uint8_t* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
  if (data == nullptr) return image;
  image.rgb.assign(data, data + image.width * image.height * 3);
  stbi_image_free(data);
  return image;
}

}  // namespace ket::testing
