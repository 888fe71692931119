// The intra-picture decoder: bit reader, header and slice parser, coefficient decoder,
// inverse DCT and colour conversion. See picture.h and decoder_parts.h for the contracts.
#include "picture/picture.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "common/arith.h"
#include "common/cpu.h"

#if KET_X86_KERNELS
#include <emmintrin.h>
#endif

#include "picture/decoder_parts.h"
#include "picture/tables.h"

namespace ket {

BitReader Reader;
PictureDecoder Decoder;

namespace {

// ---------------------------------------------------------------------------------------
// Variable-length code tables, built at compile time from the code lists in tables.h.

struct DcSizeEntry {
  int8_t Size;
  int8_t Length;
};

// Two-level lookup on a 10-bit window v: codes that do not begin with five 1s are found
// by v >> 5 in the first level; the longer codes by the window's bits below those five
// (the top 9 bits for luminance, all 10 for chrominance) in the second.
inline constexpr uint32_t kDcSecondLevelWindow = 992;  // 11111 00000

template <size_t N>
constexpr std::array<DcSizeEntry, N> BuildDcSizeLevel(const std::array<DcSizeCode, 12>& codes,
                                                      bool second, int32_t windowBits) {
  std::array<DcSizeEntry, N> table{};
  for (const DcSizeCode& code : codes) {
    const int32_t length = CodeLength(code.Code);
    const bool isLong = length > 5 && CodeBits(code.Code) >> (length - 5) == 31u;
    if (isLong != second) continue;
    const int32_t spare = windowBits - length;
    // In the second level the window's leading five 1s are dropped from the index.
    const uint32_t prefix =
        (CodeBits(code.Code) << spare) - (second ? (31u << (windowBits - 5)) : 0u);
    for (uint32_t k = 0; k < (1u << spare); ++k) {
      table[prefix + k] = DcSizeEntry{static_cast<int8_t>(code.Size), static_cast<int8_t>(length)};
    }
  }
  return table;
}

inline constexpr auto DcSizeLuminanceFirst = BuildDcSizeLevel<32>(DcSizeLuminanceCodes, false, 5);
inline constexpr auto DcSizeLuminanceSecond = BuildDcSizeLevel<16>(DcSizeLuminanceCodes, true, 9);
inline constexpr auto DcSizeChrominanceFirst =
    BuildDcSizeLevel<32>(DcSizeChrominanceCodes, false, 5);
inline constexpr auto DcSizeChrominanceSecond =
    BuildDcSizeLevel<32>(DcSizeChrominanceCodes, true, 10);

struct CoeffEntry {
  int8_t Run;  // 64: end_of_block, 65: escape
  int8_t Level;
  int8_t Length;  // without the sign bit
};

inline constexpr int8_t kEndOfBlockRun = 64;
inline constexpr int8_t kEscapeRun = 65;

// The 16-bit window v falls in one of eight ranges by the position of its first 1 bit;
// each range is indexed by the top WindowBits bits of v, less Offset.
struct CoeffRange {
  int32_t Start;  // first entry of the range in CoeffTable
  int32_t WindowBits;
  int32_t Offset;
};

inline constexpr std::array<CoeffRange, 8> CoeffRanges = {{
    {0, 4, 4},     // 0100 to 11
    {12, 8, 4},    // 000001 to 00111: escape and the 5- to 8-bit codes
    {72, 10, 8},   // 10-bit codes
    {80, 12, 16},  // 12-bit codes
    {96, 13, 16},
    {112, 14, 16},
    {128, 15, 16},
    {144, 16, 16},
}};

// The range of a window whose first 1 bit follows `zeros` 0 bits (zeros <= 11).
constexpr int32_t CoeffRangeOf(int32_t zeros) {
  return zeros <= 1 ? 0 : zeros <= 5 ? 1 : zeros - 4;
}

constexpr std::array<CoeffEntry, 160> BuildCoeffTable() {
  std::array<CoeffEntry, 160> table{};
  auto fill = [&table](const char* code, int32_t run, int32_t level) {
    int32_t zeros = 0;
    while (code[zeros] == '0') ++zeros;
    const CoeffRange& range = CoeffRanges[CoeffRangeOf(zeros)];
    const int32_t length = CodeLength(code);
    const int32_t spare = range.WindowBits - length;
    const uint32_t first = CodeBits(code) << spare;
    for (uint32_t k = 0; k < (1u << spare); ++k) {
      table[static_cast<size_t>(range.Start + static_cast<int32_t>(first + k) - range.Offset)] =
          CoeffEntry{static_cast<int8_t>(run), static_cast<int8_t>(level),
                     static_cast<int8_t>(length)};
    }
  };
  fill(kEndOfBlockCode, kEndOfBlockRun, 0);
  fill(kEscapeCode, kEscapeRun, 0);
  for (const RunLevelCode& code : DctCoeffNextCodes) fill(code.Code, code.Run, code.Level);
  return table;
}

inline constexpr std::array<CoeffEntry, 160> CoeffTable = BuildCoeffTable();

constexpr bool EveryWindowHasACode() {
  for (const CoeffEntry& entry : CoeffTable) {
    if (entry.Length == 0) return false;
  }
  return true;
}
static_assert(EveryWindowHasACode(), "dct_coeff_next covers every window of 0x0010 and above");

// Per count of leading zeros of the 16-bit window: index = base + (v >> shift).
struct CoeffLookup {
  std::array<int32_t, 12> Base;
  std::array<int32_t, 12> Shift;
};

constexpr CoeffLookup BuildCoeffLookup() {
  CoeffLookup lookup{};
  for (int32_t zeros = 0; zeros < 12; ++zeros) {
    const CoeffRange& range = CoeffRanges[CoeffRangeOf(zeros)];
    lookup.Base[zeros] = range.Start - range.Offset;
    lookup.Shift[zeros] = 16 - range.WindowBits;
  }
  return lookup;
}

inline constexpr CoeffLookup CoeffIndex = BuildCoeffLookup();

// The entry for a window of 0x0010 and above. Nearly every code of a picture lies in the
// first two ranges (codes up to 8 bits), which a compare picks without counting zeros.
inline size_t CoeffTableIndex(uint32_t window16) {
  if (window16 >= 0x0400) [[likely]] {
    return window16 >= 0x4000 ? (window16 >> 12) - 4 : 12 + (window16 >> 8) - 4;
  }
  const int32_t zeros = std::countl_zero(static_cast<uint16_t>(window16));
  return static_cast<size_t>(CoeffIndex.Base[zeros] + (window16 >> CoeffIndex.Shift[zeros]));
}

// ---------------------------------------------------------------------------------------
// Coefficient decoding.

// The block's syntax: DC size and differential, then run/level codes up to end_of_block.
inline int32_t DecodeCoefficients(BitReader& cursor, int32_t* coefficients, int32_t blockIndex,
                                  int32_t* dcPredictors, const int32_t* quantMatrix,
                                  int32_t quantizerScale, uint32_t& acColumns) {
  const int32_t component = blockIndex < 4 ? 0 : blockIndex - 3;
  std::fill_n(coefficients, 64, 0);

  // The size code (up to 10 bits) and the differential (up to 11) both lie within the 25
  // bits that one word always holds.
  uint32_t word = cursor.Word();
  const uint32_t window = word >> 22;
  DcSizeEntry dc;
  if (window < kDcSecondLevelWindow) {
    dc = component == 0 ? DcSizeLuminanceFirst[window >> 5] : DcSizeChrominanceFirst[window >> 5];
  } else if (component == 0) {
    dc = DcSizeLuminanceSecond[(window >> 1) - (kDcSecondLevelWindow >> 1)];
  } else {
    dc = DcSizeChrominanceSecond[window - kDcSecondLevelWindow];
  }
  int32_t difference = 0;
  if (dc.Size > 0) {
    difference = static_cast<int32_t>((word << dc.Length) >> (32 - dc.Size));
    // A 0 in the top bit of the differential marks a negative value.
    if ((difference >> (dc.Size - 1)) == 0) difference += 1 - (1 << dc.Size);
  }
  cursor.SkipBits(dc.Length + dc.Size);
  // A long run of large differentials may leave the 32-bit range: let it wrap.
  dcPredictors[component] = WrapAdd(dcPredictors[component], difference);
  coefficients[0] = WrapMul(dcPredictors[component], 8);

  int32_t scan = 1;
  for (;;) {
    word = cursor.Word();
    const uint32_t window16 = word >> 16;
    if (window16 < 16) return 0;  // twelve or more leading zeros: no such code
    const CoeffEntry entry = CoeffTable[CoeffTableIndex(window16)];
    int32_t level;
    if (entry.Run == kEndOfBlockRun) {
      cursor.SkipBits(entry.Length);
      return 1;
    }
    if (entry.Run == kEscapeRun) {
      cursor.SkipBits(entry.Length);
      scan += static_cast<int32_t>(cursor.ReadBits(6));
      const uint32_t first = cursor.ReadBits(8);
      if (first == 0) {
        level = static_cast<int32_t>(cursor.ReadBits(8));
      } else if (first == 128) {
        level = static_cast<int32_t>(cursor.ReadBits(8)) - 256;
      } else {
        level = static_cast<int8_t>(first);
      }
    } else {
      // The sign bit follows the code (at most 16 bits) inside the same word.
      scan += entry.Run;
      const uint32_t negative = (word >> (31 - entry.Length)) & 1u;
      level = negative != 0 ? -entry.Level : entry.Level;
      cursor.SkipBits(entry.Length + 1);
    }
    if (scan > 63) return 0;
    // Within the stream's ranges (level to 256, weight to 255, scale to 31) the product
    // fits 32 bits; 64 keeps any argument defined.
    const int64_t product =
        int64_t{std::abs(level)} * quantMatrix[scan] * int64_t{quantizerScale} >> 3;
    const int32_t scaled = static_cast<int32_t>(product);
    // Oddification: an even value steps one toward zero.
    const int32_t magnitude = scaled >= 1 ? (scaled - 1) | 1 : 0;
    const uint32_t position = ZigzagOrder[static_cast<size_t>(scan)];
    coefficients[position] = level < 0 ? -magnitude : magnitude;
    acColumns |= 1u << (position & 7u);
    ++scan;
  }
}

// Decodes one block; acColumns receives a bit for each column that got an AC coefficient,
// so the transform can pass over empty columns.
int32_t DecodeBlockAt(BitReader& cursor, int32_t* coefficients, int32_t blockIndex,
                      int32_t* dcPredictors, const int32_t* quantMatrix, int32_t quantizerScale,
                      uint32_t& acColumns) {
  // Stores into the coefficients may alias anything reached through a reference, so the
  // reader and the column mask live in locals until the block is done.
  BitReader local = cursor;
  uint32_t columns = 0;
  const int32_t result = DecodeCoefficients(local, coefficients, blockIndex, dcPredictors,
                                            quantMatrix, quantizerScale, columns);
  cursor = local;
  acColumns = columns;
  return result;
}

// Chroma samples index the colour tables; values a valid stream never produces are
// clamped onto the tables' edges.
inline int32_t ClampChroma(int32_t value) {
  return std::clamp(value, -512, 511);
}

// Luminance is clamped to a range wide enough that every pixel keeps its clamped result
// (the chroma contributions stay within +-1024), so the sums cannot overflow.
inline int32_t ClampLuminance(int32_t value) {
  return std::clamp(value, -4096, 4096);
}

// Both transform passes of one block into its destination (row pitch rowPitch). Columns
// without coefficients stay zero through the first pass and are passed over; a block with
// only its DC is one value everywhere, the same value both passes would give.
void TransformBlock(int32_t* coefficients, uint32_t acColumns, int32_t* destination,
                    int32_t rowPitch) {
  if (acColumns == 0) {
    const auto column = static_cast<int32_t>(int64_t{coefficients[0]} * 128);
    const auto value = static_cast<int32_t>((int64_t{column} + 512) >> 10);
    for (int32_t row = 0; row < 8; ++row) std::fill_n(destination + rowPitch * row, 8, value);
    return;
  }
  const uint32_t columns = acColumns | 1u;  // column 0 also holds the DC
  for (int32_t column = 0; column < 8; ++column) {
    if ((columns >> column & 1u) != 0) IdctColumn(coefficients + column);
  }
  for (int32_t row = 0; row < 8; ++row) {
    IdctRow(coefficients + 8 * row, destination + rowPitch * row);
  }
}

// The reader's length for a stream from outside.
uint32_t BoundedLength(const uint8_t* stream, size_t length) {
  return stream == nullptr ? 0u : static_cast<uint32_t>(std::min(length, kMaxStreamBytes));
}

uint32_t* DecodeStream(int32_t width, int32_t height, const uint8_t* stream, uint32_t length,
                       ColourRange range) {
  if (width <= 0 || height <= 0) return nullptr;
  // Cleared, so that a refused or broken stream still gives a defined (black) picture.
  auto* block = static_cast<uint32_t*>(
      std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(uint32_t)));
  if (block == nullptr) return nullptr;
  // The show's default reader, set whole for this stream: nothing of an earlier decode
  // (its position or its length) carries over.
  Reader = BitReader{stream, 0, length};
  Decoder.DecodedMacroblocks = 0;
  if (ParseHeaders(Reader) != 1) return block;
  // Macroblocks are placed without clipping: a grid larger than the block is refused.
  if (int64_t{Decoder.MbWidth} * 16 > width || int64_t{Decoder.MbHeight} * 16 > height) {
    return block;
  }
  DecodeSlices(Reader, block, width, range);
  return block;
}

}  // namespace

