// ket-assets/text.h — lettering for the artwork, rasterized with stb_truetype.
//
// Contract:
//  * TextCoverage(font_path, text, pixel_height, width, height, left_x, baseline_y)
//    returns width * height bytes, row-major: how much of each pixel the text covers,
//    0 to 255. Glyphs outside the canvas are clipped; overlapping glyphs keep the larger
//    coverage. pixel_height is the font's ascent-to-descent height in pixels.
//  * TextWidth(font_path, text, pixel_height): the advance of the whole line, kerning
//    included, in pixels.
//  * A font that cannot be read or parsed throws std::runtime_error naming the file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ket {

std::vector<uint8_t> TextCoverage(const char* font_path, std::string_view text, double pixel_height,
                                  int width, int height, double left_x, double baseline_y);
double TextWidth(const char* font_path, std::string_view text, double pixel_height);

}  // namespace ket
