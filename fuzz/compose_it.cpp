// Fuzzes the composer's Impulse Tracker writer and reads back what it writes. The input
// (read cyclically, so large patterns are reachable from short inputs) describes a module,
// in range or not: the writer either refuses it with std::invalid_argument or writes a file
// that holds everything it points at (and any shorter copy of which counts as cut short),
// and that libopenmpt reads back with the same orders, pattern sizes, samples and cells.
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compose/it_module.h"
#include "platform/module_file.h"

namespace {

class Source {
 public:
  Source(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return size_ == 0 ? 0 : data_[at_++ % size_]; }
  uint32_t U16() { return Byte() | static_cast<uint32_t>(Byte()) << 8; }
  uint32_t U32() { return U16() | U16() << 16; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Names the broken property before the fuzzer reports the abort.
void Check(bool condition, const char* property) {
  if (condition) return;
  std::fprintf(stderr, "compose_it: %s\n", property);
  std::abort();
}

ket::ItCell MakeCell(Source& in, int samples) {
  ket::ItCell cell;
  const uint8_t what = in.Byte();
  if ((what & 3) == 0) return cell;  // a quarter of the cells stay empty
  // Mostly valid values, sometimes one step outside their range.
  if (what & 4) {
    const int n = in.Byte() % 124;
    cell.note = n < 121 ? n - 1 : (n == 121 ? ket::kNoteCut : n == 122 ? ket::kNoteOff : 120);
  }
  if (what & 8) cell.sample = in.Byte() % (samples + 2);
  if (what & 16) cell.volume = in.Byte() % 67 - 1;
  if (what & 32) {
    constexpr ket::ItEffect kEffects[] = {ket::ItEffect::kSetSpeed, ket::ItEffect::kVolumeSlide,
                                          ket::ItEffect::kVibrato, ket::ItEffect::kSpecial,
                                          ket::ItEffect::kSetTempo};
    cell.effect = kEffects[in.Byte() % 5];
    cell.param = in.Byte();
  }
  return cell;
}

ket::ItModule MakeModule(Source& in) {
  ket::ItModule m;
  m.title = "fuzz";
  m.channelCount = in.Byte() % 66;
  for (int c = 0; c < ket::kItMaxChannels; ++c) {
    m.channelPan[static_cast<size_t>(c)] = in.Byte() % 65;
    m.channelVolume[static_cast<size_t>(c)] = in.Byte() % 65;
  }
  m.initialSpeed = static_cast<uint8_t>(1 + in.Byte() % 31);
  m.initialTempo = static_cast<uint8_t>(32 + in.Byte() % 224);
  const int sampleCount = in.Byte() % 5;
  for (int s = 0; s < sampleCount; ++s) {
    ket::ItSample sample;
    sample.data.resize(in.U16() % 2048);
    for (int16_t& v : sample.data) v = static_cast<int16_t>(in.U16());
    sample.loop = (in.Byte() & 1) != 0;
    sample.loopBegin = in.U16() % 2100;
    sample.loopEnd = in.U16() % 2100;
    sample.c5SpeedHz = 1000 + in.U32() % 100000;
    sample.defaultVolume = in.Byte() % 65;
    sample.globalVolume = in.Byte() % 65;
    m.samples.push_back(sample);
  }
  const int patternCount = 1 + in.Byte() % 6;
  for (int p = 0; p < patternCount; ++p) {
    const int rows = in.Byte() % 202;
    const int channels = in.Byte() % 32 == 0 ? m.channelCount + 1 : m.channelCount;
    m.patterns.emplace_back(rows, channels);
    for (ket::ItCell& cell : m.patterns.back().cells) cell = MakeCell(in, sampleCount);
  }
  const int orderCount = in.Byte() % 40;
  for (int o = 0; o < orderCount; ++o) m.orders.push_back(in.Byte() % (patternCount + 1));
  return m;
}

// libopenmpt's note numbers: 0 for none, 1..120 for C-0..B-9, the special notes as written.
int NoteAsRead(int note) {
  if (note == ket::kNoNote) return 0;
  return note <= 119 ? note + 1 : note;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Source in(data, size);
  const ket::ItModule m = MakeModule(in);
  std::vector<uint8_t> bytes;
  if (const auto error = ket::SerializeIt(m, bytes)) {
    Check(bytes.empty() && error->find('\n') == std::string::npos,
          "refused in one line before a byte was written");
    return 0;
  }

  Check(!ket::ModuleCutShort(bytes), "the whole file holds what it points at");
  const size_t cut = 4 + in.U32() % (bytes.size() - 4);
  Check(ket::ModuleCutShort(std::span<const uint8_t>(bytes.data(), cut)),
        "a shorter copy is cut short");

  openmpt::module module(bytes);
  Check(module.get_num_orders() == static_cast<int>(m.orders.size()), "order count");
  for (size_t o = 0; o < m.orders.size(); ++o) {
    Check(module.get_order_pattern(static_cast<int>(o)) == m.orders[o], "order list");
  }
  // libopenmpt lists one (empty) sample slot for a module without samples.
  const size_t samplesListed = std::max<size_t>(m.samples.size(), 1);
  Check(module.get_num_samples() == static_cast<int>(samplesListed), "sample count");
  Check(module.get_num_patterns() == static_cast<int>(m.patterns.size()), "pattern count");
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    const ket::ItPattern& pattern = m.patterns[p];
    const int index = static_cast<int>(p);
    Check(module.get_pattern_num_rows(index) == pattern.rows, "pattern rows");
    for (int row = 0; row < pattern.rows; ++row) {
      for (int channel = 0; channel < pattern.channels; ++channel) {
        const ket::ItCell& cell = pattern.At(row, channel);
        const auto read = [&](int command) {
          return module.get_pattern_row_channel_command(index, row, channel, command);
        };
        Check(read(openmpt::module::command_note) == NoteAsRead(cell.note), "note");
        Check(read(openmpt::module::command_instrument) == cell.sample, "sample");
        if (cell.volume != ket::kNoVolume) {
          Check(read(openmpt::module::command_volume) == cell.volume, "volume");
        }
      }
    }
  }
  return 0;
}