// -----------------------------------------------------------------------------------------
// Headers and slices

int32_t ParseHeaders(BitReader& reader) {
  PictureDecoder& decoder = Decoder;
  BuildColourTables();
  std::copy(DefaultIntraQuantMatrix.begin(), DefaultIntraQuantMatrix.end(),
            decoder.IntraQuantMatrix.begin());

  if (reader.ReadBits(32) != kSequenceHeaderCode) return 0;
  decoder.PictureWidth = static_cast<int32_t>(reader.ReadBits(12));
  decoder.PictureHeight = static_cast<int32_t>(reader.ReadBits(12));
  // pel_aspect_ratio, picture_rate, bit_rate, marker_bit, vbv_buffer_size and the
  // constrained parameter flag play no part in decoding one picture.
  reader.SkipBits(38);
  if (reader.ReadBit() != 0) {
    for (int32_t& weight : decoder.IntraQuantMatrix)
      weight = static_cast<int32_t>(reader.ReadBits(8));
  }
  if (reader.ReadBit() != 0) reader.SkipBits(512);  // non-intra matrix: intra pictures never use it
  decoder.MbWidth = (decoder.PictureWidth + 15) >> 4;
  decoder.MbHeight = (decoder.PictureHeight + 15) >> 4;

  for (;;) {
    reader.NextStartCode();
    const uint32_t code = reader.ReadBits(32);
    if (code == kPictureStartCode) break;
    if (code == kGroupStartCode) {
      reader.SkipBits(27);  // time_code, closed_gop, broken_link
    } else if (code != kUserDataStartCode) {
      return 0;  // the user data itself is passed over by the next search
    }
  }

  reader.SkipBits(10);                    // temporal_reference
  if (reader.ReadBits(3) != 1) return 0;  // only I-pictures
  reader.SkipBits(16);                    // vbv_delay
  while (reader.ReadBit() != 0) reader.SkipBits(8);

  for (;;) {
    reader.NextStartCode();
    if (reader.PeekBits(32) != kUserDataStartCode) break;
    reader.SkipBits(32);
  }
  decoder.MbCount = decoder.MbWidth * decoder.MbHeight;
  return 1;
}

