// common/pixel.h — pixel and texture addressing shared by the drawing subsystems.
//
// Contract:
//  * Pixels are 32-bit 0x00RRGGBB words, red in bits 16-23, green 8-15, blue 0-7.
//  * PackRgb(r, g, b): the pixel of three channel values, each clamped to 0..255 first;
//    given as doubles, each is rounded to the nearest whole value (halves up) on the way.
//    Whoever computes a colour (a palette, a gradient, a mix) packs it with this, so a
//    value past the ends saturates instead of spilling into the next channel.
//  * A 256x256 byte table (shade, contrast, level table) holds row r, column c at r*256+c.
//  * ShadeColour(c, L, S): colour c shaded to level L (0..255) through table S:
//    S[L][R] << 16 | S[L][G] << 8 | S[L][B], top byte 0.
//  * Two ways of addressing a 256x256 texture with 16.16 coordinates U (column), V (row);
//    they agree while U stays in 0..255 and differ past it, so each user names its own:
//      WrappedTexelIndex(U, V)  ((V >> 16) & 255) * 256 + ((U >> 16) & 255): both wrap every
//                               256 texels, the column within its own row (glow field, grid
//                               renderer, ray tracer).
//      RunOnTexelIndex(U, V)    (((V >> 16) & 255) * 256 + (U >> 16)) & 65535, U >> 16
//                               arithmetic: a column past 255 (or below 0) runs on into the
//                               next (previous) texel row (the rasterizer's spans).
#pragma once

#include <algorithm>
#include <cstdint>

namespace ket {

inline uint32_t PackRgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 |
         static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 |
         static_cast<uint32_t>(std::clamp(b, 0, 255));
}

inline uint32_t PackRgb(double r, double g, double b) {
  const auto channel = [](double v) {
    return static_cast<uint32_t>(std::clamp(v + 0.5, 0.0, 255.0));
  };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

inline uint32_t ShadeColour(uint32_t colour, uint32_t level, const uint8_t* table) {
  const uint8_t* row = table + (level & 255u) * 256u;
  return static_cast<uint32_t>(row[(colour >> 16) & 255u]) << 16 |
         static_cast<uint32_t>(row[(colour >> 8) & 255u]) << 8 | row[colour & 255u];
}

inline uint32_t WrappedTexelIndex(int32_t u, int32_t v) {
  return ((static_cast<uint32_t>(v) >> 16) & 255u) << 8 | ((static_cast<uint32_t>(u) >> 16) & 255u);
}

inline uint32_t RunOnTexelIndex(int32_t u, int32_t v) {
  const auto row = static_cast<uint32_t>(v >> 8) & 0xFF00u;
  const auto column = static_cast<uint32_t>(u >> 16);
  return (row + column) & 0xFFFFu;
}

}  // namespace ket
