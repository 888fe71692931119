// ket-assets/text.h — lettering for the artwork, rasterized with stb_truetype.
//
// Contract:
//  * ReadFont(path, font) reads and parses a TrueType file once; nothing on success, else
//    one line naming the file and the reason (ReadBinaryFile's, or "'x' is not a TrueType
//    font"), font then left empty. The file
//    is trusted: stb_truetype does not check every table of a malformed font, so only the
//    system's fonts at fixed paths are read, never a file a user names.
//  * TextCoverage(font, text, pixel_height, width, height, left_x, baseline_y) returns
//    width * height bytes, row-major: how much of each pixel the text covers, 0 to 255.
//    Glyphs outside the canvas are clipped; overlapping glyphs keep the larger coverage.
//    pixel_height is the font's ascent-to-descent height in pixels.
//  * TextWidth(font, text, pixel_height): the advance of the whole line, kerning included,
//    in pixels.
//  * Both need a font ReadFont filled (asserted in debug builds). A read font is immutable:
//    copies share it and any thread may draw with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ket {

struct FontFile;  // the file's bytes and stb_truetype's parse of them (text.cpp)
using TextFont = std::shared_ptr<const FontFile>;

std::optional<std::string> ReadFont(const std::string& path, TextFont& font);

std::vector<uint8_t> TextCoverage(const TextFont& font, std::string_view text, double pixel_height,
                                  int width, int height, double left_x, double baseline_y);
double TextWidth(const TextFont& font, std::string_view text, double pixel_height);

}  // namespace ket