void DecodeSlices(BitReader& reader, uint32_t* block, int32_t width, ColourRange range) {
  PictureDecoder& decoder = Decoder;
  // The slices are read through a local copy of the reader, written back at the end: the
  // compiler can then keep the position in a register, where stores into the int32
  // sample buffers could otherwise alias the caller's reader.
  BitReader cursor = reader;
  int32_t* const buffer = decoder.MacroblockBuffer.data();
  int32_t* const coefficients = buffer + 320;
  const size_t pitch = static_cast<size_t>(width);
  int32_t address = 0;
  int32_t quantizerScale = 0;
  std::array<int32_t, 3> dcPredictors{};
  decoder.DecodedMacroblocks = 0;

  for (;;) {
    if (cursor.PeekBits(23) == 0) {  // a start code: the first slice or the end of one
      if (address >= decoder.MbCount) break;
      cursor.NextStartCode();
      const uint32_t code = cursor.ReadBits(32);
      if (code < kFirstSliceStartCode || code > kLastSliceStartCode) break;
      quantizerScale = static_cast<int32_t>(cursor.ReadBits(5));
      while (cursor.ReadBit() != 0) cursor.SkipBits(8);  // extra_information_slice
      address = static_cast<int32_t>(code - kFirstSliceStartCode) * decoder.MbWidth;
      dcPredictors = {0, 0, 0};
    }
    if (address >= decoder.MbCount) break;
    if (cursor.ReadBit() == 0) break;  // only macroblock_address_increment 1
    if (cursor.ReadBit() == 0) {       // macroblock_type 01: intra with a new quantiser
      if (cursor.ReadBit() == 0) break;
      quantizerScale = static_cast<int32_t>(cursor.ReadBits(5));
    }

    bool complete = true;
    for (int32_t blockIndex = 0; blockIndex < 6 && complete; ++blockIndex) {
      uint32_t acColumns;
      if (DecodeBlockAt(cursor, coefficients, blockIndex, dcPredictors.data(),
                        decoder.IntraQuantMatrix.data(), quantizerScale, acColumns) == 0) {
        complete = false;
        break;
      }
      int32_t* destination;
      int32_t rowPitch;
      if (blockIndex < 4) {
        destination = buffer + 128 * (blockIndex >> 1) + 8 * (blockIndex & 1);
        rowPitch = 16;
      } else {
        destination = buffer + 256 + 64 * (blockIndex - 4);
        rowPitch = 8;
      }
      TransformBlock(coefficients, acColumns, destination, rowPitch);
    }
    if (!complete) break;

    if (range == ColourRange::Full) {
      ConvertMacroblock();
    } else {
      ConvertMacroblockLimited();
    }
    const size_t x = static_cast<size_t>(address % decoder.MbWidth) * 16;
    const size_t y = static_cast<size_t>(address / decoder.MbWidth) * 16;
    uint32_t* target = block + y * pitch + x;
    for (int32_t row = 0; row < 16; ++row) {
      std::memcpy(target + pitch * static_cast<size_t>(row), buffer + 16 * row,
                  16 * sizeof(uint32_t));
    }
    ++address;
    ++decoder.DecodedMacroblocks;
  }
  reader = cursor;
}

