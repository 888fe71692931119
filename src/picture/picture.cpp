// The intra-picture decoder: bit reader, header and slice parser, coefficient decoder,
// inverse DCT and colour conversion. See picture.h and decoder_parts.h for the contracts.
#include "picture/picture.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/arith.h"
#include "common/simd.h"

#include "picture/decoder_parts.h"
#include "picture/tables.h"

namespace ket {

thread_local BitReader Reader;
thread_local PictureDecoder Decoder;

namespace {

// ---------------------------------------------------------------------------------------
// Variable-length code tables, built at compile time from the code lists in tables.h.

struct DcSizeEntry {
  int8_t Size;
  int8_t Length;
};

// One look-up on the top 10 bits of the stream, which hold the longest size code.
inline constexpr int32_t kDcSizeWindowBits = 10;

constexpr std::array<DcSizeEntry, 1u << kDcSizeWindowBits> BuildDcSizeTable(
    const std::array<DcSizeCode, 12>& codes) {
  std::array<DcSizeEntry, 1u << kDcSizeWindowBits> table{};
  for (const DcSizeCode& code : codes) {
    const int32_t length = CodeLength(code.Code);
    const int32_t spare = kDcSizeWindowBits - length;
    for (uint32_t k = 0; k < (1u << spare); ++k) {
      table[(CodeBits(code.Code) << spare) + k] =
          DcSizeEntry{static_cast<int8_t>(code.Size), static_cast<int8_t>(length)};
    }
  }
  return table;
}

inline constexpr auto DcSizeLuminance = BuildDcSizeTable(DcSizeLuminanceCodes);
inline constexpr auto DcSizeChrominance = BuildDcSizeTable(DcSizeChrominanceCodes);

constexpr bool EveryDcWindowHasACode() {
  for (size_t window = 0; window < DcSizeLuminance.size(); ++window) {
    if (DcSizeLuminance[window].Length == 0 || DcSizeChrominance[window].Length == 0) return false;
  }
  return true;
}
static_assert(EveryDcWindowHasACode(), "dct_dc_size covers every window");

// dct_coeff_next in two look-ups of one entry format. A 32-bit entry holds the code's
// length with its sign bit in bits 0-7, the run plus one (the step to the coefficient's
// scan position) in bits 8-15, |level| in bits 16-23 and the sign in bits 24-31 (all set
// when negative). The length sits lowest so that the entry itself is the count that moves
// the bit window on. end_of_block, escape and windows that hold no code have steps beyond
// any scan position, so that one compare sends them off the common path.
//
// The first table is indexed by the top 12 bits of the stream and holds every code that
// fits with its sign: all but those beginning with seven 0s (the 12- to 16-bit codes).
// Those are read from the second table, indexed by the 10 bits after the seven 0s, which
// hold the rest of the longest code and its sign. Both are looked up for every code and
// the entry chosen without a branch: a fifth of a picture's codes may be long, in no
// order a branch predictor could follow.
inline constexpr int32_t kFirstWindowBits = 12;
inline constexpr int32_t kLongPrefixZeros = 7;
inline constexpr int32_t kSecondWindowBits = 10;
inline constexpr uint32_t kEndOfBlockStep = 0xC0;
inline constexpr uint32_t kEscapeStep = 0xC1;
inline constexpr uint32_t kLongCodeStep = 0xC2;
inline constexpr uint32_t kNoCodeStep = 0xC3;

constexpr uint32_t CoeffEntry(int32_t length, uint32_t step, int32_t level) {
  const auto magnitude = static_cast<uint32_t>(level < 0 ? -level : level);
  return static_cast<uint32_t>(length) | step << 8 | magnitude << 16 |
         (level < 0 ? 0xFF000000u : 0u);
}

// Every first-table entry of a window beginning with seven 0s.
inline constexpr uint32_t kLongCodeEntry = CoeffEntry(0, kLongCodeStep, 0);

template <int32_t kWindowBits>
using CoeffTable = std::array<uint32_t, size_t{1} << kWindowBits>;

// Enters a code (value `bits`, `length` bits, starting at the window's first bit) into
// every window that begins with it.
template <int32_t kWindowBits>
constexpr void FillCode(CoeffTable<kWindowBits>& table, uint32_t bits, int32_t length,
                        uint32_t entry) {
  const int32_t spare = kWindowBits - length;
  for (uint32_t k = 0; k < (1u << spare); ++k) table[(bits << spare) + k] = entry;
}

constexpr CoeffTable<kFirstWindowBits> BuildFirstCoeffTable() {
  CoeffTable<kFirstWindowBits> table{};
  table.fill(kLongCodeEntry);
  auto fill = [&table](uint32_t bits, int32_t length, uint32_t entry) {
    FillCode<kFirstWindowBits>(table, bits, length, entry);
  };
  fill(CodeBits(kEndOfBlockCode), CodeLength(kEndOfBlockCode),
       CoeffEntry(CodeLength(kEndOfBlockCode), kEndOfBlockStep, 0));
  fill(CodeBits(kEscapeCode), CodeLength(kEscapeCode),
       CoeffEntry(CodeLength(kEscapeCode), kEscapeStep, 0));
  for (const RunLevelCode& code : DctCoeffNextCodes) {
    const int32_t length = CodeLength(code.Code) + 1;
    if (length > kFirstWindowBits) continue;
    const auto step = static_cast<uint32_t>(code.Run + 1);
    fill(CodeBits(code.Code) << 1, length, CoeffEntry(length, step, code.Level));
    fill(CodeBits(code.Code) << 1 | 1u, length, CoeffEntry(length, step, -code.Level));
  }
  return table;
}

constexpr CoeffTable<kSecondWindowBits> BuildSecondCoeffTable() {
  CoeffTable<kSecondWindowBits> table{};
  // Twelve or more leading 0s begin no code.
  table.fill(CoeffEntry(0, kNoCodeStep, 0));
  for (const RunLevelCode& code : DctCoeffNextCodes) {
    const int32_t length = CodeLength(code.Code) + 1;
    if (length <= kFirstWindowBits) continue;
    // The code's bits after its seven leading 0s, then the sign.
    const int32_t rest = length - kLongPrefixZeros;
    const auto step = static_cast<uint32_t>(code.Run + 1);
    FillCode<kSecondWindowBits>(table, CodeBits(code.Code) << 1, rest,
                                CoeffEntry(length, step, code.Level));
    FillCode<kSecondWindowBits>(table, CodeBits(code.Code) << 1 | 1u, rest,
                                CoeffEntry(length, step, -code.Level));
  }
  return table;
}

inline constexpr auto FirstCoeffTable = BuildFirstCoeffTable();
inline constexpr auto SecondCoeffTable = BuildSecondCoeffTable();

// The two tables split the codes exactly where the seven leading 0s begin, and between
// them every window of at most eleven leading 0s finds a code.
constexpr bool CoeffTablesCoverEveryCode() {
  constexpr uint32_t longWindows = 1u << (kFirstWindowBits - kLongPrefixZeros);
  for (uint32_t window = 0; window < FirstCoeffTable.size(); ++window) {
    if ((FirstCoeffTable[window] == kLongCodeEntry) != (window < longWindows)) return false;
  }
  constexpr uint32_t emptyWindows = 1u << (kSecondWindowBits - (12 - kLongPrefixZeros));
  for (uint32_t window = 0; window < SecondCoeffTable.size(); ++window) {
    const bool noCode = (SecondCoeffTable[window] >> 8 & 0xFFu) == kNoCodeStep;
    if (noCode != (window < emptyWindows)) return false;
  }
  return true;
}
static_assert(CoeffTablesCoverEveryCode(), "dct_coeff_next covers every window");

// The entry for the code at the top of bits.
inline uint32_t LookUpCoeff(uint64_t bits) {
  const uint32_t first = FirstCoeffTable[bits >> (64 - kFirstWindowBits)];
  const uint32_t second = SecondCoeffTable[(bits >> (64 - kLongPrefixZeros - kSecondWindowBits)) &
                                           ((1u << kSecondWindowBits) - 1)];
  return first == kLongCodeEntry ? second : first;
}

// ---------------------------------------------------------------------------------------
// Coefficient decoding.

// Per scan position: the natural position and the dequantisation weight, the matrix's
// weight times quantizer_scale (at most 255 x 31).
struct ScanStep {
  int32_t Weight;
  uint32_t Position;
};
using ScanSteps = std::array<ScanStep, 64>;

void BuildScanSteps(ScanSteps& steps, const int32_t* quantMatrix, int32_t quantizerScale) {
  for (size_t scan = 0; scan < 64; ++scan) {
    steps[scan] = ScanStep{quantMatrix[scan] * quantizerScale, ZigzagOrder[scan]};
  }
}

// Sixteen plain 16-byte stores, written out: as a loop the compiler turns them into a
// string instruction, whose start-up costs more than clearing 256 bytes.
inline void ClearCoefficients(int32_t* coefficients) {
#if KET_X86_KERNELS
  auto* out = reinterpret_cast<__m128i*>(coefficients);
  const __m128i zero = _mm_setzero_si128();
  [&]<size_t... k>(std::index_sequence<k...>) {
    ((_mm_storeu_si128(out + k, zero)), ...);
  }
  (std::make_index_sequence<16>());
#else
  std::fill_n(coefficients, 64, 0);
#endif
}

// The block's syntax: DC size and differential, then run/level codes up to end_of_block.
// acColumns receives a bit for each column that got an AC coefficient, so the transform
// can pass over empty columns. Works on a copy of the reader, so that the stores into the
// coefficients cannot be taken to change its position.
[[gnu::always_inline]] inline int32_t DecodeCoefficients(BitReader& reader, int32_t* coefficients,
                                                         int32_t blockIndex, int32_t* dcPredictors,
                                                         const ScanSteps& steps,
                                                         uint32_t& acColumns) {
  BitReader cursor = reader;
  const int32_t component = blockIndex < 4 ? 0 : blockIndex - 3;
  ClearCoefficients(coefficients);

  // The size code (up to 10 bits) and the differential (up to 11) both lie within the 25
  // bits that one word always holds.
  uint32_t word = cursor.Word();
  // No branch here: the component, the size and the sign follow the picture, not a pattern.
  const auto& sizes = component == 0 ? DcSizeLuminance : DcSizeChrominance;
  const DcSizeEntry dc = sizes[word >> (32 - kDcSizeWindowBits)];
  // The differential's bits; the 64-bit shift makes size 0 give 0.
  const auto raw = static_cast<int32_t>((uint64_t{word << dc.Length} << dc.Size) >> 32);
  // A 0 in the top bit of the differential marks a negative value, 2^size - 1 lower.
  const int32_t span = 1 << dc.Size;
  const int32_t difference = raw < (span >> 1) ? raw + 1 - span : raw;
  cursor.SkipBits(dc.Length + dc.Size);
  // A long run of large differentials may leave the 32-bit range: let it wrap.
  dcPredictors[component] = WrapAdd(dcPredictors[component], difference);
  coefficients[0] = WrapMul(dcPredictors[component], 8);

  // The codes are read from a 64-bit window shifted on past each code. Its top `count`
  // bits are the stream's from the current position, the bits below them are 0 or also the
  // stream's, and byte `ahead` holds the stream's bit just past the counted ones. Before
  // each code the bytes from `ahead` are merged in below the counted bits, which makes at
  // least 56 counted: a whole escape (28 bits) or the longest code with its sign (17)
  // always lies inside. The merge has no branch and its load does not wait for the code
  // being decoded, where a reload when the window runs low is a branch that follows the
  // codes' lengths, which no predictor can.
  const uint32_t start = cursor.Position();
  uint64_t bits = cursor.Word64At(start);
  uint32_t ahead = (start >> 3) + 7;
  uint32_t count = 56 - (start & 7u);
  uint64_t positions = 0;  // a bit for each natural position that got a coefficient
  int32_t result = 0;
  int32_t scan = 0;  // the scan position of the last coefficient; the DC's is 0
  for (;;) {
    bits |= cursor.Word64At(ahead * 8) >> count;
    ahead += (63 - count) >> 3;
    count |= 56;
    const uint32_t entry = LookUpCoeff(bits);
    int32_t next = scan + static_cast<int32_t>(entry >> 8 & 0xFFu);
    uint32_t length = entry;  // only bits 0-5 count: lengths stay below 64
    uint32_t magnitude = entry >> 16 & 0xFFu;
    int32_t sign = static_cast<int32_t>(entry) >> 31;  // 0 or -1
    if (next > 63) [[unlikely]] {
      const uint32_t step = entry >> 8 & 0xFFu;
      if (step == kEndOfBlockStep) {
        count -= entry & 0xFFu;
        result = 1;
        break;
      }
      int32_t level;
      if (step == kEscapeStep) {
        // Six bits of run, then a level of 8 bits, or of 16 where the first 8 are 0 or 128.
        const uint64_t escape = bits << (entry & 0xFFu);
        next = scan + 1 + static_cast<int32_t>(escape >> 58);
        const auto first = static_cast<uint32_t>(escape >> 50) & 0xFFu;
        const auto second = static_cast<int32_t>(escape >> 42) & 0xFF;
        if (first == 0) {
          level = second;
          length = (entry & 0xFFu) + 22;
        } else if (first == 128) {
          level = second - 256;
          length = (entry & 0xFFu) + 22;
        } else {
          level = static_cast<int8_t>(first);
          length = (entry & 0xFFu) + 14;
        }
      } else {
        break;  // no code, or a code past the last scan position
      }
      if (next > 63) break;
      magnitude = static_cast<uint32_t>(std::abs(level));
      sign = level >> 31;
    }
    bits <<= (length & 63u);
    count -= length & 63u;
    scan = next;
    const ScanStep step = steps[static_cast<size_t>(scan)];
    // |level| is at most 256 and the weight at most 255 x 31, so the product fits 32 bits.
    const int32_t scaled = static_cast<int32_t>(magnitude) * step.Weight >> 3;
    // Oddification: an even value steps one toward zero; (0 - 1) | 1 is -1, held at 0.
    const int32_t value = std::max((scaled - 1) | 1, 0);
    coefficients[step.Position] = (value ^ sign) - sign;
    positions |= uint64_t{1} << step.Position;
  }
  cursor.BitPosition = static_cast<int32_t>(ahead * 8 - count);
  reader = cursor;
  // Position 8 * row + column: the rows folded onto each other leave the columns.
  positions |= positions >> 32;
  positions |= positions >> 16;
  positions |= positions >> 8;
  acColumns = static_cast<uint32_t>(positions & 0xFFu);
  return result;
}

// Chroma samples index the colour tables; values a valid stream never produces are
// clamped onto the tables' edges.
inline constexpr int32_t kChromaLow = -512, kChromaHigh = 511;
inline int32_t ClampChroma(int32_t value) {
  return std::clamp(value, kChromaLow, kChromaHigh);
}

// Luminance is clamped to a range wide enough that every pixel keeps its clamped result
// (the chroma contributions stay within +-1024), so the sums cannot overflow.
inline constexpr int32_t kLuminanceBound = 4096;
inline int32_t ClampLuminance(int32_t value) {
  return std::clamp(value, -kLuminanceBound, kLuminanceBound);
}

// The length of a trusted stream: up to the end of its sequence_end_code, which it is
// trusted to have, so that the reader may read whole 64-bit words up to there and no
// further. A valid stream reads nothing beyond it.
uint32_t TrustedLength(const uint8_t* stream) {
  if (stream == nullptr) return 0;
  // The code's last byte is rare in coded data, so a byte search finds it fast.
  for (size_t at = 3; at < kMaxStreamBytes;) {
    const auto* found =
        static_cast<const uint8_t*>(std::memchr(stream + at, 0xB7, kMaxStreamBytes - at));
    if (found == nullptr) break;
    const auto end = static_cast<size_t>(found - stream);
    if (found[-1] == 0x01 && found[-2] == 0 && found[-3] == 0)
      return static_cast<uint32_t>(end + 1);
    at = end + 1;
  }
  return static_cast<uint32_t>(kMaxStreamBytes);
}

// The reader's length for a stream from outside.
uint32_t BoundedLength(const uint8_t* stream, size_t length) {
  return stream == nullptr ? 0u : static_cast<uint32_t>(std::min(length, kMaxStreamBytes));
}

// Clears every pixel of the block that DecodeSlices did not place: the macroblocks left
// out and the margins beyond the grid. A complete picture has nothing left to clear, so
// the block need not be cleared before the decode.
void ClearUnplaced(uint32_t* block, int32_t width, int32_t height) {
  const PictureDecoder& decoder = Decoder;
  const size_t pitch = static_cast<size_t>(width);
  const int32_t gridWidth = decoder.MbWidth * 16, gridHeight = decoder.MbHeight * 16;
  for (int32_t address = 0; address < decoder.MbCount; ++address) {
    if (decoder.Placed[static_cast<size_t>(address)] != 0) continue;
    uint32_t* const target = block + static_cast<size_t>(address / decoder.MbWidth) * 16 * pitch +
                             static_cast<size_t>(address % decoder.MbWidth) * 16;
    for (size_t row = 0; row < 16; ++row) std::fill_n(target + row * pitch, 16, 0u);
  }
  if (gridWidth < width) {
    for (int32_t row = 0; row < gridHeight; ++row) {
      std::fill(block + static_cast<size_t>(row) * pitch + static_cast<size_t>(gridWidth),
                block + static_cast<size_t>(row + 1) * pitch, 0u);
    }
  }
  std::fill(block + static_cast<size_t>(gridHeight) * pitch,
            block + static_cast<size_t>(height) * pitch, 0u);
}

uint32_t* DecodeStream(int32_t width, int32_t height, const uint8_t* stream, uint32_t length,
                       ColourRange range) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels > SIZE_MAX / sizeof(uint32_t)) return nullptr;
  auto* block = static_cast<uint32_t*>(std::malloc(pixels * sizeof(uint32_t)));
  if (block == nullptr) return nullptr;
  // The show's default reader, set whole for this stream: nothing of an earlier decode
  // (its position or its length) carries over.
  Reader = BitReader{stream, 0, length};
  Decoder.DecodedMacroblocks = 0;
  // Macroblocks are placed without clipping: a grid larger than the block is refused.
  if (ParseHeaders(Reader) != 1 || int64_t{Decoder.MbWidth} * 16 > width ||
      int64_t{Decoder.MbHeight} * 16 > height) {
    // A refused stream gives a black picture.
    std::fill_n(block, pixels, 0u);
    return block;
  }
  DecodeSlices(Reader, block, width, range);
  // A broken stream keeps what was placed before the fault, on black.
  ClearUnplaced(block, width, height);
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
  int32_t quantizerScale = -1;
  ScanSteps steps;
  std::array<int32_t, 3> dcPredictors{};
  decoder.DecodedMacroblocks = 0;
  // The weights follow quantizer_scale, which seldom changes.
  auto setScale = [&](int32_t scale) {
    if (scale != quantizerScale) BuildScanSteps(steps, decoder.IntraQuantMatrix.data(), scale);
    quantizerScale = scale;
  };
  setScale(0);
  int32_t transformed = 0, narrow = 0;
  const ConvertKernelFn convert =
      range == ColourRange::Full ? ChosenConvertKernel() : ChosenLimitedConvertKernel();
  decoder.Placed.assign(static_cast<size_t>(decoder.MbCount), 0);

