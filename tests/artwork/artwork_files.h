// What the artwork tests share: the checked-in pictures and one render of the show's
// pictures (the picture tests' fixtures add Psnr, tool_run.h the file helpers).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ket-artwork/artwork.h"
#include "picture/fixtures.h"
#include "tool_run.h"

namespace ket::testing {

// The artwork's fonts, read once per test program.
inline const ArtworkFonts& Fonts() {
  static const ArtworkFonts fonts = [] {
    ArtworkFonts read;
    EXPECT_EQ(ReadArtworkFonts(read), std::nullopt);
    return read;
  }();
  return fonts;
}

// The show's pictures rendered once per test program (rendering takes a few seconds).
inline const std::array<ArtworkPicture, kArtworkCount>& ShowPictures() {
  static const std::array<ArtworkPicture, kArtworkCount> pictures =
      RenderArtwork(kArtworkSeed, Fonts());
  return pictures;
}

// assets/picture-NN.m1v for n = 1..12.
inline std::string PicturePath(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/assets/picture-%02d.m1v", n);
  return std::string(KET_SOURCE_DIR) + name;
}

}  // namespace ket::testing