int32_t DecodeBlock(BitReader& reader, int32_t* coefficients, int32_t blockIndex,
                    int32_t* dcPredictors, const int32_t* quantMatrix, int32_t quantizerScale) {
  uint32_t acColumns;
  return DecodeBlockAt(reader, coefficients, blockIndex, dcPredictors, quantMatrix, quantizerScale,
                       acColumns);
}

// -----------------------------------------------------------------------------------------
// Inverse DCT. Transform constants: round(4096 * sqrt(2) * cos(k * pi / 16)), so every
// product carries 12 fractional bits; 181 = round(128 * sqrt(2)) with 8 more in the
// rotation of the odd part. Each rotation pair shares one product, e.g.
// P1 = W1 x1 + W7 x7 = (x1 + x7) W7 + x1 (W1 - W7). The arithmetic is 64-bit: a valid
// stream never leaves the 32-bit range and gets the same results, while any other block
// stays defined (results are then kept modulo 2^32).

namespace {
constexpr int64_t W1 = 5681, W2 = 5352, W3 = 4816, W5 = 3218, W6 = 2217, W7 = 1130;
constexpr int64_t kRotation = 181;
}  // namespace

void IdctColumn(int32_t* column) {
  const int64_t x0 = column[0], x1 = column[8], x2 = column[16], x3 = column[24];
  const int64_t x4 = column[32], x5 = column[40], x6 = column[48], x7 = column[56];
  if ((column[8] | column[16] | column[24] | column[32] | column[40] | column[48] | column[56]) ==
      0) {
    // Only the DC: every output is (x0 * 4096 + 16) >> 5 = x0 * 128 exactly.
    const auto value = static_cast<int32_t>(x0 * 128);
    for (int32_t k = 0; k < 8; ++k) column[8 * k] = value;
    return;
  }
  const int64_t s = (x0 + x4) * 4096 + 16;  // 16: rounding half of the final >> 5
  const int64_t d = (x0 - x4) * 4096 + 16;
  int64_t m = (x2 + x6) * W6;
  const int64_t e1 = m + x2 * (W2 - W6);
  const int64_t e2 = m - x6 * (W2 + W6);
  m = (x1 + x7) * W7;
  const int64_t p1 = m + x1 * (W1 - W7);
  const int64_t p2 = m - x7 * (W1 + W7);
  m = (x3 + x5) * W3;
  const int64_t q1 = m - x5 * (W3 - W5);
  const int64_t q2 = m - x3 * (W3 + W5);
  const int64_t t = ((p2 + p1 - q2 - q1) * kRotation + 128) >> 8;
  const int64_t u = ((p1 + q2 - q1 - p2) * kRotation + 128) >> 8;
  column[0] = static_cast<int32_t>((s + e1 + p1 + q1) >> 5);
  column[8] = static_cast<int32_t>((d + e2 + t) >> 5);
  column[16] = static_cast<int32_t>((d - e2 + u) >> 5);
  column[24] = static_cast<int32_t>((s - e1 + p2 + q2) >> 5);
  column[32] = static_cast<int32_t>((s - e1 - p2 - q2) >> 5);
  column[40] = static_cast<int32_t>((d - e2 - u) >> 5);
  column[48] = static_cast<int32_t>((d + e2 - t) >> 5);
  column[56] = static_cast<int32_t>((s + e1 - p1 - q1) >> 5);
}

