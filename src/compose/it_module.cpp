/*
 * Checks a song module held in memory and writes it out as the bytes of an Impulse Tracker file in
 * sample mode. SerializeIt first has ModuleError look for anything it refuses, then packs the
 * patterns, because the file's offset tables need each packed size. With the sizes known, it fixes
 * every block's position and fills one buffer through ByteWriter at absolute offsets. The caller's
 * vector is replaced only at the very end, so a refused module leaves it untouched.
 */
#include "compose/it_module.h"

#include <algorithm>
#include <cstring>

namespace ket {
namespace {

// The fixed header ends where the 64 channel volumes starting at 0x80 end; the order list follows
// directly.
constexpr size_t kHeaderBytes = 0xC0;
constexpr size_t kSampleHeaderBytes = 0x50;
constexpr size_t kPatternHeaderBytes = 8;
// The pattern header holds the packed length in 16 bits.
constexpr size_t kMaxPackedPatternBytes = 0xFFFF;
constexpr uint8_t kOrderEnd = 255;
// Stereo output and linear slides; bit 2 clear keeps the module in sample mode.
constexpr uint16_t kSongFlags = 0x0009;
constexpr uint16_t kTrackerVersion = 0x0214;
// IMPS flags: data present, 16-bit, looped.
constexpr uint8_t kSampleHasData = 0x01;
constexpr uint8_t kSample16Bit = 0x02;
constexpr uint8_t kSampleLoop = 0x10;
// Goes into the convert byte at 0x2E of the sample header, not into the flags byte at 0x12 with
// the three above.
constexpr uint8_t kSampleSigned = 0x01;
constexpr uint8_t kChannelDisabled = 0x80;

// Stores little-endian values at absolute offsets. Nothing here checks bounds or grows the vector,
// so it must have its final size before the first write.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U8(size_t at, uint32_t v) { out_[at] = static_cast<uint8_t>(v); }
  void U16(size_t at, uint32_t v) {
    U8(at, v & 0xFF);
    U8(at + 1, (v >> 8) & 0xFF);
  }
  void U32(size_t at, uint32_t v) {
    U16(at, v & 0xFFFF);
    U16(at + 2, v >> 16);
  }
  // Writes no padding: the rest of the field is zero only because the buffer starts out zeroed. A
  // 26-byte field keeps at most 25 characters.
  void Text(size_t at, const std::string& text, size_t fieldBytes) {
    // Always leave the field's last byte zero: IT texts are zero-terminated.
    const size_t n = std::min(text.size(), fieldBytes - 1);
    std::memcpy(out_.data() + at, text.data(), n);
  }

