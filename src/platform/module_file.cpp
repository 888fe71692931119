#include "platform/module_file.h"

#include <algorithm>
#include <cstring>

namespace ket {

namespace {

// Impulse Tracker's file layout (little-endian): a fixed header, then the order list and
// the offset tables of instruments, sample headers and patterns.
constexpr uint64_t kHeaderBytes = 0xC0;
constexpr size_t kOrderCountAt = 0x20;
constexpr size_t kInstrumentCountAt = 0x22;
constexpr size_t kSampleCountAt = 0x24;
constexpr size_t kPatternCountAt = 0x26;
constexpr size_t kCompatibleVersionAt = 0x2A;
constexpr size_t kSpecialAt = 0x2E;
constexpr size_t kMessageLengthAt = 0x36;
constexpr size_t kMessageOffsetAt = 0x38;
constexpr uint16_t kSpecialHasMessage = 1;

// Instruments of format 2.00 and later take 554 bytes; older ones are only checked for
// their fixed leading part.
constexpr uint16_t kNewInstrumentVersion = 0x200;
constexpr uint64_t kInstrumentBytes = 554;
constexpr uint64_t kOldInstrumentLeadBytes = 0x20;

constexpr uint64_t kSampleHeaderBytes = 0x50;
constexpr size_t kSampleFlagsAt = 0x12;
constexpr size_t kSampleLengthAt = 0x30;
constexpr size_t kSamplePointerAt = 0x48;
constexpr uint8_t kSampleHasData = 1;
constexpr uint8_t kSample16Bit = 2;
constexpr uint8_t kSampleStereo = 4;
constexpr uint8_t kSampleCompressed = 8;
// A compressed sample is a run of blocks, each a 16-bit byte count and that many bytes,
// each holding up to this many samples of one channel.
constexpr uint64_t kCompressedBlockSamples8 = 0x8000;
constexpr uint64_t kCompressedBlockSamples16 = 0x4000;

constexpr uint64_t kPatternHeaderBytes = 8;

class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint64_t Size() const { return bytes_.size(); }
  // Whether [at, at + length) lies inside.
  bool Holds(uint64_t at, uint64_t length) const { return at <= Size() && length <= Size() - at; }
  // Values past the end read as 0; callers check Holds first where it matters.
  uint8_t U8(uint64_t at) const { return at < Size() ? bytes_[static_cast<size_t>(at)] : 0; }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
  uint32_t U32(uint64_t at) const {
    return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// budget: compressed blocks still to be walked for the whole file; see ModuleCutShort.
bool SampleFits(const Bytes& file, uint64_t header, uint64_t& budget) {
  if (!file.Holds(header, kSampleHeaderBytes)) return false;
  const uint8_t flags = file.U8(header + kSampleFlagsAt);
  const uint64_t length = file.U32(header + kSampleLengthAt);
  if ((flags & kSampleHasData) == 0 || length == 0) return true;
  uint64_t at = file.U32(header + kSamplePointerAt);
  const uint64_t channels = (flags & kSampleStereo) != 0 ? 2 : 1;
  const uint64_t width = (flags & kSample16Bit) != 0 ? 2 : 1;
  if ((flags & kSampleCompressed) == 0) return file.Holds(at, length * width * channels);
  const uint64_t block = width == 2 ? kCompressedBlockSamples16 : kCompressedBlockSamples8;
  for (uint64_t channel = 0; channel < channels; ++channel) {
    for (uint64_t left = length; left > 0; left -= std::min(left, block)) {
      if (budget == 0 || !file.Holds(at, 2)) return false;
      --budget;
      at += 2 + uint64_t{file.U16(at)};
      if (at > file.Size()) return false;
    }
  }
  return true;
}

}  // namespace

bool ModuleCutShort(std::span<const uint8_t> bytes) {
  const Bytes file(bytes);
  if (file.Size() < 4 || std::memcmp(bytes.data(), "IMPM", 4) != 0) return false;
  if (!file.Holds(0, kHeaderBytes)) return true;

  const uint64_t orders = file.U16(kOrderCountAt);
  const uint64_t instruments = file.U16(kInstrumentCountAt);
  const uint64_t samples = file.U16(kSampleCountAt);
  const uint64_t patterns = file.U16(kPatternCountAt);
  const uint64_t instrumentTable = kHeaderBytes + orders;
  const uint64_t sampleTable = instrumentTable + 4 * instruments;
  const uint64_t patternTable = sampleTable + 4 * samples;
  if (!file.Holds(0, patternTable + 4 * patterns)) return true;

  if ((file.U16(kSpecialAt) & kSpecialHasMessage) != 0 &&
      !file.Holds(file.U32(kMessageOffsetAt), file.U16(kMessageLengthAt))) {
    return true;
  }
  const uint64_t instrumentBytes = file.U16(kCompatibleVersionAt) >= kNewInstrumentVersion
                                       ? kInstrumentBytes
                                       : kOldInstrumentLeadBytes;
  for (uint64_t i = 0; i < instruments; ++i) {
    const uint64_t at = file.U32(instrumentTable + 4 * i);
    if (at != 0 && !file.Holds(at, instrumentBytes)) return true;
  }
  // Every block takes at least its two length bytes, so a real file has fewer blocks than
  // half its size; sample headers that all point at one long run cannot make it walk more.
  uint64_t budget = file.Size() / 2;
  for (uint64_t i = 0; i < samples; ++i) {
    const uint64_t at = file.U32(sampleTable + 4 * i);
    if (at != 0 && !SampleFits(file, at, budget)) return true;
  }
  // A pattern offset of 0 is an empty pattern of 64 rows with nothing stored.
  for (uint64_t i = 0; i < patterns; ++i) {
    const uint64_t at = file.U32(patternTable + 4 * i);
    if (at == 0) continue;
    if (!file.Holds(at, kPatternHeaderBytes) ||
        !file.Holds(at + kPatternHeaderBytes, file.U16(at))) {
      return true;
    }
  }
  return false;
}

}  // namespace ket