void IdctRow(const int32_t* source, int32_t* destination) {
  const int64_t x0 = source[0], x1 = source[1], x2 = source[2], x3 = source[3];
  const int64_t x4 = source[4], x5 = source[5], x6 = source[6], x7 = source[7];
  if ((source[1] | source[2] | source[3] | source[4] | source[5] | source[6] | source[7]) == 0) {
    const auto value = static_cast<int32_t>((x0 + 512) >> 10);
    for (int32_t k = 0; k < 8; ++k) destination[k] = value;
    return;
  }
  const int64_t s = x0 + x4;
  const int64_t d = x0 - x4;
  // The rotations come back to the input's scale first, rounding at 2048.
  int64_t m = (x2 + x6) * W6 + 2048;
  const int64_t e1 = (m + x2 * (W2 - W6)) >> 12;
  const int64_t e2 = (m - x6 * (W2 + W6)) >> 12;
  m = (x1 + x7) * W7 + 2048;
  const int64_t p1 = (m + x1 * (W1 - W7)) >> 12;
  const int64_t p2 = (m - x7 * (W1 + W7)) >> 12;
  m = (x3 + x5) * W3 + 2048;
  const int64_t q1 = (m - x5 * (W3 - W5)) >> 12;
  const int64_t q2 = (m - x3 * (W3 + W5)) >> 12;
  const int64_t t = ((p2 + p1 - q2 - q1) * kRotation + 128) >> 8;
  const int64_t u = ((p1 + q2 - q1 - p2) * kRotation + 128) >> 8;
  // All eight inputs are read above, so destination may be source.
  destination[0] = static_cast<int32_t>((s + e1 + p1 + q1 + 512) >> 10);
  destination[1] = static_cast<int32_t>((d + e2 + t + 512) >> 10);
  destination[2] = static_cast<int32_t>((d - e2 + u + 512) >> 10);
  destination[3] = static_cast<int32_t>((s - e1 + p2 + q2 + 512) >> 10);
  destination[4] = static_cast<int32_t>((s - e1 - p2 - q2 + 512) >> 10);
  destination[5] = static_cast<int32_t>((d - e2 - u + 512) >> 10);
  destination[6] = static_cast<int32_t>((d + e2 - t + 512) >> 10);
  destination[7] = static_cast<int32_t>((s + e1 - p1 - q1 + 512) >> 10);
}

