// picture/decoder_parts.h — the decoder's layers behind picture.h: the bit reader, the
// header and slice parser, the coefficient decoder, the inverse transform and the colour
// tables. Internal to ket_picture and its tests, which drive each layer on its own.
//
// Contract:
//  * A BitReader is the one way to read a stream: every parser takes the reader it reads
//    from, so its data, position and length are whatever the caller gave it. `Reader` is
//    only the instance DecodePicture uses (the show's default), left where that decode
//    stopped. Both it and `Decoder` are per thread.
//  * `Decoder` holds the working state of the picture being decoded: ParseHeaders fills
//    its sizes and matrix, DecodeSlices its macroblock buffer, count and placed map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/cpu.h"
#include "picture/picture.h"

namespace ket {

// The reader's length when the stream is trusted to carry its own end.
inline constexpr uint32_t kUnboundedStream = 0xFFFFFFFFu;

// Reads most significant bit first. n is 1..32, and at most 32 - (BitPosition & 7);
// results are unsigned. Bytes at or past StreamLength read as 0.
struct BitReader {
  const uint8_t* StreamData = nullptr;  // first byte of the stream, not owned
  // Bits consumed so far: bit p lies in byte p >> 3 at bit 7 - (p & 7).
  int32_t BitPosition = 0;
  // Bytes at or past this index read as 0 and end the start-code search.
  uint32_t StreamLength = kUnboundedStream;

  uint32_t Position() const { return static_cast<uint32_t>(BitPosition); }

  // The 32 bits starting at the current position.
  uint32_t Word() const {
    const uint32_t byte = Position() >> 3;
    uint32_t word;
    if (byte + 3u < StreamLength) [[likely]] {
      std::memcpy(&word, StreamData + byte, 4);
      word = __builtin_bswap32(word);
    } else {
      word = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        word <<= 8;
        if (byte + k < StreamLength) word |= StreamData[byte + k];
      }
    }
    return word << (Position() & 7u);
  }
  // The 64 bits starting at bit `position`, of which the top 64 - (position & 7) are the
  // stream's and the rest 0. Reads up to 8 bytes, so a stream without a length must not
  // be read this way.
  uint64_t Word64At(uint32_t position) const {
    const uint32_t byte = position >> 3;
    uint64_t word;
    if (byte + 7u < StreamLength) [[likely]] {
      std::memcpy(&word, StreamData + byte, 8);
      word = __builtin_bswap64(word);
    } else {
      word = 0;
      for (uint32_t k = 0; k < 8; ++k) {
        word <<= 8;
        if (byte + k < StreamLength) word |= StreamData[byte + k];
      }
    }
    return word << (position & 7u);
  }
  uint64_t Word64() const { return Word64At(Position()); }
  // A 64-bit shift, so that n = 32 returns the whole word.
  uint32_t PeekBits(int32_t n) const { return static_cast<uint32_t>(uint64_t{Word()} >> (32 - n)); }
  uint32_t ReadBits(int32_t n) {
    const uint32_t value = PeekBits(n);
    SkipBits(n);
    return value;
  }
  void SkipBits(int32_t n) {
    BitPosition = static_cast<int32_t>(Position() + static_cast<uint32_t>(n));
  }
  uint32_t ReadBit() {
    const uint32_t byte = Position() >> 3;
    const uint32_t value = byte < StreamLength ? StreamData[byte] : 0u;
    const uint32_t bit = (value >> (7u - (Position() & 7u))) & 1u;
    SkipBits(1);
    return bit;
  }
  // Moves to the next byte-aligned 00 00 01 prefix (staying put on one), or to the end of
  // a bounded stream.
  void NextStartCode() {
    BitPosition = static_cast<int32_t>((Position() + 7u) & ~7u);
    // Past the end every byte reads as 0, so no prefix can follow: stop there.
    while (PeekBits(24) != 0x000001u && (Position() >> 3) < StreamLength) SkipBits(8);
  }
};

struct PictureDecoder {
  int32_t PictureWidth = 0;  // horizontal_size of the sequence header
  int32_t PictureHeight = 0;
  int32_t MbWidth = 0;  // (PictureWidth + 15) >> 4
  int32_t MbHeight = 0;
  int32_t MbCount = 0;                         // MbWidth * MbHeight
  std::array<int32_t, 64> IntraQuantMatrix{};  // weights in zigzag scan order
  // One macroblock: luminance 16x16 at 0..255 (packed pixels after colour conversion),
  // Cb 8x8 at 256..319, Cr 8x8 at 320..383. The Cr area also holds the coefficient block
  // of whichever block is being decoded.
  alignas(64) std::array<int32_t, 384> MacroblockBuffer{};
  // Chroma contributions, entry v + 512 for the chroma value v in -512..511.
  std::array<int32_t, 1024> CrToR{};
  std::array<int32_t, 1024> CbToG{};
  std::array<int32_t, 1024> CrToG{};
  std::array<int32_t, 1024> CbToB{};
  // Macroblocks placed by the last DecodeSlices; equals MbCount for a complete picture.
  int32_t DecodedMacroblocks = 0;
  // Blocks of the last DecodeSlices with AC coefficients, and how many of those the 32-bit
  // SIMD transform took.
  int32_t TransformedBlocks = 0;
  int32_t NarrowTransforms = 0;
  // Per macroblock address of the last DecodeSlices: 1 once placed.
  std::vector<uint8_t> Placed;
};

