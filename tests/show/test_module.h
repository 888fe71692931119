// A short Impulse Tracker module for tests of the whole show: 13 orders (0 to 12) that all
// play one pattern of a few rows, with a plucked square note on channel 0 at the start of
// every order, so the show walks through every order in a few seconds and ends by itself.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ket::testing {

struct ShortModuleShape {
  int Orders = 13;
  int RowsPerOrder = 4;
  int Speed = 3;    // ticks per row
  int Tempo = 125;  // 2.5 / tempo seconds per tick: 60 ms per row at these values
};

inline std::vector<uint8_t> MakeShortModule(const ShortModuleShape& shape = {}) {
  std::vector<uint8_t> f(0xC0, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  const uint32_t orderCount = static_cast<uint32_t>(shape.Orders) + 1;  // ends with 255
  f[0] = 'I', f[1] = 'M', f[2] = 'P', f[3] = 'M';
  const std::string title = "ket test module";
  for (size_t i = 0; i < title.size(); ++i) f[4 + i] = static_cast<uint8_t>(title[i]);
  put16(0x1E, 0x1004);
  put16(0x20, orderCount);
  put16(0x22, 0);  // no instruments: the note column names a sample
  put16(0x24, 1);
  put16(0x26, 1);
  put16(0x28, 0x0214);
  put16(0x2A, 0x0214);
  put16(0x2C, 0x0009);  // stereo, linear slides, sample mode
  f[0x30] = 128;
  f[0x31] = 48;
  f[0x32] = static_cast<uint8_t>(shape.Speed);
  f[0x33] = static_cast<uint8_t>(shape.Tempo);
  f[0x34] = 128;
  for (int ch = 0; ch < 64; ++ch) {
    f[0x40 + static_cast<size_t>(ch)] = ch == 0 ? 32 : 32 | 0x80;
    f[0x80 + static_cast<size_t>(ch)] = 64;
  }
  for (int o = 0; o < shape.Orders; ++o) f.push_back(0);
  f.push_back(255);
  const size_t sampleOffsetAt = f.size();
  f.resize(f.size() + 8, 0);  // one sample offset, one pattern offset

  // The sample: 8-bit signed square wave, decaying, 4,000 frames at 22,050 Hz.
  const size_t sampleHeader = f.size();
  put32(sampleOffsetAt, static_cast<uint32_t>(sampleHeader));
  f.resize(f.size() + 0x50, 0);
  f[sampleHeader] = 'I', f[sampleHeader + 1] = 'M', f[sampleHeader + 2] = 'P',
  f[sampleHeader + 3] = 'S';
  f[sampleHeader + 0x11] = 64;  // global volume
  f[sampleHeader + 0x12] = 1;   // data present, 8-bit, no loop
  f[sampleHeader + 0x13] = 64;  // default volume
  f[sampleHeader + 0x2E] = 1;   // signed data
  constexpr uint32_t kLength = 4000;
  put32(sampleHeader + 0x30, kLength);
  put32(sampleHeader + 0x3C, 22050);
  const size_t data = f.size();
  put32(sampleHeader + 0x48, static_cast<uint32_t>(data));
  for (uint32_t i = 0; i < kLength; ++i) {
    const int level = 100 * static_cast<int>(kLength - i) / static_cast<int>(kLength);
    f.push_back(static_cast<uint8_t>(static_cast<int8_t>((i / 25) % 2 ? level : -level)));
  }

  // The pattern: row 0 plays C-5 with sample 1 on channel 0; the other rows are empty.
  put32(sampleOffsetAt + 4, static_cast<uint32_t>(f.size()));
  std::vector<uint8_t> rows = {0x81, 0x03, 60, 1, 0};
  for (int r = 1; r < shape.RowsPerOrder; ++r) rows.push_back(0);
  const size_t pattern = f.size();
  f.resize(f.size() + 8, 0);
  put16(pattern, static_cast<uint32_t>(rows.size()));
  put16(pattern + 2, static_cast<uint32_t>(shape.RowsPerOrder));
  f.insert(f.end(), rows.begin(), rows.end());
  return f;
}

inline void WriteShortModule(const std::string& path, const ShortModuleShape& shape = {}) {
  const std::vector<uint8_t> bytes = MakeShortModule(shape);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ket::testing
