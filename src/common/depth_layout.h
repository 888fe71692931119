// common/depth_layout.h — how a pixel of each display depth sits in memory, in one table.
//
// Contract:
//  * A DepthLayout is one depth's pixel: BytesPerPixel little-endian bytes (any alignment)
//    holding a word with red, green and blue in the fields RedMask, GreenMask and BlueMask;
//    BitCount is the pixel size the display device reports for it.
//      15: XRGB1555, 2 bytes, bit 15 unused (BitCount 16)   16: RGB565, 2 bytes
//      24: bytes blue, green, red                           32: XRGB8888, the top byte unused
//  * DepthLayoutOf(depth) gives the layout of 15, 16, 24 or 32, null for any other;
//    kDepthLayout<Depth> is the same layout as a compile-time constant, for kernels that
//    fold or broadcast its values.
//  * EncodePixel(layout, p): the 0x00RRGGBB pixel p as the layout's word. Each channel keeps
//    its top bits, the dropped low bits not rounded: at 15 bits that is
//    ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F). The unused bits are 0
//    (the presentation copies a 32-bit pixel as it is, top byte included, and needs no encode).
//    RedShift()/GreenShift()/BlueShift() are those right shifts.
//  * DecodePixel(layout, word): the word's fields as 8-bit red, green and blue, each narrow
//    field widened by repeating its top bits (31 -> 255, 16 -> 132), so a 15- or 16-bit
//    picture decodes to exactly the colours that depth shows; unused bits are ignored.
//  * LoadPixel / StorePixel read and write one pixel's word at a byte address.
//  Every layout is checked at compile time: fields contiguous, 4 to 8 bits wide, apart from
//  each other and within the pixel's bytes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace ket {

struct DepthLayout {
  int32_t Depth = 0;
  uint32_t BitCount = 0;
  uint32_t BytesPerPixel = 0;
  uint32_t RedMask = 0;
  uint32_t GreenMask = 0;
  uint32_t BlueMask = 0;

  // How far right the 8-bit source channel at bit `sourceLow` of 0x00RRGGBB moves so that
  // its top bits land on the field: the field's top bit is the channel's bit 7.
  static constexpr int FieldShift(uint32_t mask, int sourceLow) {
    return sourceLow + 7 - (31 - std::countl_zero(mask));
  }
  constexpr int RedShift() const { return FieldShift(RedMask, 16); }
  constexpr int GreenShift() const { return FieldShift(GreenMask, 8); }
  constexpr int BlueShift() const { return FieldShift(BlueMask, 0); }
};

inline constexpr std::array<DepthLayout, 4> kDepthLayouts = {{
    {15, 16, 2, 0x7C00, 0x03E0, 0x001F},
    {16, 16, 2, 0xF800, 0x07E0, 0x001F},
    {24, 24, 3, 0xFF0000, 0x00FF00, 0x0000FF},
    {32, 32, 4, 0xFF0000, 0x00FF00, 0x0000FF},
}};

constexpr const DepthLayout* DepthLayoutOf(int32_t depth) {
  for (const DepthLayout& layout : kDepthLayouts) {
    if (layout.Depth == depth) return &layout;
  }
  return nullptr;
}

template <int32_t Depth>
inline constexpr DepthLayout kDepthLayout = *DepthLayoutOf(Depth);

struct Rgb8 {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

constexpr uint32_t EncodePixel(const DepthLayout& layout, uint32_t p) {
  return ((p >> layout.RedShift()) & layout.RedMask) |
         ((p >> layout.GreenShift()) & layout.GreenMask) |
         ((p >> layout.BlueShift()) & layout.BlueMask);
}

// One field of `word` as 8 bits: its value shifted to the top, its top bits repeated below.
constexpr uint8_t WidenField(uint32_t word, uint32_t mask) {
  const int bits = std::popcount(mask);
  const uint32_t value = (word & mask) >> std::countr_zero(mask);
  return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

constexpr Rgb8 DecodePixel(const DepthLayout& layout, uint32_t word) {
  return {WidenField(word, layout.RedMask), WidenField(word, layout.GreenMask),
          WidenField(word, layout.BlueMask)};
}

inline uint32_t LoadPixel(const DepthLayout& layout, const uint8_t* bytes) {
  uint32_t word = 0;
  for (uint32_t i = 0; i < layout.BytesPerPixel; ++i) word |= uint32_t{bytes[i]} << (8 * i);
  return word;
}

inline void StorePixel(const DepthLayout& layout, uint32_t word, uint8_t* bytes) {
  for (uint32_t i = 0; i < layout.BytesPerPixel; ++i)
    bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

namespace depth_layout_checks {

constexpr bool Contiguous(uint32_t mask) {
  return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

constexpr bool FieldFits(const DepthLayout& layout, uint32_t mask) {
  const int bits = std::popcount(mask);
  return Contiguous(mask) && bits >= 4 && bits <= 8 &&
         (layout.BytesPerPixel == 4 || (mask >> (8 * layout.BytesPerPixel)) == 0);
}

constexpr bool Valid(const DepthLayout& layout) {
  return FieldFits(layout, layout.RedMask) && FieldFits(layout, layout.GreenMask) &&
         FieldFits(layout, layout.BlueMask) && (layout.RedMask & layout.GreenMask) == 0 &&
         ((layout.RedMask | layout.GreenMask) & layout.BlueMask) == 0 && layout.RedShift() >= 0 &&
         layout.GreenShift() >= 0 && layout.BlueShift() >= 0 &&
         layout.BitCount <= 8 * layout.BytesPerPixel;
}

constexpr bool AllValid() {
  for (const DepthLayout& layout : kDepthLayouts) {
    if (!Valid(layout)) return false;
  }
  return true;
}

static_assert(AllValid(), "a pixel layout has a broken field");

}  // namespace depth_layout_checks

}  // namespace ket
