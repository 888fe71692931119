// common/depth_layout.h — how a pixel of each display depth sits in memory, in one table,
// and the one way code picks a depth's kernels from it.
//
// Contract:
//  * A DepthLayout is one depth's pixel: BytesPerPixel little-endian bytes (any alignment)
//    holding a word with red, green and blue in the fields RedMask, GreenMask and BlueMask;
//    BitCount is the pixel size the display device reports for it.
//      15: XRGB1555, 2 bytes, bit 15 unused (BitCount 16)   16: RGB565, 2 bytes
//      24: bytes blue, green, red                           32: XRGB8888, the top byte unused
//  * kDepthLayouts is the table: each depth that the presentation, the display devices and
//    the capture know is one row of it, and code that works per depth visits its rows.
//    DepthLayoutOf(depth) gives the layout of a depth in the table, null for any other;
//    kDepthLayout<Depth> is the same layout as a compile-time constant, for kernels that
//    fold or broadcast its values.
//  * VisitDepth(depth, known, unknown) calls known(DepthConstant<Depth>{}) for a depth in
//    the table, so the callee sees its layout at compile time (DepthConstant::Layout), and
//    unknown() for any other depth; it returns what the call returned. Both outcomes are
//    the caller's to say: there is no default layout.
//  * IsScreenWord(): the layout is the ScreenBuffer's own 0x00RRGGBB word in four bytes (32),
//    so a frame reaches such a surface as it is, its top byte included.
//  * EncodePixel(layout, p): the 0x00RRGGBB pixel p as the layout's word. A field of at most
//    8 bits keeps the channel's top bits, the dropped low bits not rounded: at 15 bits that
//    is ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F). A wider field
//    takes the 8 bits at its top and repeats them below (0xFF -> 0x3FF at 10 bits), so white
//    stays white. EncodeField is one field of it. The unused bits are 0 (the presentation copies a
//    screen word as it is, top byte included, and needs no encode).
//  * RedShift()/GreenShift()/BlueShift() are the right shifts of the one-shift form above,
//    which holds where ShiftEncodes(): every field at most 8 bits and at or below its
//    channel's bits. SIMD kernels that use the shifts check it at compile time.
//  * DecodePixel(layout, word): the word's fields as 8-bit red, green and blue. A narrower
//    field is widened by repeating its top bits (31 -> 255, 16 -> 132 at 5 bits; 1 -> 255
//    at 1 bit), so a 15- or 16-bit picture decodes to exactly the colours that depth shows;
//    a wider field keeps its top 8 bits; unused bits are ignored. WidenField is one field of
//    it, ResizeField the same for any two widths.
//  * LoadPixel / StorePixel read and write one pixel's word at a byte address.
//  Every layout is checked at compile time (ValidLayout): 1 to 4 bytes, fields of one bit or
//  more, each contiguous, apart from each other and within the pixel's bytes; the table's
//  depths are distinct.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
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
  // its top bit lands on the field's top bit. Negative where the field's top lies above the
  // channel's: one right shift then cannot encode it (see ShiftEncodes).
  static constexpr int FieldShift(uint32_t mask, int sourceLow) {
    return sourceLow + 7 - (31 - std::countl_zero(mask));
  }
  constexpr int RedShift() const { return FieldShift(RedMask, 16); }
  constexpr int GreenShift() const { return FieldShift(GreenMask, 8); }
  constexpr int BlueShift() const { return FieldShift(BlueMask, 0); }

  // Whether (p >> shift) & mask encodes every field: none is wider than its 8-bit channel
  // (it would take bits of the next channel) and none lies above it.
  constexpr bool ShiftEncodes() const {
    return std::popcount(RedMask) <= 8 && std::popcount(GreenMask) <= 8 &&
           std::popcount(BlueMask) <= 8 && RedShift() >= 0 && GreenShift() >= 0 && BlueShift() >= 0;
  }

  constexpr bool IsScreenWord() const {
    return BytesPerPixel == 4 && RedMask == 0x00FF0000u && GreenMask == 0x0000FF00u &&
           BlueMask == 0x000000FFu;
  }
};

inline constexpr auto kDepthLayouts = std::to_array<DepthLayout>({
    {15, 16, 2, 0x7C00, 0x03E0, 0x001F},
    {16, 16, 2, 0xF800, 0x07E0, 0x001F},
    {24, 24, 3, 0xFF0000, 0x00FF00, 0x0000FF},
    {32, 32, 4, 0xFF0000, 0x00FF00, 0x0000FF},
});

