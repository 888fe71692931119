// picture/encoder.h — our own MPEG-1 intra-picture encoder, and the stream writers it is
// built from (tests use them directly to make every kind of decoder fixture).
//
// Contract:
//  * EncodePicture codes width x height pixels 0x00RRGGBB (row-major, pitch width) as one
//    MPEG-1 I-picture: full-range YCbCr (Y = 0.299 R + 0.587 G + 0.114 B, chroma centred
//    on 128) with 4:2:0 chroma taken as the mean of each 2x2 square, the default intra
//    matrix, one quantizer_scale for the whole picture, every macroblock intra with
//    macroblock_address_increment 1, and either one slice for the whole picture or one
//    slice per macroblock row. The stream is sequence header, group-of-pictures header,
//    picture header, slices, sequence_end_code. At 320x240 its first 28 bytes are
//    00 00 01 B3 14 00 F0 13 FF FF E0 A4 00 00 01 B8 00 08 00 40 00 00 01 00 00 0F FF F8.
//  * Sides must be positive multiples of 16 up to 4080 (the headers' 12-bit sizes), and
//    with one slice per row at most 175 rows of macroblocks; quantizer_scale is 1..31.
//    Anything else gives an empty stream.
//  * The Put* writers append syntax elements to a BitWriter exactly as named; they check
//    nothing beyond what they need to pick a code, so tests can write streams that are
//    deliberately wrong.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ket {

class BitWriter {
 public:
  // Appends the low `count` bits of `bits`, most significant first (count 0..32).
  void Put(uint32_t bits, int32_t count);
  // Appends zero bits up to the next byte boundary.
  void AlignToByte();
  // Aligns, then appends 00 00 01 and the code's low byte.
  void PutStartCode(uint32_t code);
  // Appends whole bytes (after aligning).
  void PutBytes(std::span<const uint8_t> bytes);
  int64_t BitCount() const { return static_cast<int64_t>(bytes_.size()) * 8 + pending_bits_; }
  // The stream so far, with any partial byte padded with zero bits.
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t pending_ = 0;  // the low pending_bits_ bits are not yet a whole byte
  int32_t pending_bits_ = 0;
};

// Sequence header. The matrices are 64 weights in zigzag scan order; null leaves the
// default in place (load flag 0).
void PutSequenceHeader(BitWriter& writer, int32_t width, int32_t height,
                       const std::array<uint8_t, 64>* intraQuantMatrix = nullptr,
                       const std::array<uint8_t, 64>* nonIntraQuantMatrix = nullptr);
void PutGroupOfPicturesHeader(BitWriter& writer);
// pictureCodingType 1 is an I-picture, 2 P, 3 B, 4 D.
void PutPictureHeader(BitWriter& writer, uint32_t pictureCodingType = 1);
void PutUserData(BitWriter& writer, std::span<const uint8_t> data);
// slice_vertical_position 1..175, quantizer_scale 0..31.
void PutSliceHeader(BitWriter& writer, int32_t verticalPosition, int32_t quantizerScale);
// macroblock_address_increment 1 and an intra macroblock_type; a newQuantizerScale of 1..31
// writes the intra-with-quantiser type "01" and the 5-bit scale, anything else type "1".
void PutMacroblockHeader(BitWriter& writer, int32_t newQuantizerScale = 0);
// dct_dc_size and the differential for component 0 (Y) or 1, 2 (chroma); |difference|
// up to 2047.
void PutDcDifferential(BitWriter& writer, int32_t component, int32_t difference);
// One AC coefficient after `run` zeros: its dct_coeff_next code and sign bit when there is
// one, an escape otherwise. level is -255..255 and not 0; run 0..63.
void PutRunLevel(BitWriter& writer, int32_t run, int32_t level);
// Always the escape form: 6-bit run, then level as one signed byte (-127..127) or as
// 0x00 / 0x80 followed by a byte (128..255 / -255..-128).
void PutEscape(BitWriter& writer, int32_t run, int32_t level);
void PutEndOfBlock(BitWriter& writer);
void PutSequenceEnd(BitWriter& writer);

struct EncoderOptions {
  int32_t QuantizerScale = 4;
  bool SlicePerRow = false;
};

std::vector<uint8_t> EncodePicture(const uint32_t* pixels, int32_t width, int32_t height,
                                   const EncoderOptions& options = {});

}  // namespace ket