  for (;;) {
    if (cursor.PeekBits(23) == 0) {  // a start code: the first slice or the end of one
      if (address >= decoder.MbCount) break;
      cursor.NextStartCode();
      const uint32_t code = cursor.ReadBits(32);
      if (code < kFirstSliceStartCode || code > kLastSliceStartCode) break;
      setScale(static_cast<int32_t>(cursor.ReadBits(5)));
      while (cursor.ReadBit() != 0) cursor.SkipBits(8);  // extra_information_slice
      address = static_cast<int32_t>(code - kFirstSliceStartCode) * decoder.MbWidth;
      dcPredictors = {0, 0, 0};
    }
    if (address >= decoder.MbCount) break;
    if (cursor.ReadBit() == 0) break;  // only macroblock_address_increment 1
    if (cursor.ReadBit() == 0) {       // macroblock_type 01: intra with a new quantiser
      if (cursor.ReadBit() == 0) break;
      setScale(static_cast<int32_t>(cursor.ReadBits(5)));
    }

    bool complete = true;
    for (int32_t blockIndex = 0; blockIndex < 6 && complete; ++blockIndex) {
      uint32_t acColumns;
      if (DecodeCoefficients(cursor, coefficients, blockIndex, dcPredictors.data(), steps,
                             acColumns) == 0) {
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
      narrow += TransformBlock(coefficients, acColumns, destination, rowPitch) ? 1 : 0;
      transformed += acColumns != 0 ? 1 : 0;
    }
    if (!complete) break;

    const size_t x = static_cast<size_t>(address % decoder.MbWidth) * 16;
    const size_t y = static_cast<size_t>(address / decoder.MbWidth) * 16;
    convert(block + y * pitch + x, pitch);
    decoder.Placed[static_cast<size_t>(address)] = 1;
    ++address;
    ++decoder.DecodedMacroblocks;
  }
  reader = cursor;
  decoder.TransformedBlocks = transformed;
  decoder.NarrowTransforms = narrow;
}

int32_t DecodeBlock(BitReader& reader, int32_t* coefficients, int32_t blockIndex,
                    int32_t* dcPredictors, const int32_t* quantMatrix, int32_t quantizerScale) {
  uint32_t acColumns;
  ScanSteps steps;
  BuildScanSteps(steps, quantMatrix, quantizerScale);
  return DecodeCoefficients(reader, coefficients, blockIndex, dcPredictors, steps, acColumns);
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
// Both passes over one block.

bool TransformBlockPlain(int32_t* coefficients, uint32_t acColumns, int32_t* destination,
                         int32_t rowPitch) {
  const uint32_t columns = acColumns | 1u;  // column 0 also holds the DC
  for (int32_t column = 0; column < 8; ++column) {
    if ((columns >> column & 1u) != 0) IdctColumn(coefficients + column);
  }
  for (int32_t row = 0; row < 8; ++row) {
    IdctRow(coefficients + 8 * row, destination + rowPitch * row);
  }
  return false;
}

namespace {

#if KET_X86_KERNELS
// The same arithmetic in 32-bit lanes, eight columns (then eight rows) at once. Additions,
// subtractions and products are exact modulo 2^32 whatever their order, so the lanes agree
// with the 64-bit arithmetic wherever every value that is shifted right lies within 32 bits.
// TransformFitsInt32 proves that from the block's coefficients before the lanes are used.
//
// With L the sum of a column's |coefficients| and O that of its odd rows (1, 3, 5, 7):
//  * first pass: the rotation's operand 181 (p1 + p2 - q1 - q2) + 128 is at most
//    181 x 8034 x O + 128, below 2^31 for O <= 1476; each output before its >> 5 is at most
//    5681 L + 18, below 2^31 for L <= 378000, and the output itself at most
//    (5681 L + 18) / 32 + 1;
//  * second pass: columns 0 and 4 enter only the sums s and d, so their first-pass output
//    may be as large as the first bound allows; every other column is multiplied by up to
//    8034 = W3 + W5 before a >> 12, so its first-pass output must stay within 267,000,
//    which L <= 1500 gives (8034 x 266,330 + 2048 < 2^31). The remaining second-pass terms
//    are far smaller.
constexpr int32_t kColumnSumLimitEven = 378000;  // columns 0 and 4
constexpr int32_t kColumnSumLimit = 1500;        // the other columns
constexpr int32_t kOddSumLimit = 1476;

__attribute__((target("avx2"))) bool TransformFitsInt32(const __m256i* rows) {
  // |x| with anything beyond 2^20 (and -2^31, whose |x| is not an int32) held at 2^20,
  // which fails every limit, so that eight of them add up without overflow.
  const __m256i ceiling = _mm256_set1_epi32(1 << 20);
  __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int32_t k = 0; k < 8; k += 2) {
    even = _mm256_add_epi32(even, _mm256_min_epu32(_mm256_abs_epi32(rows[k]), ceiling));
    odd = _mm256_add_epi32(odd, _mm256_min_epu32(_mm256_abs_epi32(rows[k + 1]), ceiling));
  }
  const __m256i sumLimit =
      _mm256_setr_epi32(kColumnSumLimitEven, kColumnSumLimit, kColumnSumLimit, kColumnSumLimit,
                        kColumnSumLimitEven, kColumnSumLimit, kColumnSumLimit, kColumnSumLimit);
  const __m256i over = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(even, odd), sumLimit),
                                       _mm256_cmpgt_epi32(odd, _mm256_set1_epi32(kOddSumLimit)));
  return _mm256_testz_si256(over, over) != 0;
}