extern thread_local BitReader Reader;
extern thread_local PictureDecoder Decoder;

// Reads from the sequence header (at the reader's position) up to the first slice. Returns
// 1 when the stream has the accepted form, with the reader on the first start code after
// the picture header that is not user data; 0 otherwise.
int32_t ParseHeaders(BitReader& reader);
// Decodes the slices into block (row pitch width pixels), which must hold the whole
// macroblock grid, converting colour with the given range.
void DecodeSlices(BitReader& reader, uint32_t* block, int32_t width,
                  ColourRange range = ColourRange::Full);
// Decodes one block's coefficients, dequantised, in natural order into coefficients[64].
// blockIndex 0..3 luminance, 4 Cb, 5 Cr. Returns 1 at end_of_block, 0 on a coding error.
int32_t DecodeBlock(BitReader& reader, int32_t* coefficients, int32_t blockIndex,
                    int32_t* dcPredictors, const int32_t* quantMatrix, int32_t quantizerScale);

// Inverse DCT, first pass in place on the 8 entries column[0], column[8], ... column[56];
// second pass from 8 consecutive source entries to 8 consecutive destination entries
// (source and destination may be the same).
void IdctColumn(int32_t* column);
void IdctRow(const int32_t* source, int32_t* destination);

// Both passes over one block: coefficients (natural order, overwritten) into eight rows of
// eight samples at destination, rowPitch entries apart. acColumns has a bit for each
// column holding an AC coefficient (as DecodeBlock's decoding gives it); 0 means the DC
// alone. Returns whether a SIMD kernel did the work in 32-bit lanes; the samples are the
// same either way.
bool TransformBlock(int32_t* coefficients, uint32_t acColumns, int32_t* destination,
                    int32_t rowPitch);
// The kernels behind TransformBlock for blocks with AC coefficients, the plain 64-bit one
// first. A SIMD kernel uses 32-bit lanes only when a bound on the block's coefficients
// proves that no intermediate leaves 32 bits, and the plain arithmetic otherwise (it then
// returns false), so every kernel gives the plain samples bit for bit for any coefficients.
using TransformKernelFn = bool (*)(int32_t* coefficients, uint32_t acColumns, int32_t* destination,
                                   int32_t rowPitch);
using TransformKernel = Kernel<TransformKernelFn>;
bool TransformBlockPlain(int32_t* coefficients, uint32_t acColumns, int32_t* destination,
                         int32_t rowPitch);
std::span<const TransformKernel> AvailableTransformKernels();

// The DC predictors restart at 0, so transform output is centred on 0 and the colour
// conversion adds 128 back to luminance.
void BuildColourTables();
// Turns the MacroblockBuffer's YCbCr samples into 256 packed pixels in entries 0..255.
void ConvertMacroblock();
// The kernels behind ConvertMacroblock, which write the 16 x 16 pixels into target, rows
// pitch pixels apart (the decoder places them straight into the picture; target may also
// be the buffer itself with pitch 16): the plain C++ reference first, then every SIMD twin
// this processor runs (SSE2 and AVX2 on x86-64), each giving the same pixels bit for bit
// for any samples. ConvertMacroblock runs the last, chosen once.
using ConvertKernelFn = void (*)(uint32_t* target, size_t pitch);
using ConvertKernel = Kernel<ConvertKernelFn>;
void ConvertMacroblockPlain(uint32_t* target, size_t pitch);
std::span<const ConvertKernel> AvailableConvertKernels();
ConvertKernelFn ChosenConvertKernel();
// The studio-range conversion of the same buffer (luminance 16..235, chrominance 16..240
// onto 0..255), rounded to nearest, with the same kernel signature: the plain reference
// first, then its SSE2 and AVX2 twins where this processor runs them, each giving the
// plain pixels bit for bit for any samples. The decoder runs the last, chosen once.
void ConvertMacroblockLimitedPlain(uint32_t* target, size_t pitch);
std::span<const ConvertKernel> AvailableLimitedConvertKernels();
ConvertKernelFn ChosenLimitedConvertKernel();
// Each channel clamped to 0..255; returns r << 16 | g << 8 | b.
uint32_t PackPixel(int32_t r, int32_t g, int32_t b);

}  // namespace ket
