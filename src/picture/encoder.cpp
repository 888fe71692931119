// Our MPEG-1 intra encoder and its stream writers. See encoder.h for the contract.
#include "picture/encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "picture/tables.h"

namespace ket {

namespace {

// Sequence header fields that never change: square pixels (pel_aspect_ratio 1), 25
// pictures per second (picture_rate 3), the variable-rate bit_rate code and a
// vbv_buffer_size of 20 (units of 16 kbit).
constexpr uint32_t kPelAspectRatio = 1;
constexpr uint32_t kPictureRate = 3;
constexpr uint32_t kVariableBitRate = 0x3FFFF;
constexpr uint32_t kVbvBufferSize = 20;

constexpr int32_t kMaxSide = 4080;      // the largest multiple of 16 a 12-bit size holds
constexpr int32_t kMaxSliceRows = 175;  // slice_vertical_position 1..175
constexpr int32_t kMaxCodedRun = 31;    // longest run with a code of its own
constexpr int32_t kMaxCodedLevel = 40;  // largest level with a code of its own

// Index into DctCoeffNextCodes for run r and level l at r * (kMaxCodedLevel + 1) + l, or
// -1 when the pair has no code and must be escaped.
constexpr std::array<int16_t, (kMaxCodedRun + 1) * (kMaxCodedLevel + 1)> BuildRunLevelIndex() {
  std::array<int16_t, (kMaxCodedRun + 1) * (kMaxCodedLevel + 1)> index{};
  index.fill(-1);
  for (size_t k = 0; k < DctCoeffNextCodes.size(); ++k) {
    const RunLevelCode& code = DctCoeffNextCodes[k];
    index[static_cast<size_t>(code.Run * (kMaxCodedLevel + 1) + code.Level)] =
        static_cast<int16_t>(k);
  }
  return index;
}

constexpr auto RunLevelIndex = BuildRunLevelIndex();

void PutCode(BitWriter& writer, const char* code) {
  writer.Put(CodeBits(code), CodeLength(code));
}

// Basis of the 8-point DCT: Basis[u][x] = C(u) / 2 * cos((2x + 1) u pi / 16), with
// C(0) = 1 / sqrt(2) and C(u) = 1 otherwise, so that F(v, u) = sum Basis[v][y] Basis[u][x]
// f(y, x) is the transform whose inverse the decoder computes.
struct DctBasis {
  double Value[8][8];
  DctBasis() {
    for (int u = 0; u < 8; ++u) {
      const double scale = u == 0 ? std::sqrt(0.5) / 2.0 : 0.5;
      for (int x = 0; x < 8; ++x) {
        Value[u][x] = scale * std::cos((2 * x + 1) * u * std::numbers::pi / 16.0);
      }
    }
  }
};

// Forward DCT of 64 samples (row-major) into coefficients in natural order.
void ForwardDct(const double* samples, double* coefficients) {
  static const DctBasis basis;
  double rows[64];
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int x = 0; x < 8; ++x) sum += basis.Value[u][x] * samples[8 * y + x];
      rows[8 * y + u] = sum;
    }
  }
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int y = 0; y < 8; ++y) sum += basis.Value[v][y] * rows[8 * y + u];
      coefficients[8 * v + u] = sum;
    }
  }
}

// Codes one block of centred samples. dcPredictor is in units of the DC differential,
// the decoder's DC coefficient being 8 times it.
void EncodeBlock(BitWriter& writer, int32_t component, const double* samples, int32_t& dcPredictor,
                 int32_t quantizerScale) {
  double coefficients[64];
  ForwardDct(samples, coefficients);

  // The DC keeps to the 8-bit range of a standard stream (DC 0..2040 after the decoder
  // adds back its 1024): -128..127 centred.
  const auto dc = std::clamp(static_cast<int32_t>(std::lround(coefficients[0] / 8.0)), -128, 127);
  PutDcDifferential(writer, component, dc - dcPredictor);
  dcPredictor = dc;

  int32_t run = 0;
  for (size_t scan = 1; scan < 64; ++scan) {
    // The decoder rebuilds |level| * weight * quantizer_scale / 8.
    const double step = DefaultIntraQuantMatrix[scan] * quantizerScale / 8.0;
    const auto level = std::clamp(
        static_cast<int32_t>(std::lround(coefficients[ZigzagOrder[scan]] / step)), -255, 255);
    if (level == 0) {
      ++run;
      continue;
    }
    PutRunLevel(writer, run, level);
    run = 0;
  }
  PutEndOfBlock(writer);
}

struct Ycbcr {
  double Y, Cb, Cr;  // all centred on 0
};