__attribute__((target("avx2"), always_inline)) inline void Transpose8x8(__m256i* v) {
  const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]), t1 = _mm256_unpackhi_epi32(v[0], v[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]), t3 = _mm256_unpackhi_epi32(v[2], v[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(v[4], v[5]), t5 = _mm256_unpackhi_epi32(v[4], v[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(v[6], v[7]), t7 = _mm256_unpackhi_epi32(v[6], v[7]);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  v[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  v[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  v[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  v[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  v[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  v[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  v[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  v[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

__attribute__((target("avx2"))) inline __m256i Times(__m256i v, int64_t constant) {
  return _mm256_mullo_epi32(v, _mm256_set1_epi32(static_cast<int32_t>(constant)));
}

// One pass over eight lanes: the first (rounding at the >> 5 of the outputs) or the second
// (the rotations brought back to scale by >> 12, the outputs by >> 10).
template <bool kSecond>
__attribute__((target("avx2"))) void TransformPassAvx2(__m256i* v) {
  const __m256i x0 = v[0], x1 = v[1], x2 = v[2], x3 = v[3];
  const __m256i x4 = v[4], x5 = v[5], x6 = v[6], x7 = v[7];
  __m256i s, d, e1, e2, p1, p2, q1, q2;
  if constexpr (!kSecond) {
    const __m256i half = _mm256_set1_epi32(16);
    s = _mm256_add_epi32(_mm256_slli_epi32(_mm256_add_epi32(x0, x4), 12), half);
    d = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(x0, x4), 12), half);
    __m256i m = Times(_mm256_add_epi32(x2, x6), W6);
    e1 = _mm256_add_epi32(m, Times(x2, W2 - W6));
    e2 = _mm256_sub_epi32(m, Times(x6, W2 + W6));
    m = Times(_mm256_add_epi32(x1, x7), W7);
    p1 = _mm256_add_epi32(m, Times(x1, W1 - W7));
    p2 = _mm256_sub_epi32(m, Times(x7, W1 + W7));
    m = Times(_mm256_add_epi32(x3, x5), W3);
    q1 = _mm256_sub_epi32(m, Times(x5, W3 - W5));
    q2 = _mm256_sub_epi32(m, Times(x3, W3 + W5));
  } else {
    const __m256i half = _mm256_set1_epi32(2048);
    s = _mm256_add_epi32(x0, x4);
    d = _mm256_sub_epi32(x0, x4);
    __m256i m = _mm256_add_epi32(Times(_mm256_add_epi32(x2, x6), W6), half);
    e1 = _mm256_srai_epi32(_mm256_add_epi32(m, Times(x2, W2 - W6)), 12);
    e2 = _mm256_srai_epi32(_mm256_sub_epi32(m, Times(x6, W2 + W6)), 12);
    m = _mm256_add_epi32(Times(_mm256_add_epi32(x1, x7), W7), half);
    p1 = _mm256_srai_epi32(_mm256_add_epi32(m, Times(x1, W1 - W7)), 12);
    p2 = _mm256_srai_epi32(_mm256_sub_epi32(m, Times(x7, W1 + W7)), 12);
    m = _mm256_add_epi32(Times(_mm256_add_epi32(x3, x5), W3), half);
    q1 = _mm256_srai_epi32(_mm256_sub_epi32(m, Times(x5, W3 - W5)), 12);
    q2 = _mm256_srai_epi32(_mm256_sub_epi32(m, Times(x3, W3 + W5)), 12);
  }
  const __m256i rounding = _mm256_set1_epi32(128);
  const __m256i t = _mm256_srai_epi32(
      _mm256_add_epi32(
          Times(_mm256_sub_epi32(_mm256_add_epi32(p2, p1), _mm256_add_epi32(q2, q1)), kRotation),
          rounding),
      8);
  const __m256i u = _mm256_srai_epi32(
      _mm256_add_epi32(
          Times(_mm256_sub_epi32(_mm256_add_epi32(p1, q2), _mm256_add_epi32(q1, p2)), kRotation),
          rounding),
      8);
  if constexpr (kSecond) {
    const __m256i half = _mm256_set1_epi32(512);
    s = _mm256_add_epi32(s, half);
    d = _mm256_add_epi32(d, half);
  }
  constexpr int32_t kShift = kSecond ? 10 : 5;
  const __m256i sPlus = _mm256_add_epi32(s, e1), sMinus = _mm256_sub_epi32(s, e1);
  const __m256i dPlus = _mm256_add_epi32(d, e2), dMinus = _mm256_sub_epi32(d, e2);
  const __m256i pq1 = _mm256_add_epi32(p1, q1), pq2 = _mm256_add_epi32(p2, q2);
  v[0] = _mm256_srai_epi32(_mm256_add_epi32(sPlus, pq1), kShift);
  v[1] = _mm256_srai_epi32(_mm256_add_epi32(dPlus, t), kShift);
  v[2] = _mm256_srai_epi32(_mm256_add_epi32(dMinus, u), kShift);
  v[3] = _mm256_srai_epi32(_mm256_add_epi32(sMinus, pq2), kShift);
  v[4] = _mm256_srai_epi32(_mm256_sub_epi32(sMinus, pq2), kShift);
  v[5] = _mm256_srai_epi32(_mm256_sub_epi32(dMinus, u), kShift);
  v[6] = _mm256_srai_epi32(_mm256_sub_epi32(dPlus, t), kShift);
  v[7] = _mm256_srai_epi32(_mm256_sub_epi32(sPlus, pq1), kShift);
}

__attribute__((target("avx2"))) bool TransformBlockAvx2(int32_t* coefficients, uint32_t acColumns,
                                                        int32_t* destination, int32_t rowPitch) {
  __m256i v[8];
#pragma GCC unroll 8
  for (size_t k = 0; k < 8; ++k) {
    v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + 8 * k));
  }
  if (!TransformFitsInt32(v)) {
    // GCC makes this a tail jump with no vzeroupper; code past it would run with the upper
    // register halves dirty, which slows legacy SSE instructions on some processors.
    _mm256_zeroupper();
    return TransformBlockPlain(coefficients, acColumns, destination, rowPitch);
  }
  TransformPassAvx2<false>(v);  // rows of the block: one column per lane
  Transpose8x8(v);
  TransformPassAvx2<true>(v);  // columns of the first pass's output: one row per lane
  Transpose8x8(v);
#pragma GCC unroll 8
  for (size_t k = 0; k < 8; ++k) {
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(destination + rowPitch * static_cast<int32_t>(k)), v[k]);
  }
  return true;
}
#endif

const KernelList<TransformKernelFn>& TransformKernels() {
  static const KernelList<TransformKernelFn> list(TransformBlockPlain, {
#if KET_X86_KERNELS
    {"avx2", TransformBlockAvx2, CpuFeature::Avx2},
#endif
  });
  return list;
}
[[maybe_unused]] const bool kTransformProbedAtStartUp = !TransformKernels().Available().empty();

}  // namespace

std::span<const TransformKernel> AvailableTransformKernels() {
  return TransformKernels().Available();
}

bool TransformBlock(int32_t* coefficients, uint32_t acColumns, int32_t* destination,
                    int32_t rowPitch) {
  if (acColumns == 0) {
    // Only the DC: every sample is the same value, the one both passes would give.
    const auto column = static_cast<int32_t>(int64_t{coefficients[0]} * 128);
    const auto value = static_cast<int32_t>((int64_t{column} + 512) >> 10);
    for (int32_t row = 0; row < 8; ++row) std::fill_n(destination + rowPitch * row, 8, value);
    return false;
  }
  return TransformKernels().Chosen().Run(coefficients, acColumns, destination, rowPitch);
}

// -----------------------------------------------------------------------------------------
// Colour conversion: full-range YCbCr, R = Y + 1.402 Cr, G = Y - 0.344 Cb - 0.714 Cr,
// B = Y + 1.772 Cb, each chroma term a fixed-point product rounded toward minus infinity.

namespace {

// A chroma contribution: Factor x v / 2^Shift, rounded toward minus infinity.
struct ChromaFactor {
  int16_t Factor;
  int32_t Shift;
  constexpr int32_t operator()(int32_t v) const { return (Factor * v) >> Shift; }
};

inline constexpr ChromaFactor kCrToR{11485, 13};  // 1.402
inline constexpr ChromaFactor kCbToG{-11, 5};     // -0.344
inline constexpr ChromaFactor kCrToG{-2925, 12};  // -0.714
inline constexpr ChromaFactor kCbToB{3629, 11};   // 1.772

}  // namespace

void BuildColourTables() {
  PictureDecoder& decoder = Decoder;
  for (int32_t v = -512; v < 512; ++v) {
    const auto index = static_cast<size_t>(v + 512);
    decoder.CrToR[index] = kCrToR(v);
    decoder.CbToG[index] = kCbToG(v);
    decoder.CrToG[index] = kCrToG(v);
    decoder.CbToB[index] = kCbToB(v);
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

ChromaRow Widen(__m128i v) {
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

namespace {

// The luminance positions (row, column) of the 2x2 square chroma sample (i, j) covers.
std::array<std::pair<size_t, size_t>, 4> TwoByTwo(int32_t i, int32_t j) {
  const auto row = static_cast<size_t>(2 * i), column = static_cast<size_t>(2 * j);
  return {{{row, column}, {row, column + 1}, {row + 1, column}, {row + 1, column + 1}}};
}

}  // namespace

void ConvertMacroblockPlain(uint32_t* target, size_t pitch) {
  PictureDecoder& decoder = Decoder;
  const int32_t* const buffer = decoder.MacroblockBuffer.data();
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      const auto cb = static_cast<size_t>(ClampChroma(buffer[256 + 8 * i + j]) + 512);
      const auto cr = static_cast<size_t>(ClampChroma(buffer[320 + 8 * i + j]) + 512);
      const int32_t dR = decoder.CrToR[cr];
      const int32_t dG = decoder.CbToG[cb] + decoder.CrToG[cr];
      const int32_t dB = decoder.CbToB[cb];
      // Each chroma sample serves the 2x2 luminance samples it covers.
      for (const auto& [row, column] : TwoByTwo(i, j)) {
        const int32_t y = ClampLuminance(buffer[16 * row + column]) + 128;
        target[row * pitch + column] = Pack(y + dR, y + dG, y + dB);
      }
    }
  }
}

namespace {

// Studio range: R = 1.164 (Y - 16) + 1.596 (Cr - 128), G = 1.164 (Y - 16) - 0.392 (Cb - 128)
// - 0.813 (Cr - 128), B = 1.164 (Y - 16) + 2.017 (Cb - 128), each factor with 14 fractional
// bits, the sum rounded to nearest by adding half before the shift. With luminance
// clamped as above and chroma to -512..511, every sum stays far inside 32 bits.
inline constexpr int32_t kStudioShift = 14;
inline constexpr int32_t kStudioHalf = 1 << (kStudioShift - 1);
inline constexpr int32_t kStudioLuma = 19077;   // 1.164383 * 16384
inline constexpr int32_t kStudioCrToR = 26149;  // 1.596027 * 16384
inline constexpr int32_t kStudioCbToG = 6419;   // 0.391762 * 16384
inline constexpr int32_t kStudioCrToG = 13320;  // 0.812968 * 16384
inline constexpr int32_t kStudioCbToB = 33050;  // 2.017232 * 16384
// Samples are centred on 0, so Y - 16 is the sample + 112.
inline constexpr int32_t kStudioLumaOffset = 112;

}  // namespace

void ConvertMacroblockLimitedPlain(uint32_t* target, size_t pitch) {
  const int32_t* const buffer = Decoder.MacroblockBuffer.data();
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      const int32_t cb = ClampChroma(buffer[256 + 8 * i + j]);
      const int32_t cr = ClampChroma(buffer[320 + 8 * i + j]);
      const int32_t dR = kStudioCrToR * cr + kStudioHalf;
      const int32_t dG = -kStudioCbToG * cb - kStudioCrToG * cr + kStudioHalf;
      const int32_t dB = kStudioCbToB * cb + kStudioHalf;
      for (const auto& [row, column] : TwoByTwo(i, j)) {
        const int32_t y =
            kStudioLuma * (ClampLuminance(buffer[16 * row + column]) + kStudioLumaOffset);
        target[row * pitch + column] =
            Pack((y + dR) >> kStudioShift, (y + dG) >> kStudioShift, (y + dB) >> kStudioShift);
      }
    }
  }
}

namespace {

#if KET_X86_KERNELS
// floor(constant x v / 2^shift) for eight chroma values, exact: the 16-bit halves of
// each 32-bit product are joined before the shift.
template <int32_t kShift>
__m128i ChromaTerm(__m128i v, int16_t constant) {
  const __m128i c = _mm_set1_epi16(constant);
  const __m128i low = _mm_mullo_epi16(v, c), high = _mm_mulhi_epi16(v, c);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(low, high), kShift),
                         _mm_srai_epi32(_mm_unpackhi_epi16(low, high), kShift));
}

// Eight chroma samples clamped onto the tables' range -512..511, as 16-bit values.
__m128i LoadChroma(const int32_t* samples) {
  const auto* v = reinterpret_cast<const __m128i*>(samples);
  const __m128i packed = _mm_packs_epi32(_mm_load_si128(v), _mm_load_si128(v + 1));
  return _mm_min_epi16(_mm_max_epi16(packed, _mm_set1_epi16(kChromaLow)),
                       _mm_set1_epi16(kChromaHigh));
}

// One row of 16 pixels from its three channels, each 16 bytes in column order.
// Bytes B, G, R, 0 in memory are the little-endian word 0x00RRGGBB.
[[gnu::always_inline]] inline void StoreRow(uint32_t* target, __m128i r, __m128i g, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
  const __m128i r0Low = _mm_unpacklo_epi8(r, zero), r0High = _mm_unpackhi_epi8(r, zero);
  auto* out = reinterpret_cast<__m128i*>(target);
  _mm_storeu_si128(out, _mm_unpacklo_epi16(bgLow, r0Low));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLow, r0Low));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHigh, r0High));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHigh, r0High));
}