// -----------------------------------------------------------------------------------------
// Colour conversion: full-range YCbCr, R = Y + 1.402 Cr, G = Y - 0.344 Cb - 0.714 Cr,
// B = Y + 1.772 Cb, each chroma term a fixed-point product rounded toward minus infinity.

void BuildColourTables() {
  PictureDecoder& decoder = Decoder;
  for (int32_t v = -512; v < 512; ++v) {
    const auto index = static_cast<size_t>(v + 512);
    decoder.CrToR[index] = (11485 * v) >> 13;  // 11485 / 8192 = 1.402
    decoder.CbToG[index] = (-11 * v) >> 5;     // 11 / 32 = 0.344
    decoder.CrToG[index] = (-2925 * v) >> 12;  // 2925 / 4096 = 0.714
    decoder.CbToB[index] = (3629 * v) >> 11;   // 3629 / 2048 = 1.772
  }
}

namespace {

inline uint32_t Pack(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 |
         static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 |
         static_cast<uint32_t>(std::clamp(b, 0, 255));
}

#if KET_X86_KERNELS
// Eight chroma contributions per row, each widened to the two luminance columns it serves.
struct ChromaRow {
  __m128i Low, High;  // columns 0..7 and 8..15, as 16-bit values
};

ChromaRow Widen(const int16_t* values) {
  const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(values));
  return {_mm_unpacklo_epi16(v, v), _mm_unpackhi_epi16(v, v)};
}

