// compose/it_module.h — an Impulse Tracker module in memory and its file form.
//
// Contract:
//  * ItModule holds a sample-mode module (no instruments: the instrument column of a
//    pattern cell is a 1-based sample number), 16-bit signed mono samples, and patterns
//    of any row count up to 200 over `channelCount` channels.
//  * SerializeIt(module, bytes) lays the module out in `bytes` as an IT 2.14 file,
//    little-endian: the 0xC0-byte header, the order list (ending with 255), the offset
//    tables, the sample headers, the sample data and the packed patterns, and returns
//    nothing. Equal modules give equal bytes. A module it cannot write faithfully
//    (out-of-range values, or a pattern whose packed form exceeds the format's 16-bit
//    length of 65,535 bytes) is refused: the result is one line saying why, and `bytes`
//    is left as it was.
//  * A cell with note kNoNote, sample 0, volume kNoVolume and effect 0 is empty and is
//    not written. kNoteCut and kNoteOff are the two special notes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ket {

inline constexpr int kNoNote = -1;
inline constexpr int kNoteCut = 254;
inline constexpr int kNoteOff = 255;
inline constexpr int kNoVolume = -1;
inline constexpr int kItMaxChannels = 64;

// Effect letters as IT numbers them: A is 1.
enum class ItEffect : uint8_t {
  kNone = 0,
  kSetSpeed = 1,     // A
  kVolumeSlide = 4,  // D
  kVibrato = 8,      // H
  kSpecial = 19,     // S (SCx: note cut after x ticks)
  kSetTempo = 20,    // T
};

struct ItCell {
  int note = kNoNote;      // 0..119 (60 is C-5), kNoteCut, kNoteOff
  int sample = 0;          // 1-based, 0 = none
  int volume = kNoVolume;  // 0..64
  ItEffect effect = ItEffect::kNone;
  uint8_t param = 0;

  bool Empty() const {
    return note == kNoNote && sample == 0 && volume == kNoVolume && effect == ItEffect::kNone;
  }
};

struct ItSample {
  std::string name;  // up to 25 characters are kept
  std::vector<int16_t> data;
  uint32_t c5SpeedHz = 44100;  // playback rate of the note C-5
  bool loop = false;
  uint32_t loopBegin = 0;  // in samples; loopEnd is one past the last looped sample
  uint32_t loopEnd = 0;
  uint8_t defaultVolume = 64;  // 0..64
  uint8_t globalVolume = 64;   // 0..64
};

struct ItPattern {
  int rows = 0;
  int channels = 0;
  std::vector<ItCell> cells;  // rows * channels, row after row

  ItPattern(int rowCount, int channelCount)
      : rows(rowCount),
        channels(channelCount),
        cells(static_cast<size_t>(rowCount * channelCount)) {}
  ItCell& At(int row, int channel) { return cells[static_cast<size_t>(row * channels + channel)]; }
  const ItCell& At(int row, int channel) const {
    return cells[static_cast<size_t>(row * channels + channel)];
  }
};

struct ItModule {
  std::string title;  // up to 25 characters are kept
  int channelCount = 0;
  std::array<uint8_t, kItMaxChannels> channelPan{};     // 0 (left) .. 64 (right)
  std::array<uint8_t, kItMaxChannels> channelVolume{};  // 0..64
  uint8_t globalVolume = 128;                           // 0..128
  uint8_t mixVolume = 48;                               // 0..128
  uint8_t initialSpeed = 6;                             // ticks per row
  uint8_t initialTempo = 125;  // the row clock: one tick lasts 2.5 / tempo seconds
  uint8_t rowsPerBeat = 4;     // the editor's row highlights; no effect on playback
  uint8_t rowsPerMeasure = 16;
  std::vector<uint8_t> orders;  // pattern numbers; the 255 end marker is added on writing
  std::vector<ItSample> samples;
  std::vector<ItPattern> patterns;
};

std::optional<std::string> SerializeIt(const ItModule& module, std::vector<uint8_t>& bytes);

}  // namespace ket