// The tables' contributions computed in lanes.
void ConvertMacroblockSse2(uint32_t* target, size_t pitch) {
  PictureDecoder& decoder = Decoder;
  int32_t* const buffer = decoder.MacroblockBuffer.data();
  for (int32_t i = 0; i < 8; ++i) {
    const __m128i cb = LoadChroma(buffer + 256 + 8 * i);
    const __m128i cr = LoadChroma(buffer + 320 + 8 * i);
    // Every contribution lies within +-1024, so 16 bits hold it and the green sum.
    const ChromaRow red = Widen(ChromaTerm<kCrToR.Shift>(cr, kCrToR.Factor));
    const ChromaRow green = Widen(_mm_add_epi16(ChromaTerm<kCbToG.Shift>(cb, kCbToG.Factor),
                                                ChromaTerm<kCrToG.Shift>(cr, kCrToG.Factor)));
    const ChromaRow blue = Widen(ChromaTerm<kCbToB.Shift>(cb, kCbToB.Factor));
    for (int32_t half = 0; half < 2; ++half) {
      const int32_t row = 2 * i + half;
      __m128i yLow, yHigh;
      LoadLuminance(buffer + 16 * row, yLow, yHigh);
      StoreRow(target + static_cast<size_t>(row) * pitch, Channel(yLow, yHigh, red),
               Channel(yLow, yHigh, green), Channel(yLow, yHigh, blue));
    }
  }
}