// 16 luminance samples plus 128, as 16-bit values. Saturating to 16 bits keeps every
// channel's clamped result: beyond +-4096 a sample is white or black whatever its chroma,
// exactly as the plain kernel's wider clamp gives.
void LoadLuminance(const int32_t* row, __m128i& low, __m128i& high) {
  const auto* v = reinterpret_cast<const __m128i*>(row);
  const __m128i bias = _mm_set1_epi16(128);
  low = _mm_adds_epi16(_mm_packs_epi32(_mm_load_si128(v), _mm_load_si128(v + 1)), bias);
  high = _mm_adds_epi16(_mm_packs_epi32(_mm_load_si128(v + 2), _mm_load_si128(v + 3)), bias);
}

// One channel of 16 pixels, clamped to 0..255 by the unsigned saturating pack.
__m128i Channel(__m128i yLow, __m128i yHigh, const ChromaRow& chroma) {
  return _mm_packus_epi16(_mm_adds_epi16(yLow, chroma.Low), _mm_adds_epi16(yHigh, chroma.High));
}
#endif

}  // namespace

uint32_t PackPixel(int32_t r, int32_t g, int32_t b) {
  return Pack(r, g, b);
}

void ConvertMacroblockPlain() {
  PictureDecoder& decoder = Decoder;
  int32_t* const buffer = decoder.MacroblockBuffer.data();
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      const auto cb = static_cast<size_t>(ClampChroma(buffer[256 + 8 * i + j]) + 512);
      const auto cr = static_cast<size_t>(ClampChroma(buffer[320 + 8 * i + j]) + 512);
      const int32_t dR = decoder.CrToR[cr];
      const int32_t dG = decoder.CbToG[cb] + decoder.CrToG[cr];
      const int32_t dB = decoder.CbToB[cb];
      // Each chroma sample serves the 2x2 luminance samples it covers.
      int32_t* const top = buffer + 32 * i + 2 * j;
      for (int32_t* const entry : {top, top + 1, top + 16, top + 17}) {
        const int32_t y = ClampLuminance(*entry) + 128;
        *entry = static_cast<int32_t>(Pack(y + dR, y + dG, y + dB));
      }
    }
  }
}

// Studio range: R = 1.164 (Y - 16) + 1.596 (Cr - 128), G = 1.164 (Y - 16) - 0.392 (Cb - 128)
// - 0.813 (Cr - 128), B = 1.164 (Y - 16) + 2.017 (Cb - 128), with 14 fractional bits and
// rounding to nearest. With luminance clamped as above and chroma to +-512, every sum stays
// far inside 32 bits.
void ConvertMacroblockLimited() {
  constexpr int32_t kLuma = 19077;   // 1.164383 * 16384
  constexpr int32_t kCrToR = 26149;  // 1.596027 * 16384
  constexpr int32_t kCbToG = 6419;   // 0.391762 * 16384
  constexpr int32_t kCrToG = 13320;  // 0.812968 * 16384
  constexpr int32_t kCbToB = 33050;  // 2.017232 * 16384
  constexpr int32_t kHalf = 1 << 13;
  int32_t* const buffer = Decoder.MacroblockBuffer.data();
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      const int32_t cb = ClampChroma(buffer[256 + 8 * i + j]);
      const int32_t cr = ClampChroma(buffer[320 + 8 * i + j]);
      const int32_t dR = kCrToR * cr + kHalf;
      const int32_t dG = -kCbToG * cb - kCrToG * cr + kHalf;
      const int32_t dB = kCbToB * cb + kHalf;
      int32_t* const top = buffer + 32 * i + 2 * j;
      for (int32_t* const entry : {top, top + 1, top + 16, top + 17}) {
        // Samples are centred on 0, so Y - 16 is the sample + 112.
        const int32_t y = kLuma * (ClampLuminance(*entry) + 112);
        *entry = static_cast<int32_t>(Pack((y + dR) >> 14, (y + dG) >> 14, (y + dB) >> 14));
      }
    }
  }
}