constexpr const DepthLayout* DepthLayoutOf(int32_t depth) {
  for (const DepthLayout& layout : kDepthLayouts) {
    if (layout.Depth == depth) return &layout;
  }
  return nullptr;
}

template <int32_t Depth>
inline constexpr DepthLayout kDepthLayout = *DepthLayoutOf(Depth);

// One row of the table as a type: what VisitDepth hands its callee.
template <int32_t D>
struct DepthConstant {
  static constexpr int32_t Depth = D;
  static constexpr const DepthLayout& Layout = kDepthLayout<D>;
};

namespace depth_layout_detail {

template <std::size_t Row, class Known, class Unknown>
constexpr decltype(auto) VisitFrom(int32_t depth, Known& known, Unknown& unknown) {
  if constexpr (Row == kDepthLayouts.size()) {
    return unknown();
  } else {
    constexpr int32_t kDepth = kDepthLayouts[Row].Depth;
    if (depth == kDepth) return known(DepthConstant<kDepth>{});
    return VisitFrom<Row + 1>(depth, known, unknown);
  }
}

}  // namespace depth_layout_detail

template <class Known, class Unknown>
constexpr decltype(auto) VisitDepth(int32_t depth, Known&& known, Unknown&& unknown) {
  return depth_layout_detail::VisitFrom<0>(depth, known, unknown);
}

struct Rgb8 {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

// A field value of `fromBits` bits as one of `toBits`: the top bits where it narrows, its
// bits repeated from the top down where it widens, so 0 stays 0 and all ones stay all ones.
constexpr uint32_t ResizeField(uint32_t value, int fromBits, int toBits) {
  if (fromBits <= 0) return 0;  // no field: nothing to repeat
  if (toBits <= fromBits) return value >> (fromBits - toBits);
  uint32_t resized = 0;
  // Copies of the value at falling offsets; the last one is cut at bit 0.
  for (int low = toBits - fromBits; low > -fromBits; low -= fromBits) {
    resized |= low >= 0 ? value << low : value >> -low;
  }
  return resized;
}

constexpr uint32_t EncodeField(uint32_t p, uint32_t mask, int sourceLow) {
  const uint32_t channel = (p >> sourceLow) & 0xFFu;
  return ResizeField(channel, 8, std::popcount(mask)) << std::countr_zero(mask);
}

constexpr uint32_t EncodePixel(const DepthLayout& layout, uint32_t p) {
  return EncodeField(p, layout.RedMask, 16) | EncodeField(p, layout.GreenMask, 8) |
         EncodeField(p, layout.BlueMask, 0);
}

// One field of `word` as 8 bits.
constexpr uint8_t WidenField(uint32_t word, uint32_t mask) {
  const uint32_t value = (word & mask) >> std::countr_zero(mask);
  return static_cast<uint8_t>(ResizeField(value, std::popcount(mask), 8));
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
  return Contiguous(mask) &&
         (layout.BytesPerPixel == 4 || (mask >> (8 * layout.BytesPerPixel)) == 0);
}

}  // namespace depth_layout_checks

// What every layout must be for the functions above to hold; the table is checked with it,
// and so can a layout that is only being tried.
constexpr bool ValidLayout(const DepthLayout& layout) {
  using depth_layout_checks::FieldFits;
  return layout.BytesPerPixel >= 1 && layout.BytesPerPixel <= 4 &&
         FieldFits(layout, layout.RedMask) && FieldFits(layout, layout.GreenMask) &&
         FieldFits(layout, layout.BlueMask) && (layout.RedMask & layout.GreenMask) == 0 &&
         ((layout.RedMask | layout.GreenMask) & layout.BlueMask) == 0 &&
         layout.BitCount <= 8 * layout.BytesPerPixel;
}

namespace depth_layout_checks {

constexpr bool TableValid() {
  for (std::size_t i = 0; i < kDepthLayouts.size(); ++i) {
    if (!ValidLayout(kDepthLayouts[i])) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kDepthLayouts[j].Depth == kDepthLayouts[i].Depth) return false;
    }
  }
  return true;
}

static_assert(TableValid(), "a pixel layout has a broken field, or two rows share a depth");

}  // namespace depth_layout_checks

}  // namespace ket