// Two rows at once in 256-bit lanes: both rows of a chroma row's pair share its widened
// contributions. The same saturating steps as the SSE2 kernel, so the same pixels.
__attribute__((target("avx2"))) inline __m256i LoadLuminanceRow(const int32_t* row) {
  const auto* v = reinterpret_cast<const __m256i*>(row);
  // packs works within 128-bit halves; the permute puts columns 0..15 in order.
  const __m256i packed = _mm256_permute4x64_epi64(
      _mm256_packs_epi32(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1)), 0xD8);
  return _mm256_adds_epi16(packed, _mm256_set1_epi16(128));
}

__attribute__((target("avx2"))) inline __m256i WidenToRow(__m128i v) {
  return _mm256_set_m128i(_mm_unpackhi_epi16(v, v), _mm_unpacklo_epi16(v, v));
}

// Rows 2i and 2i + 1 from their three channels, each holding per 128-bit half 8 columns
// of the top row and then the same 8 of the bottom row (columns 0..7, then 8..15), as the
// unsigned saturating pack of the two rows' 16-bit values gives them.
__attribute__((target("avx2"))) inline void StoreRowPair(uint32_t* target, size_t pitch, __m256i r,
                                                         __m256i g, __m256i b) {
  const __m256i zero = _mm256_setzero_si256();
  // Bytes B, G, R, 0 in memory are the little-endian word 0x00RRGGBB.
  const __m256i bgTop = _mm256_unpacklo_epi8(b, g), bgBottom = _mm256_unpackhi_epi8(b, g);
  const __m256i r0Top = _mm256_unpacklo_epi8(r, zero), r0Bottom = _mm256_unpackhi_epi8(r, zero);
  const __m256i rows[2][2] = {
      {_mm256_unpacklo_epi16(bgTop, r0Top), _mm256_unpackhi_epi16(bgTop, r0Top)},
      {_mm256_unpacklo_epi16(bgBottom, r0Bottom), _mm256_unpackhi_epi16(bgBottom, r0Bottom)}};
  for (size_t half = 0; half < 2; ++half) {
    // rows[half][0] holds columns 0..3 and 8..11, rows[half][1] columns 4..7 and 12..15.
    auto* out = reinterpret_cast<__m256i*>(target + half * pitch);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(rows[half][0], rows[half][1], 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(rows[half][0], rows[half][1], 0x31));
  }
}

