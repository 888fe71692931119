// picture/picture.h — an integer-only decoder for intra-coded MPEG-1 video pictures.
//
// Contract:
//  * DecodePicture(width, height, stream) decodes the first picture of an MPEG-1 video
//    elementary stream that lies whole in memory into a newly allocated block of
//    width x height pixels 0x00RRGGBB (row-major, pitch width), which the caller releases
//    with std::free. It is meant for the show's own embedded streams: it trusts the stream
//    to end with a sequence_end_code and reads no length.
//  * DecodePicture(width, height, stream, length) is the form for streams from outside:
//    bytes at and beyond `length` read as 0 and the start-code search stops there, so no
//    input makes it read outside [stream, stream + length), write outside the block, loop
//    forever or overflow. Valid streams decode exactly as with the trusted form.
//  * Both forms clear the block to black first and return it even when the stream is
//    refused or breaks off (a refused stream gives a black picture; a broken one keeps the
//    macroblocks placed before the fault). A stream whose macroblock grid is larger than
//    the block is refused. They return null only when width or height is not positive or
//    the allocation fails.
//  * Accepted form: a sequence header at byte 0 (optionally loading the intra matrix),
//    then only group-of-pictures headers and user data, one I-picture, user data, and
//    slices of intra macroblocks, each with macroblock_address_increment 1. The DC
//    predictors restart at 0, so transform output is centred on 0 and the colour
//    conversion adds 128 back to luminance; the final pixels are the standard's.
//  * Everything is process-wide state (one reader, one decoder): one picture at a time,
//    not re-entrant. The lower-level operations are exposed so tests can drive each layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ket {

// The reader's length when the stream is trusted to carry its own end.
inline constexpr uint32_t kUnboundedStream = 0xFFFFFFFFu;

// The bounded decoder reads at most this many bytes, so that every bit position stays far
// inside the 32-bit signed BitPosition; bytes beyond it read as 0.
inline constexpr size_t kMaxStreamBytes = size_t{1} << 27;

struct BitReader {
  const uint8_t* StreamData = nullptr;  // first byte of the stream, not owned
  // Bits consumed so far: bit p lies in byte p >> 3 at bit 7 - (p & 7).
  int32_t BitPosition = 0;
  // Bytes at or past this index read as 0 and end the start-code search.
  uint32_t StreamLength = kUnboundedStream;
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
};

extern BitReader Reader;
extern PictureDecoder Decoder;

// Bit reader. n is 1..32, and at most 32 - (BitPosition & 7); results are unsigned.
uint32_t PeekBits(int32_t n);
uint32_t ReadBits(int32_t n);
void SkipBits(int32_t n);
uint32_t ReadBit();
// Moves to the next byte-aligned 00 00 01 prefix (staying put on one), or to the end of a
// bounded stream.
void NextStartCode();

// Reads from the sequence header up to the first slice. Returns 1 when the stream has the
// accepted form, with BitPosition on the first start code after the picture header that
// is not user data; 0 otherwise.
int32_t ParseHeaders(const uint8_t* stream);
// Decodes the slices into block (row pitch width pixels), which must hold the whole
// macroblock grid.
void DecodeSlices(uint32_t* block, int32_t width);
// Decodes one block's coefficients, dequantised, in natural order into coefficients[64].
// blockIndex 0..3 luminance, 4 Cb, 5 Cr. Returns 1 at end_of_block, 0 on a coding error.
int32_t DecodeBlock(int32_t* coefficients, int32_t blockIndex, int32_t* dcPredictors,
                    const int32_t* quantMatrix, int32_t quantizerScale);

// Inverse DCT, first pass in place on the 8 entries column[0], column[8], ... column[56];
// second pass from 8 consecutive source entries to 8 consecutive destination entries
// (source and destination may be the same).
void IdctColumn(int32_t* column);
void IdctRow(const int32_t* source, int32_t* destination);

void BuildColourTables();
// Turns the MacroblockBuffer's YCbCr samples into 256 packed pixels in entries 0..255.
void ConvertMacroblock();
// The kernels behind ConvertMacroblock: the plain C++ reference, and an SSE2 twin that
// gives the same pixels bit for bit for any samples (it returns false, doing nothing,
// where the processor lacks SSE2). ConvertMacroblock runs the twin when it can, chosen
// once at start-up.
void ConvertMacroblockPlain();
bool ConvertMacroblockSse2();
// Each channel clamped to 0..255; returns r << 16 | g << 8 | b.
uint32_t PackPixel(int32_t r, int32_t g, int32_t b);

uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream);
uint32_t* DecodePicture(int32_t width, int32_t height, const uint8_t* stream, size_t length);

}  // namespace ket
