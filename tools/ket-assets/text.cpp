/*
 * Parses a TrueType file into a shared, read-only font and draws or measures single lines of text
 * with it. Drawing and measuring both step through the line with the same pen walk, so a measured
 * width matches the advance of the drawn text at the same pixel height. ReadFont has to succeed
 * before either is called.
 */
#include "ket-assets/text.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

// Kept static so another part of the program may carry its own copy of the rasterizer.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "common/command_line.h"
#include "common/files.h"

namespace ket {

struct FontFile {
  std::vector<uint8_t> bytes;
  // Resizing or replacing bytes after the parse would leave this dangling.
  stbtt_fontinfo info{};  // points into bytes
};

namespace {

// Calls visit(codepoint, pen_x) for every character, advancing with kerning.
template <typename Visit>
double WalkLine(const FontFile& font, std::string_view text, float scale, double left_x,
                Visit visit) {
  double pen_x = left_x;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each byte counts as one character, so a multi-byte UTF-8 sequence would come out as several
    // glyphs. The cast keeps bytes above 127 from turning negative.
    const int cp = static_cast<unsigned char>(text[i]);
    visit(cp, pen_x);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font.info, cp, &advance, &bearing);
    pen_x += static_cast<double>(advance) * scale;
    if (i + 1 < text.size())
      pen_x +=
          static_cast<double>(scale) *
          stbtt_GetCodepointKernAdvance(&font.info, cp, static_cast<unsigned char>(text[i + 1]));
  }
  return pen_x - left_x;
}

}  // namespace

std::optional<std::string> ReadFont(const std::string& path, TextFont& font) {
  // Cleared first so that no failure path leaves the caller holding the previous font.
  font.reset();
  auto read = std::make_shared<FontFile>();
  if (auto error = ReadBinaryFile(path, read->bytes)) return error;
  if (read->bytes.empty() ||
      stbtt_InitFont(&read->info, read->bytes.data(),
                     stbtt_GetFontOffsetForIndex(read->bytes.data(), 0)) == 0) {
    return Quoted(path) + " is not a TrueType font";
  }
  font = std::move(read);
  return std::nullopt;
}

std::vector<uint8_t> TextCoverage(const TextFont& font_file, std::string_view text,
                                  double pixel_height, int width, int height, double left_x,
                                  double baseline_y) {
  assert(font_file);
  const FontFile& font = *font_file;
  const float scale = stbtt_ScaleForPixelHeight(&font.info, static_cast<float>(pixel_height));
  std::vector<uint8_t> canvas(static_cast<size_t>(width * height), 0);
  // The baseline splits into a whole row and a fraction for the rasterizer: 14.25 gives 14 and
  // 0.25. Floor keeps the fraction in 0 to 1 below zero too, so -0.25 gives -1 and 0.75.
  const int base_y = static_cast<int>(std::floor(baseline_y));
  const float shift_y = static_cast<float>(baseline_y - base_y);
  WalkLine(font, text, scale, left_x, [&](int cp, double pen_x) {
    const int base_x = static_cast<int>(std::floor(pen_x));
    const float shift_x = static_cast<float>(pen_x - base_x);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(&font.info, cp, scale, scale, shift_x, shift_y, &x0, &y0,
                                        &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A space has an empty box; only its drawing is skipped, as WalkLine still advances the pen.
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> glyph(static_cast<size_t>(w * h));
    stbtt_MakeCodepointBitmapSubpixel(&font.info, glyph.data(), w, h, w, scale, scale, shift_x,
                                      shift_y, cp);
    for (int gy = 0; gy < h; ++gy) {
      // y0 is relative to the baseline and negative above it: with base_y 14 and y0 -10, the
      // glyph's top row lands on canvas row 4.
      const int y = base_y + y0 + gy;
      if (y < 0 || y >= height) continue;
      for (int gx = 0; gx < w; ++gx) {
        const int x = base_x + x0 + gx;
        if (x < 0 || x >= width) continue;
        uint8_t& dst = canvas[static_cast<size_t>(y * width + x)];
        // Taking the maximum, not the sum, keeps touching glyphs from brightening their seam: 128
        // over 128 stays 128.
        dst = std::max(dst, glyph[static_cast<size_t>(gy * w + gx)]);
      }
    }
  });
  return canvas;
}

double TextWidth(const TextFont& font_file, std::string_view text, double pixel_height) {
  assert(font_file);
  const FontFile& font = *font_file;
  const float scale = stbtt_ScaleForPixelHeight(&font.info, static_cast<float>(pixel_height));
  return WalkLine(font, text, scale, 0.0, [](int, double) {});
}

}  // namespace ket