__attribute__((target("avx2"))) void ConvertMacroblockAvx2(uint32_t* target, size_t pitch) {
  PictureDecoder& decoder = Decoder;
  int32_t* const buffer = decoder.MacroblockBuffer.data();
  for (int32_t i = 0; i < 8; ++i) {
    const __m128i cb = LoadChroma(buffer + 256 + 8 * i);
    const __m128i cr = LoadChroma(buffer + 320 + 8 * i);
    const __m256i red = WidenToRow(ChromaTerm<kCrToR.Shift>(cr, kCrToR.Factor));
    const __m256i green = WidenToRow(_mm_add_epi16(ChromaTerm<kCbToG.Shift>(cb, kCbToG.Factor),
                                                   ChromaTerm<kCrToG.Shift>(cr, kCrToG.Factor)));
    const __m256i blue = WidenToRow(ChromaTerm<kCbToB.Shift>(cb, kCbToB.Factor));
    // Both rows are read before either is written: target may be the buffer itself.
    const __m256i yTop = LoadLuminanceRow(buffer + 32 * i);
    const __m256i yBottom = LoadLuminanceRow(buffer + 32 * i + 16);
    // Per 128-bit half: columns 0..7 (then 8..15) of the top row, then of the bottom row.
    StoreRowPair(
        target + static_cast<size_t>(2 * i) * pitch, pitch,
        _mm256_packus_epi16(_mm256_adds_epi16(yTop, red), _mm256_adds_epi16(yBottom, red)),
        _mm256_packus_epi16(_mm256_adds_epi16(yTop, green), _mm256_adds_epi16(yBottom, green)),
        _mm256_packus_epi16(_mm256_adds_epi16(yTop, blue), _mm256_adds_epi16(yBottom, blue)));
  }
}