namespace {

#if KET_X86_KERNELS
void ConvertMacroblockSse2() {
  PictureDecoder& decoder = Decoder;
  int32_t* const buffer = decoder.MacroblockBuffer.data();
  const __m128i zero = _mm_setzero_si128();
  for (int32_t i = 0; i < 8; ++i) {
    alignas(16) std::array<int16_t, 8> dR, dG, dB;
    for (int32_t j = 0; j < 8; ++j) {
      const auto cb = static_cast<size_t>(ClampChroma(buffer[256 + 8 * i + j]) + 512);
      const auto cr = static_cast<size_t>(ClampChroma(buffer[320 + 8 * i + j]) + 512);
      // Every contribution lies within +-1024, so 16 bits hold it.
      dR[static_cast<size_t>(j)] = static_cast<int16_t>(decoder.CrToR[cr]);
      dG[static_cast<size_t>(j)] = static_cast<int16_t>(decoder.CbToG[cb] + decoder.CrToG[cr]);
      dB[static_cast<size_t>(j)] = static_cast<int16_t>(decoder.CbToB[cb]);
    }
    const ChromaRow red = Widen(dR.data()), green = Widen(dG.data()), blue = Widen(dB.data());
    for (int32_t half = 0; half < 2; ++half) {
      int32_t* const row = buffer + 16 * (2 * i + half);
      __m128i yLow, yHigh;
      LoadLuminance(row, yLow, yHigh);
      const __m128i r = Channel(yLow, yHigh, red);
      const __m128i g = Channel(yLow, yHigh, green);
      const __m128i b = Channel(yLow, yHigh, blue);
      // Bytes B, G, R, 0 in memory are the little-endian word 0x00RRGGBB.
      const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
      const __m128i r0Low = _mm_unpacklo_epi8(r, zero), r0High = _mm_unpackhi_epi8(r, zero);
      auto* out = reinterpret_cast<__m128i*>(row);
      _mm_store_si128(out, _mm_unpacklo_epi16(bgLow, r0Low));
      _mm_store_si128(out + 1, _mm_unpackhi_epi16(bgLow, r0Low));
      _mm_store_si128(out + 2, _mm_unpacklo_epi16(bgHigh, r0High));
      _mm_store_si128(out + 3, _mm_unpackhi_epi16(bgHigh, r0High));
    }
  }
}
#endif

// Built once; a function-local static is safe from other files' start-up order.
const KernelList<ConvertKernelFn>& ConvertKernels() {
  static const KernelList<ConvertKernelFn> list(ConvertMacroblockPlain, {
#if KET_X86_KERNELS
    {"sse2", ConvertMacroblockSse2, CpuFeature::Sse2},
#endif
  });
  return list;
}
[[maybe_unused]] const bool kProbedAtStartUp = !ConvertKernels().Available().empty();

}  // namespace

std::span<const ConvertKernel> AvailableConvertKernels() {
  return ConvertKernels().Available();
}

void ConvertMacroblock() {
  ConvertKernels().Chosen().Run();
}

// -----------------------------------------------------------------------------------------

uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream) {
  return DecodeStream(width, height, stream, kUnboundedStream, ColourRange::Full);
}

uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream, size_t length) {
  return DecodeStream(width, height, stream, BoundedLength(stream, length), ColourRange::Full);
}

uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream, size_t length,
                        ColourRange range) {
  return DecodeStream(width, height, stream, BoundedLength(stream, length), range);
}

int32_t DecodedMacroblocks() {
  return Decoder.DecodedMacroblocks;
}

bool ReadPictureHeaders(const uint8_t* stream, size_t length, PictureHeaders& headers) {
  BitReader reader{stream, 0, BoundedLength(stream, length)};
  if (ParseHeaders(reader) != 1 || Decoder.MbCount == 0) return false;
  headers = PictureHeaders{Decoder.PictureWidth, Decoder.PictureHeight};
  return true;
}

}  // namespace ket
