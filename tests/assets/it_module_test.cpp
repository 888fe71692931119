// The IT writer, read back by libopenmpt: header values, the order list, a looped 16-bit
// sample and every kind of pattern cell come back as written; malformed modules are
// refused before a byte is written.
#include <gtest/gtest.h>

#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <optional>
#include <string>
#include <vector>

#include "compose/it_module.h"

namespace ket {
namespace {

// Writes small modules with SerializeIt and loads the bytes into libopenmpt, so the writer is
// checked against an independent reader. SmallModule builds the valid base that the tests start
// from, and Written serializes a module expected to be accepted. The read-back tests compare
// libopenmpt's answers with the values put in, while the refusal test spoils a fresh base in one
// way at a time and looks at the error and the untouched output.
ItModule SmallModule() {
  ItModule m;
  m.title = "probe";
  m.channelCount = 3;
  m.channelPan = {};
  m.channelVolume = {};
  // The comma operator joins both assignments into one statement, so both belong to the loop
  // without braces. The pans come out as 0, 32 and 64.
  for (int c = 0; c < 3; ++c)
    m.channelPan[static_cast<size_t>(c)] = static_cast<uint8_t>(c * 32),
    m.channelVolume[static_cast<size_t>(c)] = 64;
  m.initialSpeed = 4;
  m.initialTempo = 150;
  ItSample tone;
  tone.name = "tone";
  // The step is 2 pi / 100, so one cycle takes 100 samples and the 400 samples hold four. The loop
  // from 300 to 400 is the last whole cycle; its end is exclusive and equals the data's length.
  for (int i = 0; i < 400; ++i)
    tone.data.push_back(static_cast<int16_t>(std::lround(20000.0 * std::sin(i * 0.0628318))));
  tone.loop = true;
  tone.loopBegin = 300;
  tone.loopEnd = 400;
  tone.c5SpeedHz = 22050;
  // Cells number samples from 1, so 1 and 2 are valid here and 3 is the first number past the end.
  m.samples = {tone, tone};
  m.samples[1].name = "second";
  // The patterns differ in length so that a swap shows. Orders 1, 0, 1 play 32 + 16 + 32 = 80
  // rows, the count behind the expected duration.
  m.patterns.emplace_back(16, 3);
  m.patterns.emplace_back(32, 3);
  m.orders = {1, 0, 1};
  return m;
}

// The file of a module the writer accepts.
std::vector<uint8_t> Written(const ItModule& m) {
  std::vector<uint8_t> bytes;
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
  // has to return the bytes.
  EXPECT_EQ(SerializeIt(m, bytes), std::nullopt);
  return bytes;
}

TEST(ItWriter, HeaderOrdersAndSamplesReadBack) {
  const ItModule m = SmallModule();
  const std::vector<uint8_t> bytes = Written(m);
  openmpt::module module(bytes);
  EXPECT_EQ(module.get_metadata("title"), "probe");
  EXPECT_EQ(module.get_num_orders(), 3);
  EXPECT_EQ(module.get_order_pattern(0), 1);
  EXPECT_EQ(module.get_order_pattern(1), 0);
  EXPECT_EQ(module.get_pattern_num_rows(0), 16);
  EXPECT_EQ(module.get_pattern_num_rows(1), 32);
  EXPECT_EQ(module.get_current_speed(), 4);
  EXPECT_EQ(module.get_current_tempo(), 150);
  EXPECT_EQ(module.get_sample_names(), (std::vector<std::string>{"tone", "second"}));
  // 80 rows at 4 ticks of 2.5 / 150 s.
  EXPECT_NEAR(module.get_duration_seconds(), 80 * 4 * 2.5 / 150, 1e-6);
  // Deterministic: the same module gives the same bytes.
  EXPECT_EQ(Written(m), bytes);
}

TEST(ItWriter, EveryKindOfCellReadsBack) {
  struct Case {
    int row, channel;
    ItCell cell;
    const char* expected;  // as libopenmpt formats the cell, volume in hex
  };
  // Notes count twelve to an octave from C-0, so 60 is C-5, 69 is A-5 and 119 is B-9. Note 0 and
  // volume 0 are real values and must not read back as empty, which kNoNote and kNoVolume stand
  // for. Row 15 is the pattern's last.
  const Case cases[] = {
      {0, 0, {60, 1, 64, ItEffect::kNone, 0}, "C-5 01v40 ..."},
      {1, 1, {69, 2, kNoVolume, ItEffect::kNone, 0}, "A-5 02 .. ..."},
      {2, 2, {0, 1, 0, ItEffect::kNone, 0}, "C-0 01v00 ..."},
      {3, 0, {119, 2, 33, ItEffect::kVibrato, 0x72}, "B-9 02v21 H72"},
      {4, 1, {kNoteCut, 0, kNoVolume, ItEffect::kNone, 0}, "^^^ .. .. ..."},
      {5, 2, {kNoteOff, 0, kNoVolume, ItEffect::kNone, 0}, "=== .. .. ..."},
      {6, 0, {kNoNote, 0, 20, ItEffect::kNone, 0}, "... ..v14 ..."},
      {7, 1, {kNoNote, 0, kNoVolume, ItEffect::kSetSpeed, 3}, "... .. .. A03"},
      {8, 2, {kNoNote, 0, kNoVolume, ItEffect::kSetTempo, 0x78}, "... .. .. T78"},
      {9, 0, {kNoNote, 0, kNoVolume, ItEffect::kVolumeSlide, 0x02}, "... .. .. D02"},
      {15, 2, {62, 1, 48, ItEffect::kSpecial, 0xC2}, "D-5 01v30 SC2"},
  };
  ItModule m = SmallModule();
  for (const Case& c : cases) m.patterns[0].At(c.row, c.channel) = c.cell;
  openmpt::module module(Written(m));
  for (const Case& c : cases) {
    const std::string text = module.format_pattern_row_channel(0, c.row, c.channel, 0, true);
    EXPECT_EQ(text, c.expected) << "row " << c.row;
  }
  // Cells left empty stay empty.
  EXPECT_EQ(module.format_pattern_row_channel(0, 10, 1, 0, true), "... .. .. ...");
}

TEST(ItWriter, RefusesMalformedModules) {
  struct Case {
    const char* what;
    void (*spoil)(ItModule&);
  };
  // Many cases sit one step past a limit: note 120 follows B-9 at 119, loop end 401 follows 400
  // samples, and order 2 follows patterns 0 and 1.
  const Case cases[] = {
      {"no channels", [](ItModule& m) { m.channelCount = 0; }},
      {"65 channels", [](ItModule& m) { m.channelCount = 65; }},
      {"empty order list", [](ItModule& m) { m.orders.clear(); }},
      {"order past the patterns", [](ItModule& m) { m.orders.push_back(2); }},
      {"pattern with 0 rows", [](ItModule& m) { m.patterns[0] = ItPattern(0, 3); }},
      {"pattern with 201 rows", [](ItModule& m) { m.patterns[0] = ItPattern(201, 3); }},
      {"pattern of another width", [](ItModule& m) { m.patterns[0] = ItPattern(16, 2); }},
      {"sample number past the samples", [](ItModule& m) { m.patterns[0].At(0, 0).sample = 3; }},
      {"note 120", [](ItModule& m) { m.patterns[0].At(0, 0).note = 120; }},
      {"volume 65", [](ItModule& m) { m.patterns[0].At(0, 0).volume = 65; }},
      {"loop past the data", [](ItModule& m) { m.samples[0].loopEnd = 401; }},
      {"empty loop", [](ItModule& m) { m.samples[0].loopBegin = 400; }},
      {"pattern packing past 65,535 bytes",
       [](ItModule& m) {
         // 200 rows of 64 full cells take 7 bytes a cell, 89,600 in all.
         m.channelCount = 64;
         m.patterns = {ItPattern(200, 64)};
         // The base order list also names pattern 1, which is gone now; left as it was, the module
         // could be refused for that instead of its packed size.
         m.orders = {0};
         for (ItCell& cell : m.patterns[0].cells) cell = {60, 1, 64, ItEffect::kVibrato, 1};
       }},
  };
  for (const Case& c : cases) {
    // Each case spoils its own copy, so a refusal cannot come from an earlier case's damage.
    ItModule m = SmallModule();
    c.spoil(m);
    // Starting with known bytes shows whether a refusal cleared or extended the output.
    std::vector<uint8_t> bytes = {1, 2, 3};
    const std::optional<std::string> error = SerializeIt(m, bytes);
    EXPECT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error.value_or("").find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << c.what << ": nothing written";
  }
  std::vector<uint8_t> bytes;
  // The unspoiled base is accepted, so the refusals above come from the spoiling.
  EXPECT_EQ(SerializeIt(SmallModule(), bytes), std::nullopt);
  EXPECT_FALSE(bytes.empty());
}

}  // namespace
}  // namespace ket