// The studio-range kernels add in 32-bit lanes as the plain kernel does: with 14 fractional
// bits a sum needs 28 bits, where the full-range kernels' sums fit 16. Each product is one
// _mm_madd_epi16 of a 32-bit lane whose low half is a clamped sample (it fits 16 bits) by a lane
// holding a factor in its low half and 0 (or a second factor, for a second sample in the high half)
// in the other. The luminance offset and the rounding half go into the chroma side, once per chroma
// sample: (Y + 112) x 19077 + C + half = Y x 19077 + (C + 112 x 19077 + half).
inline constexpr int32_t kStudioBias = kStudioLuma * kStudioLumaOffset + kStudioHalf;

// A factor that madd multiplies the low 16-bit half of each lane by, the high half by 0.
constexpr int32_t LowFactor(int32_t factor) {
  return static_cast<int32_t>(static_cast<uint16_t>(factor));
}
// 33,050 does not fit a signed 16-bit factor: the sample is taken twice, by half of it.
static_assert(kStudioCbToB % 2 == 0 && kStudioCbToB / 2 < 32768);

// The three chroma sums of eight chroma samples (16-bit, clamped), bias included, each as
// two registers: samples 0..3 and 4..7.
struct StudioChroma {
  __m128i Red[2], Green[2], Blue[2];
};

[[gnu::always_inline]] inline StudioChroma StudioChromaSse2(__m128i cb, __m128i cr) {
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi32(kStudioBias);
  const __m128i redFactor = _mm_set1_epi32(LowFactor(kStudioCrToR));
  const __m128i greenFactors =
      _mm_set1_epi32(LowFactor(-kStudioCbToG) | LowFactor(-kStudioCrToG) << 16);
  const __m128i blueFactors =
      _mm_set1_epi32(LowFactor(kStudioCbToB / 2) | LowFactor(kStudioCbToB / 2) << 16);
  const __m128i crLanes[2] = {_mm_unpacklo_epi16(cr, zero), _mm_unpackhi_epi16(cr, zero)};
  const __m128i cbCrLanes[2] = {_mm_unpacklo_epi16(cb, cr), _mm_unpackhi_epi16(cb, cr)};
  const __m128i cbCbLanes[2] = {_mm_unpacklo_epi16(cb, cb), _mm_unpackhi_epi16(cb, cb)};
  StudioChroma chroma;
  for (size_t k = 0; k < 2; ++k) {
    chroma.Red[k] = _mm_add_epi32(_mm_madd_epi16(crLanes[k], redFactor), bias);
    chroma.Green[k] = _mm_add_epi32(_mm_madd_epi16(cbCrLanes[k], greenFactors), bias);
    chroma.Blue[k] = _mm_add_epi32(_mm_madd_epi16(cbCbLanes[k], blueFactors), bias);
  }
  return chroma;
}

// One channel of 16 pixels: luminance products in column order (four registers of four
// columns), the chroma sums of the row's eight chroma samples. Each chroma lane serves two
// adjacent columns; the signed pack saturates far beyond 0..255 and the unsigned one clamps.
[[gnu::always_inline]] inline __m128i StudioChannelSse2(const __m128i (&luma)[4],
                                                        const __m128i (&chroma)[2]) {
  const auto sum = [&](size_t k, __m128i widened) {
    return _mm_srai_epi32(_mm_add_epi32(luma[k], widened), kStudioShift);
  };
  const __m128i low = _mm_packs_epi32(sum(0, _mm_unpacklo_epi32(chroma[0], chroma[0])),
                                      sum(1, _mm_unpackhi_epi32(chroma[0], chroma[0])));
  const __m128i high = _mm_packs_epi32(sum(2, _mm_unpacklo_epi32(chroma[1], chroma[1])),
                                       sum(3, _mm_unpackhi_epi32(chroma[1], chroma[1])));
  return _mm_packus_epi16(low, high);
}

