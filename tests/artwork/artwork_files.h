// What the artwork tests share: the checked-in pictures, one render of the show's pictures,
// and a picture distance.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ket-artwork/artwork.h"

namespace ket::testing {

// The show's pictures rendered once per test program (rendering takes a few seconds).
inline const std::array<ArtworkPicture, kArtworkCount>& ShowPictures() {
  static const std::array<ArtworkPicture, kArtworkCount> pictures = RenderArtwork(kArtworkSeed);
  return pictures;
}

// Peak signal-to-noise ratio over the three channels of two 0x00RRGGBB pictures, in dB.
inline double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double squared = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (const int shift : {16, 8, 0}) {
      const double d =
          static_cast<double>((a[i] >> shift) & 255u) - static_cast<double>((b[i] >> shift) & 255u);
      squared += d * d;
    }
  }
  if (squared == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(a.size()) / squared);
}

// assets/picture-NN.m1v for n = 1..12.
inline std::string PicturePath(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/assets/picture-%02d.m1v", n);
  return std::string(KET_SOURCE_DIR) + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ket::testing