 private:
  std::vector<uint8_t>& out_;
};

// Packs row by row: one entry per cell in use, then a zero byte. A full cell takes 7 bytes, so 128
// full rows of 11 channels need 128 * (11 * 7 + 1) = 9984 bytes.
std::vector<uint8_t> PackPattern(const ItPattern& pattern) {
  std::vector<uint8_t> packed;
  for (int row = 0; row < pattern.rows; ++row) {
    for (int channel = 0; channel < pattern.channels; ++channel) {
      const ItCell& cell = pattern.At(row, channel);
      if (cell.Empty()) continue;
      // Every entry carries its own mask, so no "same as last time" state is needed.
      uint8_t mask = 0;
      if (cell.note != kNoNote) mask |= 1;
      if (cell.sample != 0) mask |= 2;
      if (cell.volume != kNoVolume) mask |= 4;
      if (cell.effect != ItEffect::kNone) mask |= 8;
      // Channels count from 1 here because a zero byte ends the row. Bit 7 announces a mask byte:
      // channel 0 gives 0x81, channel 10 gives 0x8B.
      packed.push_back(static_cast<uint8_t>((channel + 1) | 0x80));
      packed.push_back(mask);
      // The values must follow in the order of the mask bits, since a reader has only the mask to
      // tell them apart.
      if (mask & 1) packed.push_back(static_cast<uint8_t>(cell.note));
      if (mask & 2) packed.push_back(static_cast<uint8_t>(cell.sample));
      if (mask & 4) packed.push_back(static_cast<uint8_t>(cell.volume));
      if (mask & 8) {
        packed.push_back(static_cast<uint8_t>(cell.effect));
        packed.push_back(cell.param);
      }
    }
    // Written for empty rows too, otherwise later rows would move up.
    packed.push_back(0);
  }
  return packed;
}

// Why the module cannot be written faithfully, or nothing.
std::optional<std::string> ModuleError(const ItModule& module) {
  if (module.channelCount < 1 || module.channelCount > kItMaxChannels)
    return "channel count out of range";
  if (module.orders.empty() || module.orders.size() > 255)
    return "order list must hold 1 to 255 entries";
  for (uint8_t order : module.orders)
    if (order >= module.patterns.size()) return "order names no pattern";
  for (const ItPattern& pattern : module.patterns) {
    if (pattern.rows < 1 || pattern.rows > 200 || pattern.channels != module.channelCount)
      return "pattern shape out of range";
    for (const ItCell& cell : pattern.cells) {
      // Sample numbers count from 1 and 0 means none, so a number equal to the sample count is
      // still valid.
      if (cell.sample < 0 || cell.sample > static_cast<int>(module.samples.size()))
        return "cell names no sample";
      const bool noteOk = cell.note == kNoNote || (cell.note >= 0 && cell.note <= 119) ||
                          cell.note == kNoteCut || cell.note == kNoteOff;
      if (!noteOk || cell.volume < kNoVolume || cell.volume > 64) return "cell value out of range";
    }
  }
  for (const ItSample& sample : module.samples) {
    // The loop end is exclusive and may equal the data length. An empty sample can never pass as
    // looped.
    if (sample.loop && !(sample.loopBegin < sample.loopEnd && sample.loopEnd <= sample.data.size()))
      return "sample loop outside its data";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SerializeIt(const ItModule& module, std::vector<uint8_t>& bytes) {
  if (auto error = ModuleError(module)) return error;
  // One more than the song's orders, for the end marker.
  const size_t orderCount = module.orders.size() + 1;
  const size_t sampleCount = module.samples.size();
  const size_t patternCount = module.patterns.size();

  std::vector<std::vector<uint8_t>> packed;
  for (const ItPattern& pattern : module.patterns) {
    packed.push_back(PackPattern(pattern));
    if (packed.back().size() > kMaxPackedPatternBytes)
      return "pattern too large for its 16-bit packed length";
  }

  // Layout: header, orders, sample offsets, pattern offsets, sample headers, sample data,
  // patterns.
  const size_t sampleTable = kHeaderBytes + orderCount;
  // Each table entry is a 4-byte file offset. With 13 orders, 13 patterns and 10 samples, the
  // sample table starts at 192 + 14 = 206, the pattern table at 246 and the sample headers at 298.
  const size_t patternTable = sampleTable + 4 * sampleCount;
  size_t cursor = patternTable + 4 * patternCount;
  std::vector<size_t> sampleHeaderAt(sampleCount);
  for (size_t i = 0; i < sampleCount; ++i, cursor += kSampleHeaderBytes) sampleHeaderAt[i] = cursor;
  std::vector<size_t> sampleDataAt(sampleCount);
  for (size_t i = 0; i < sampleCount; ++i) {
    sampleDataAt[i] = cursor;
    cursor += module.samples[i].data.size() * 2;
  }
  std::vector<size_t> patternAt(patternCount);
  for (size_t i = 0; i < patternCount; ++i) {
    patternAt[i] = cursor;
    cursor += kPatternHeaderBytes + packed[i].size();
  }

  // Zero-filled, so every field not written below reads as zero.
  std::vector<uint8_t> out(cursor, 0);
  ByteWriter w(out);
  std::memcpy(out.data(), "IMPM", 4);
  w.Text(0x04, module.title, 26);
  w.U8(0x1E, module.rowsPerBeat);
  w.U8(0x1F, module.rowsPerMeasure);
  w.U16(0x20, static_cast<uint32_t>(orderCount));
  w.U16(0x22, 0);  // no instruments
  w.U16(0x24, static_cast<uint32_t>(sampleCount));
  w.U16(0x26, static_cast<uint32_t>(patternCount));
  w.U16(0x28, kTrackerVersion);
  w.U16(0x2A, kTrackerVersion);
  w.U16(0x2C, kSongFlags);
  w.U16(0x2E, 0);
  w.U8(0x30, module.globalVolume);
  w.U8(0x31, module.mixVolume);
  w.U8(0x32, module.initialSpeed);
  w.U8(0x33, module.initialTempo);
  w.U8(0x34, 128);  // full stereo separation
  w.U8(0x35, 0);
  // Every channel slot is written; those beyond the module's count are marked disabled.
  for (int c = 0; c < kItMaxChannels; ++c) {
    const bool used = c < module.channelCount;
    w.U8(0x40 + static_cast<size_t>(c), used ? module.channelPan[c] : (32 | kChannelDisabled));
    w.U8(0x80 + static_cast<size_t>(c), used ? module.channelVolume[c] : 64);
  }
  for (size_t i = 0; i < module.orders.size(); ++i) w.U8(kHeaderBytes + i, module.orders[i]);
  w.U8(kHeaderBytes + module.orders.size(), kOrderEnd);
  for (size_t i = 0; i < sampleCount; ++i)
    w.U32(sampleTable + 4 * i, static_cast<uint32_t>(sampleHeaderAt[i]));
  for (size_t i = 0; i < patternCount; ++i)
    w.U32(patternTable + 4 * i, static_cast<uint32_t>(patternAt[i]));

  for (size_t i = 0; i < sampleCount; ++i) {
    const ItSample& s = module.samples[i];
    const size_t at = sampleHeaderAt[i];
    std::memcpy(out.data() + at, "IMPS", 4);
    w.U8(at + 0x11, s.globalVolume);
    uint8_t flags = kSample16Bit;
    if (!s.data.empty()) flags |= kSampleHasData;
    if (s.loop) flags |= kSampleLoop;
    w.U8(at + 0x12, flags);
    w.U8(at + 0x13, s.defaultVolume);
    w.Text(at + 0x14, s.name, 26);
    w.U8(at + 0x2E, kSampleSigned);
    w.U8(at + 0x2F, 32);  // default pan present but not enabled (bit 7 clear)
    // Length and loop points count samples, not bytes, although each sample takes two bytes in the
    // file.
    w.U32(at + 0x30, static_cast<uint32_t>(s.data.size()));
    w.U32(at + 0x34, s.loop ? s.loopBegin : 0);
    w.U32(at + 0x38, s.loop ? s.loopEnd : 0);
    w.U32(at + 0x3C, s.c5SpeedHz);
    w.U32(at + 0x48, static_cast<uint32_t>(sampleDataAt[i]));
    for (size_t k = 0; k < s.data.size(); ++k)
      w.U16(sampleDataAt[i] + 2 * k, static_cast<uint16_t>(s.data[k]));
  }

  for (size_t i = 0; i < patternCount; ++i) {
    const size_t at = patternAt[i];
    // The stored length leaves out the 8-byte pattern header.
    w.U16(at, static_cast<uint32_t>(packed[i].size()));
    w.U16(at + 2, static_cast<uint32_t>(module.patterns[i].rows));
    std::copy(packed[i].begin(), packed[i].end(),
              out.begin() + static_cast<std::ptrdiff_t>(at + kPatternHeaderBytes));
  }
  bytes = std::move(out);
  return std::nullopt;
}

}  // namespace ket
