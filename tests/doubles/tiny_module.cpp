/*
 * Builds a playable Impulse Tracker file in memory and saves byte vectors to disk. MakeTinyModule
 * first fixes where each block starts, then packs the rows, and only then allocates the image,
 * since its size depends on the packed length. The multi-byte fields go in through Put16 and
 * Put32, at offsets taken from that layout. WriteFile is independent of the format.
 */
#include "doubles/tiny_module.h"

#include <cstdio>
#include <cstring>

namespace ket::testing {

namespace {

constexpr size_t kHeaderBytes = 0xC0;
constexpr size_t kSampleHeaderBytes = 0x50;
constexpr int kSampleLength = 64;  // one period of the square wave
constexpr uint8_t kNoteC5 = 60;

}  // namespace

// Bits above the low 16 are dropped: 0x0214 is stored as 14 02.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

std::vector<uint8_t> MakeTinyModule(int orders, int rows, int speed, int tempo) {
  const size_t orderBytes = static_cast<size_t>(orders) + 1;  // with the closing 255
  // With no instruments, the two offsets directly follow the order list. For 3 orders: offsets
  // 196, sample header 204, sample data 284, pattern 348.
  const size_t offsets = kHeaderBytes + orderBytes;           // sample, then pattern pointer
  const size_t sampleHeader = offsets + 8;
  const size_t sampleData = sampleHeader + kSampleHeaderBytes;
  const size_t pattern = sampleData + kSampleLength;

  std::vector<uint8_t> rowData;
  for (int row = 0; row < rows; ++row) {
    // Each note carries its own mask, so no row relies on an earlier one. 8 rows pack into 2 * 4 +
    // 8 = 16 bytes.
    if (row % 4 == 0) {
      // Channel 1 (stored as channel + 1 | 0x80), mask: note and sample follow.
      rowData.insert(rowData.end(), {0x81, 0x03, kNoteC5, 0x01});
    }
    rowData.push_back(0x00);  // end of row
  }

  // Zero filling supplies every field not set below.
  std::vector<uint8_t> out(pattern + 8 + rowData.size(), 0);
  std::memcpy(&out[0x00], "IMPM", 4);
  std::memcpy(&out[0x04], "ket test module", 15);
  out[0x1E] = 4;
  out[0x1F] = 16;
  Put16(out, 0x20, static_cast<uint32_t>(orderBytes));
  Put16(out, 0x22, 0);  // instruments
  Put16(out, 0x24, 1);  // samples
  Put16(out, 0x26, 1);  // patterns
  Put16(out, 0x28, 0x0214);
  Put16(out, 0x2A, 0x0214);
  Put16(out, 0x2C, 0x0009);  // stereo, linear slides, sample mode
  out[0x30] = 128;           // global volume
  out[0x31] = 48;            // mix volume
  // Speed and tempo have one byte each, so values above 255 would wrap.
  out[0x32] = static_cast<uint8_t>(speed);
  out[0x33] = static_cast<uint8_t>(tempo);
  out[0x34] = 128;  // separation
  for (size_t channel = 0; channel < 64; ++channel) {
    out[0x40 + channel] = 32;  // centre
    out[0x80 + channel] = 64;  // full volume
  }
  for (int order = 0; order < orders; ++order) out[kHeaderBytes + static_cast<size_t>(order)] = 0;
  out[kHeaderBytes + static_cast<size_t>(orders)] = 255;
  Put32(out, offsets, static_cast<uint32_t>(sampleHeader));
  Put32(out, offsets + 4, static_cast<uint32_t>(pattern));

  std::memcpy(&out[sampleHeader], "IMPS", 4);
  out[sampleHeader + 0x11] = 64;           // global volume
  out[sampleHeader + 0x12] = 0x01 | 0x10;  // data present, looped, 8-bit
  out[sampleHeader + 0x13] = 64;           // default volume
  std::memcpy(&out[sampleHeader + 0x14], "square", 6);
  out[sampleHeader + 0x2E] = 0x01;  // signed samples
  Put32(out, sampleHeader + 0x30, kSampleLength);
  Put32(out, sampleHeader + 0x34, 0);
  // The loop end is exclusive, so the whole period repeats.
  Put32(out, sampleHeader + 0x38, kSampleLength);
  // At C-5 this gives 66904 / 64, about 1045 periods a second.
  Put32(out, sampleHeader + 0x3C, 8363 * 8);
  Put32(out, sampleHeader + 0x48, static_cast<uint32_t>(sampleData));
  for (int i = 0; i < kSampleLength; ++i) {
    out[sampleData + static_cast<size_t>(i)] =
        static_cast<uint8_t>(i < kSampleLength / 2 ? 100 : -100);
  }

  // The packed length excludes the 8-byte pattern header.
  Put16(out, pattern, static_cast<uint32_t>(rowData.size()));
  Put16(out, pattern + 2, static_cast<uint32_t>(rows));
  std::memcpy(&out[pattern + 8], rowData.data(), rowData.size());
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector succeeds and leaves an empty file.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first so that it happens even after a short write; it also reports errors from
  // flushing buffered data.
  return std::fclose(file) == 0 && written;
}

}  // namespace ket::testing