void ConvertMacroblockLimitedSse2(uint32_t* target, size_t pitch) {
  int32_t* const buffer = Decoder.MacroblockBuffer.data();
  const __m128i zero = _mm_setzero_si128();
  const __m128i lumaFactor = _mm_set1_epi32(LowFactor(kStudioLuma));
  const __m128i lumaLow = _mm_set1_epi16(-kLuminanceBound);
  const __m128i lumaHigh = _mm_set1_epi16(kLuminanceBound);
  for (int32_t i = 0; i < 8; ++i) {
    const StudioChroma chroma =
        StudioChromaSse2(LoadChroma(buffer + 256 + 8 * i), LoadChroma(buffer + 320 + 8 * i));
    for (int32_t half = 0; half < 2; ++half) {
      const int32_t row = 2 * i + half;
      const auto* v = reinterpret_cast<const __m128i*>(buffer + 16 * row);
      __m128i luma[4];
      for (size_t k = 0; k < 2; ++k) {
        // Saturating to 16 bits and then clamping gives the plain kernel's clamp.
        const __m128i y = _mm_min_epi16(
            _mm_max_epi16(_mm_packs_epi32(_mm_load_si128(v + 2 * k), _mm_load_si128(v + 2 * k + 1)),
                          lumaLow),
            lumaHigh);
        luma[2 * k] = _mm_madd_epi16(_mm_unpacklo_epi16(y, zero), lumaFactor);
        luma[2 * k + 1] = _mm_madd_epi16(_mm_unpackhi_epi16(y, zero), lumaFactor);
      }
      StoreRow(target + static_cast<size_t>(row) * pitch, StudioChannelSse2(luma, chroma.Red),
               StudioChannelSse2(luma, chroma.Green), StudioChannelSse2(luma, chroma.Blue));
    }
  }
}

// The same sums eight 32-bit lanes at a time.
__attribute__((target("avx2"))) inline __m256i ClampLanes(__m256i v, int32_t low, int32_t high) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(low)), _mm256_set1_epi32(high));
}

// The lanes of a luminance row are loaded as columns 0..3 and 8..11 in one register and
// 4..7 and 12..15 in the other, so that the in-lane unpacks widen the chroma sums onto
// them and the signed pack puts columns 0..15 in order: no lane crossing but this load.

__attribute__((target("avx2"))) inline __m256i LoadColumnQuads(const int32_t* first,
                                                               const int32_t* second) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(first))),
      _mm_load_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

// One channel of a row's 16 pixels as 16-bit values in column order.
__attribute__((target("avx2"))) inline __m256i StudioChannelAvx2(const __m256i (&luma)[2],
                                                                 __m256i chroma) {
  const __m256i first =
      _mm256_add_epi32(luma[0], _mm256_unpacklo_epi32(chroma, chroma));  // columns 0..3, 8..11
  const __m256i second =
      _mm256_add_epi32(luma[1], _mm256_unpackhi_epi32(chroma, chroma));  // 4..7, 12..15
  return _mm256_packs_epi32(_mm256_srai_epi32(first, kStudioShift),
                            _mm256_srai_epi32(second, kStudioShift));
}

__attribute__((target("avx2"))) void ConvertMacroblockLimitedAvx2(uint32_t* target, size_t pitch) {
  int32_t* const buffer = Decoder.MacroblockBuffer.data();
  const __m256i bias = _mm256_set1_epi32(kStudioBias);
  const __m256i lumaFactor = _mm256_set1_epi32(LowFactor(kStudioLuma));
  for (int32_t i = 0; i < 8; ++i) {
    const __m256i cb =
        ClampLanes(_mm256_load_si256(reinterpret_cast<const __m256i*>(buffer + 256 + 8 * i)),
                   kChromaLow, kChromaHigh);
    const __m256i cr =
        ClampLanes(_mm256_load_si256(reinterpret_cast<const __m256i*>(buffer + 320 + 8 * i)),
                   kChromaLow, kChromaHigh);
    const __m256i red =
        _mm256_add_epi32(_mm256_madd_epi16(cr, _mm256_set1_epi32(LowFactor(kStudioCrToR))), bias);
    const __m256i green = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(cb, _mm256_set1_epi32(LowFactor(-kStudioCbToG))),
                         _mm256_madd_epi16(cr, _mm256_set1_epi32(LowFactor(-kStudioCrToG)))),
        bias);
    const __m256i blueHalf = _mm256_madd_epi16(cb, _mm256_set1_epi32(LowFactor(kStudioCbToB / 2)));
    const __m256i blue = _mm256_add_epi32(_mm256_add_epi32(blueHalf, blueHalf), bias);
    // Both rows are read before either is written: target may be the buffer itself.
    __m256i luma[2][2];
    for (size_t half = 0; half < 2; ++half) {
      const int32_t* row = buffer + 32 * i + 16 * static_cast<int32_t>(half);
      for (size_t k = 0; k < 2; ++k) {
        const __m256i y = ClampLanes(LoadColumnQuads(row + 4 * k, row + 8 + 4 * k),
                                     -kLuminanceBound, kLuminanceBound);
        luma[half][k] = _mm256_madd_epi16(y, lumaFactor);
      }
    }
    StoreRowPair(
        target + static_cast<size_t>(2 * i) * pitch, pitch,
        _mm256_packus_epi16(StudioChannelAvx2(luma[0], red), StudioChannelAvx2(luma[1], red)),
        _mm256_packus_epi16(StudioChannelAvx2(luma[0], green), StudioChannelAvx2(luma[1], green)),
        _mm256_packus_epi16(StudioChannelAvx2(luma[0], blue), StudioChannelAvx2(luma[1], blue)));
  }
}
#endif

// Built once; a function-local static is safe from other files' start-up order.
const KernelList<ConvertKernelFn>& ConvertKernels() {
  static const KernelList<ConvertKernelFn> list(ConvertMacroblockPlain, {
#if KET_X86_KERNELS
    {"sse2", ConvertMacroblockSse2, CpuFeature::Sse2},
        {"avx2", ConvertMacroblockAvx2, CpuFeature::Avx2},
#endif
  });
  return list;
}
[[maybe_unused]] const bool kProbedAtStartUp = !ConvertKernels().Available().empty();

const KernelList<ConvertKernelFn>& LimitedConvertKernels() {
  static const KernelList<ConvertKernelFn> list(ConvertMacroblockLimitedPlain, {
#if KET_X86_KERNELS
    {"sse2", ConvertMacroblockLimitedSse2, CpuFeature::Sse2},
        {"avx2", ConvertMacroblockLimitedAvx2, CpuFeature::Avx2},
#endif
  });
  return list;
}
[[maybe_unused]] const bool kLimitedProbedAtStartUp = !LimitedConvertKernels().Available().empty();

}  // namespace

std::span<const ConvertKernel> AvailableConvertKernels() {
  return ConvertKernels().Available();
}

ConvertKernelFn ChosenConvertKernel() {
  return ConvertKernels().Chosen().Run;
}

std::span<const ConvertKernel> AvailableLimitedConvertKernels() {
  return LimitedConvertKernels().Available();
}

ConvertKernelFn ChosenLimitedConvertKernel() {
  return LimitedConvertKernels().Chosen().Run;
}

void ConvertMacroblock() {
  // Unsigned and signed forms of one type may alias each other.
  ChosenConvertKernel()(reinterpret_cast<uint32_t*>(Decoder.MacroblockBuffer.data()), 16);
}

// -----------------------------------------------------------------------------------------

uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream) {
  return DecodeStream(width, height, stream, TrustedLength(stream), ColourRange::Full);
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