Ycbcr ToYcbcr(uint32_t pixel) {
  const double r = (pixel >> 16) & 255u, g = (pixel >> 8) & 255u, b = pixel & 255u;
  return {0.299 * r + 0.587 * g + 0.114 * b - 128.0, -0.168736 * r - 0.331264 * g + 0.5 * b,
          0.5 * r - 0.418688 * g - 0.081312 * b};
}

}  // namespace

void BitWriter::Put(uint32_t bits, int32_t count) {
  for (int32_t bit = count - 1; bit >= 0; --bit) {
    pending_ = pending_ << 1 | ((bits >> bit) & 1u);
    if (++pending_bits_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(pending_));
      pending_ = 0;
      pending_bits_ = 0;
    }
  }
}

void BitWriter::AlignToByte() {
  if (pending_bits_ != 0) Put(0, 8 - pending_bits_);
}

void BitWriter::PutStartCode(uint32_t code) {
  AlignToByte();
  Put(0x000001u, 24);
  Put(code & 0xFFu, 8);
}

void BitWriter::PutBytes(std::span<const uint8_t> bytes) {
  AlignToByte();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> BitWriter::Bytes() const {
  std::vector<uint8_t> bytes = bytes_;
  if (pending_bits_ != 0) bytes.push_back(static_cast<uint8_t>(pending_ << (8 - pending_bits_)));
  return bytes;
}

void PutSequenceHeader(BitWriter& writer, int32_t width, int32_t height,
                       const std::array<uint8_t, 64>* intraQuantMatrix,
                       const std::array<uint8_t, 64>* nonIntraQuantMatrix) {
  writer.PutStartCode(kSequenceHeaderCode);
  writer.Put(static_cast<uint32_t>(width), 12);
  writer.Put(static_cast<uint32_t>(height), 12);
  writer.Put(kPelAspectRatio, 4);
  writer.Put(kPictureRate, 4);
  writer.Put(kVariableBitRate, 18);
  writer.Put(1, 1);  // marker_bit
  writer.Put(kVbvBufferSize, 10);
  // The constrained parameter flag claims at most 768x576 and 396 macroblocks.
  const bool constrained =
      width <= 768 && height <= 576 && ((width + 15) / 16) * ((height + 15) / 16) <= 396;
  writer.Put(constrained ? 1u : 0u, 1);
  for (const std::array<uint8_t, 64>* matrix : {intraQuantMatrix, nonIntraQuantMatrix}) {
    writer.Put(matrix != nullptr ? 1u : 0u, 1);
    if (matrix != nullptr) {
      for (const uint8_t weight : *matrix) writer.Put(weight, 8);
    }
  }
}

void PutGroupOfPicturesHeader(BitWriter& writer) {
  writer.PutStartCode(kGroupStartCode);
  // time_code: drop_frame_flag, hours (5), minutes (6), marker_bit, seconds (6),
  // pictures (6), all zero but the marker.
  writer.Put(0, 12);
  writer.Put(1, 1);
  writer.Put(0, 12);
  writer.Put(1, 1);  // closed_gop
  writer.Put(0, 1);  // broken_link
}

void PutPictureHeader(BitWriter& writer, uint32_t pictureCodingType) {
  writer.PutStartCode(kPictureStartCode);
  writer.Put(0, 10);  // temporal_reference
  writer.Put(pictureCodingType, 3);
  writer.Put(0xFFFF, 16);  // vbv_delay: variable rate
  // P- and B-pictures carry full_pel_*_vector and a *_f_code of 1 per direction.
  if (pictureCodingType == 2 || pictureCodingType == 3) writer.Put(1, 4);
  if (pictureCodingType == 3) writer.Put(1, 4);
  writer.Put(0, 1);  // extra_bit_picture
}

void PutUserData(BitWriter& writer, std::span<const uint8_t> data) {
  writer.PutStartCode(kUserDataStartCode);
  writer.PutBytes(data);
}

void PutSliceHeader(BitWriter& writer, int32_t verticalPosition, int32_t quantizerScale) {
  writer.PutStartCode(kFirstSliceStartCode + static_cast<uint32_t>(verticalPosition - 1));
  writer.Put(static_cast<uint32_t>(quantizerScale), 5);
  writer.Put(0, 1);  // extra_bit_slice
}

void PutMacroblockHeader(BitWriter& writer, int32_t newQuantizerScale) {
  writer.Put(1, 1);  // macroblock_address_increment 1
  if (newQuantizerScale >= 1 && newQuantizerScale <= 31) {
    writer.Put(0b01, 2);
    writer.Put(static_cast<uint32_t>(newQuantizerScale), 5);
  } else {
    writer.Put(1, 1);
  }
}

void PutDcDifferential(BitWriter& writer, int32_t component, int32_t difference) {
  int32_t size = 0;
  while (size < 11 && (std::abs(difference) >> size) != 0) ++size;
  const auto& codes = component == 0 ? DcSizeLuminanceCodes : DcSizeChrominanceCodes;
  for (const DcSizeCode& code : codes) {
    if (code.Size == size) PutCode(writer, code.Code);
  }
  if (size == 0) return;
  // A negative differential is sent as difference + 2^size - 1, whose top bit is 0.
  const int32_t bits = difference > 0 ? difference : difference + (1 << size) - 1;
  writer.Put(static_cast<uint32_t>(bits), size);
}

void PutRunLevel(BitWriter& writer, int32_t run, int32_t level) {
  const int32_t magnitude = std::abs(level);
  if (run >= 0 && run <= kMaxCodedRun && magnitude >= 1 && magnitude <= kMaxCodedLevel) {
    const int16_t index =
        RunLevelIndex[static_cast<size_t>(run * (kMaxCodedLevel + 1) + magnitude)];
    if (index >= 0) {
      PutCode(writer, DctCoeffNextCodes[static_cast<size_t>(index)].Code);
      writer.Put(level < 0 ? 1u : 0u, 1);
      return;
    }
  }
  PutEscape(writer, run, level);
}

void PutEscape(BitWriter& writer, int32_t run, int32_t level) {
  PutCode(writer, kEscapeCode);
  writer.Put(static_cast<uint32_t>(run), 6);
  if (level >= 128 || level == 0) {
    writer.Put(0x00, 8);  // 0x00 announces a level 0..255 in the next byte
    writer.Put(static_cast<uint32_t>(level), 8);
  } else if (level <= -128) {
    writer.Put(0x80, 8);  // 0x80 announces a level -256..-1 as the next byte - 256
    writer.Put(static_cast<uint32_t>(level + 256), 8);
  } else {
    writer.Put(static_cast<uint32_t>(level) & 0xFFu, 8);
  }
}

void PutEndOfBlock(BitWriter& writer) {
  PutCode(writer, kEndOfBlockCode);
}

void PutSequenceEnd(BitWriter& writer) {
  writer.PutStartCode(kSequenceEndCode);
}

std::vector<uint8_t> EncodePicture(const uint32_t* pixels, int32_t width, int32_t height,
                                   const EncoderOptions& options) {
  const auto validSide = [](int32_t side) {
    return side > 0 && side <= kMaxSide && side % 16 == 0;
  };
  if (pixels == nullptr || !validSide(width) || !validSide(height) || options.QuantizerScale < 1 ||
      options.QuantizerScale > 31 || (options.SlicePerRow && height / 16 > kMaxSliceRows)) {
    return {};
  }
  const int32_t mbWidth = width / 16;
  const int32_t mbHeight = height / 16;

  BitWriter writer;
  PutSequenceHeader(writer, width, height);
  PutGroupOfPicturesHeader(writer);
  PutPictureHeader(writer, 1);

  std::array<int32_t, 3> dcPredictors{};
  for (int32_t mbY = 0; mbY < mbHeight; ++mbY) {
    if (mbY == 0 || options.SlicePerRow) {
      PutSliceHeader(writer, options.SlicePerRow ? mbY + 1 : 1, options.QuantizerScale);
      dcPredictors = {0, 0, 0};
    }
    for (int32_t mbX = 0; mbX < mbWidth; ++mbX) {
      std::array<double, 256> luminance;
      std::array<double, 64> cb{}, cr{};
      for (int32_t row = 0; row < 16; ++row) {
        const uint32_t* line = pixels +
                               static_cast<size_t>(mbY * 16 + row) * static_cast<size_t>(width) +
                               static_cast<size_t>(mbX * 16);
        for (int32_t column = 0; column < 16; ++column) {
          const Ycbcr sample = ToYcbcr(line[column]);
          luminance[static_cast<size_t>(16 * row + column)] = sample.Y;
          // Each chroma sample is the mean of the 2x2 square it covers.
          const auto chroma = static_cast<size_t>(8 * (row >> 1) + (column >> 1));
          cb[chroma] += sample.Cb / 4.0;
          cr[chroma] += sample.Cr / 4.0;
        }
      }
      PutMacroblockHeader(writer);
      for (int32_t block = 0; block < 4; ++block) {
        double samples[64];
        for (int32_t row = 0; row < 8; ++row) {
          for (int32_t column = 0; column < 8; ++column) {
            samples[8 * row + column] = luminance[static_cast<size_t>(
                16 * (8 * (block >> 1) + row) + 8 * (block & 1) + column)];
          }
        }
        EncodeBlock(writer, 0, samples, dcPredictors[0], options.QuantizerScale);
      }
      EncodeBlock(writer, 1, cb.data(), dcPredictors[1], options.QuantizerScale);
      EncodeBlock(writer, 2, cr.data(), dcPredictors[2], options.QuantizerScale);
    }
  }
  PutSequenceEnd(writer);
  return writer.Bytes();
}

}  // namespace ket
