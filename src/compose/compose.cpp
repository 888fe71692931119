#include "compose/compose.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "assetio/assetio.h"
#include "compose/synth.h"

namespace ket {
namespace {

// The score: the song as one grid of rows, written part by part from the form.

enum Channel : int {
  kKickChannel = kVornKickChannel,
  kSnareChannel,
  kHatChannel,
  kBassChannel,
  kLeadChannel,
  kEchoChannel,
  kPad1Channel,
  kPad2Channel,
  kPad3Channel,
  kArpChannel,
  kFxChannel,
  kChannelCount,
};

// Left-right placement, 0..64 with 32 in the middle: rhythm and bass in the centre, the
// pad spread wide, lead and its echo on opposite sides.
constexpr std::array<uint8_t, kChannelCount> kChannelPan = {32, 36, 42, 32, 26, 44,
                                                            12, 32, 52, 40, 32};

constexpr int kRowsPerBeat = 8;
constexpr int kRowsPerBar = 32;
constexpr int kRowsPerEighth = 4;
constexpr int kSongRows = kVornOrderCount * kVornRowsPerOrder;

// Note numbers: octave * 12 + semitone, C-5 = 60, A-5 = 69 (440 Hz).
constexpr int NoteNumber(int semitone, int octave) {
  return octave * 12 + semitone;
}
enum Pitch : int { C = 0, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };

struct Chord {
  int bassRoot;                // the bass's lowest note
  int bassColour;              // an interval above the root that stays in A minor
  std::array<int, 3> voicing;  // the pad's three notes, octave 4 to 5
};

enum ChordName : int { kAm, kF, kC, kG, kEm, kE, kDm };
constexpr std::array<Chord, 7> kChords = {{
    {NoteNumber(A, 2), 10, {NoteNumber(A, 4), NoteNumber(C, 5), NoteNumber(E, 5)}},   // Am, G
    {NoteNumber(F, 2), 4, {NoteNumber(A, 4), NoteNumber(C, 5), NoteNumber(F, 5)}},    // F, A
    {NoteNumber(C, 3), 4, {NoteNumber(G, 4), NoteNumber(C, 5), NoteNumber(E, 5)}},    // C, E
    {NoteNumber(G, 2), 10, {NoteNumber(G, 4), NoteNumber(B, 4), NoteNumber(D, 5)}},   // G, F
    {NoteNumber(E, 2), 10, {NoteNumber(G, 4), NoteNumber(B, 4), NoteNumber(E, 5)}},   // Em, D
    {NoteNumber(E, 2), 10, {NoteNumber(Gs, 4), NoteNumber(B, 4), NoteNumber(E, 5)}},  // E7, D
    {NoteNumber(D, 3), 10, {NoteNumber(A, 4), NoteNumber(D, 5), NoteNumber(F, 5)}},   // Dm, C
}};

enum class Section { kIntro, kIntroTwo, kBuild, kGroove, kTheme, kBreakdown, kRebuild, kEnding };

struct OrderPlan {
  Section section;
  std::array<ChordName, 4> chords;  // one per bar
  std::string_view melody;          // pairs of note and length in eighths; "---" rests
  bool fill;                        // a snare fill in the last bar
  bool crash;                       // a crash on the first beat
};

// A minor: i - VI - III - VII through the intro and groove, the theme's third phrase
// turns to the relative major's colours, the fourth ends on the dominant E so the
// breakdown lands on F as a deceptive cadence, and the rebuild holds E before the end.
constexpr std::array<OrderPlan, kVornOrderCount> kForm = {{
    {Section::kIntro, {kAm, kF, kC, kG}, "", false, false},
    {Section::kIntroTwo, {kAm, kF, kC, kG}, "", false, false},
    {Section::kBuild, {kAm, kF, kC, kG}, "", false, true},
    {Section::kGroove, {kAm, kF, kC, kG}, "", false, true},
    {Section::kGroove, {kAm, kF, kC, kG}, "", false, false},
    {Section::kGroove, {kAm, kF, kC, kG}, "--- 24 E-5 2 A-5 1 C-6 1 B-5 4", true, false},
    {Section::kTheme,
     {kAm, kF, kC, kG},
     "E-5 2 A-5 1 C-6 1 B-5 2 A-5 1 G-5 1  A-5 3 F-5 1 C-6 4  "
     "G-5 2 E-6 2 D-6 1 C-6 1 D-6 2  B-5 5 G-5 1 A-5 1 B-5 1",
     false,
     true},
    {Section::kTheme,
     {kAm, kF, kC, kG},
     "E-5 2 A-5 1 C-6 1 B-5 2 A-5 1 G-5 1  A-5 3 F-5 1 C-6 2 D-6 2  "
     "E-6 3 D-6 1 C-6 2 E-6 2  D-6 3 C-6 1 B-5 2 G-5 2",
     true,
     false},
    {Section::kTheme,
     {kF, kG, kEm, kAm},
     "C-6 4 A-5 2 C-6 2  D-6 4 B-5 2 D-6 2  E-6 3 D-6 1 B-5 2 G-5 2  A-5 6 --- 1 E-5 1",
     false,
     true},
    {Section::kTheme,
     {kAm, kF, kG, kE},
     "E-5 2 A-5 1 C-6 1 E-6 2 D-6 1 C-6 1  C-6 3 A-5 1 F-5 2 A-5 2  "
     "B-5 3 D-6 1 G-6 2 F-6 1 D-6 1  G#5 2 B-5 2 E-6 4",
     true,
     false},
    {Section::kBreakdown, {kF, kG, kEm, kAm}, "C-6 8 D-6 8 B-5 8 C-6 4 B-5 2 A-5 2", false, true},
    {Section::kRebuild, {kF, kG, kE, kE}, "A-5 8 B-5 8 G#5 8 --- 8", true, false},
    {Section::kEnding, {kAm, kAm, kAm, kAm}, "A-5 16 --- 16", false, true},
}};

struct MelodyNote {
  int note;  // kNoNote for a rest
  int eighths;
};

int ParseNoteName(std::string_view name) {
  constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
  if (name == "---") return kNoNote;
  // The melodies are this file's own text: a typing error in one is caught here in debug
  // builds, and the asset tests' byte comparison catches it in every build.
  assert(name.size() == 3 && name[2] >= '0' && name[2] <= '9' && "bad note name");
  const size_t at = kNames.find(name.substr(0, 2));
  assert(at != std::string_view::npos && at % 2 == 0 && "bad note name");
  return static_cast<int>(at / 2) + 12 * (name[2] - '0');
}

std::vector<MelodyNote> ParseMelody(std::string_view text) {
  std::vector<MelodyNote> notes;
  std::vector<std::string_view> tokens;
  while (!text.empty()) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const size_t end = std::min(text.find(' '), text.size());
    tokens.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  assert(tokens.size() % 2 == 0 && "melody needs note and length pairs");
  [[maybe_unused]] int total = 0;  // read by the check below
  for (size_t i = 0; i < tokens.size(); i += 2) {
    const int eighths = std::stoi(std::string(tokens[i + 1]));
    notes.push_back({ParseNoteName(tokens[i]), eighths});
    total += eighths;
  }
  // A melody covers the whole order or is absent; anything else is a typing error.
  assert((notes.empty() || total == kVornRowsPerOrder / kRowsPerEighth) &&
         "melody does not fill its order");
  return notes;
}

// The whole song as one long grid of rows; cut into patterns at the end. Writes past the
// last row are dropped, so an echo of the final note simply does not sound.
class Score {
 public:
  Score() : cells_(static_cast<size_t>(kSongRows * kChannelCount)) {}

  ItCell& At(int row, int channel) {
    return cells_[static_cast<size_t>(row * kChannelCount + channel)];
  }

  void Note(int row, int channel, int note, int sample, int volume) {
    if (row < 0 || row >= kSongRows) return;
    ItCell& cell = At(row, channel);
    cell.note = note;
    cell.sample = sample;
    cell.volume = std::clamp(volume, 0, 64);
  }
  void Cut(int row, int channel) {
    if (row < 0 || row >= kSongRows) return;
    At(row, channel).note = kNoteCut;
  }
  void Volume(int row, int channel, int volume) {
    if (row < 0 || row >= kSongRows) return;
    At(row, channel).volume = std::clamp(volume, 0, 64);
  }
  void Effect(int row, int channel, ItEffect effect, uint8_t param) {
    if (row < 0 || row >= kSongRows) return;
    At(row, channel).effect = effect;
    At(row, channel).param = param;
  }
  // Sets the channel's volume on every row from `from` to `to`, moving linearly.
  void Fade(int channel, int fromRow, int toRow, int fromVolume, int toVolume) {
    for (int row = fromRow; row <= toRow; ++row) {
      const int volume =
          fromVolume + (toVolume - fromVolume) * (row - fromRow) / std::max(1, toRow - fromRow);
      if (At(row, channel).note == kNoNote) Volume(row, channel, volume);
    }
  }

  std::vector<ItPattern> Patterns() const {
    std::vector<ItPattern> patterns;
    for (int order = 0; order < kVornOrderCount; ++order) {
      ItPattern pattern(kVornRowsPerOrder, kChannelCount);
      for (int row = 0; row < kVornRowsPerOrder; ++row)
        for (int channel = 0; channel < kChannelCount; ++channel)
          pattern.At(row, channel) = cells_[static_cast<size_t>(
              (order * kVornRowsPerOrder + row) * kChannelCount + channel)];
      patterns.push_back(std::move(pattern));
    }
    return patterns;
  }

 private:
  std::vector<ItCell> cells_;
};

constexpr int kDrumNote = NoteNumber(C, 5);

void WriteKick(Score& score, int start, const OrderPlan& plan) {
  for (int bar = 0; bar < 4; ++bar) {
    const int at = start + bar * kRowsPerBar;
    switch (plan.section) {
      case Section::kIntro:  // a heartbeat on the half notes
        score.Note(at, kKickChannel, kDrumNote, kKick, 34 + 4 * bar);
        score.Note(at + 16, kKickChannel, kDrumNote, kKick, 30 + 4 * bar);
        break;
      case Section::kIntroTwo:
      case Section::kBuild:
      case Section::kGroove:
      case Section::kTheme:
        for (int beat = 0; beat < 4; ++beat) {
          const int volume = plan.section == Section::kIntroTwo ? 46
                             : plan.section == Section::kBuild  ? 56
                                                                : 64;
          score.Note(at + beat * kRowsPerBeat, kKickChannel, kDrumNote, kKick, volume);
        }
        // A pick-up sixteenth into every second bar's downbeat keeps the groove moving.
        if ((plan.section == Section::kGroove || plan.section == Section::kTheme) && bar % 2 == 1 &&
            bar != 3)
          score.Note(at + 30, kKickChannel, kDrumNote, kKick, 44);
        break;
      case Section::kBreakdown:
        score.Note(at, kKickChannel, kDrumNote, kKick, 50);
        break;
      case Section::kRebuild:
        if (bar < 2) {
          score.Note(at, kKickChannel, kDrumNote, kKick, 50);
        } else {
          const int step = bar == 2 ? kRowsPerBeat : kRowsPerEighth;
          for (int row = 0; row < kRowsPerBar; row += step)
            score.Note(at + row, kKickChannel, kDrumNote, kKick, 48 + row / 2);
        }
        break;
      case Section::kEnding:
        if (bar == 0) score.Note(at, kKickChannel, kDrumNote, kKick, 64);
        break;
    }
  }
}

void Roll(Score& score, int from, int to, int step, int fromVolume, int toVolume) {
  for (int row = from; row < to; row += step)
    score.Note(row, kSnareChannel, kDrumNote, kSnare,
               fromVolume + (toVolume - fromVolume) * (row - from) / (to - from));
}

void WriteSnare(Score& score, int start, const OrderPlan& plan, SeededRandom& rng) {
  switch (plan.section) {
    case Section::kGroove:
    case Section::kTheme:
      for (int bar = 0; bar < 4; ++bar) {
        const int at = start + bar * kRowsPerBar;
        score.Note(at + 8, kSnareChannel, kDrumNote, kSnare, 54);
        score.Note(at + 24, kSnareChannel, kDrumNote, kSnare, 56);
        // Ghost notes: quiet, where a drummer's left hand would wander.
        for (int ghost : {14, 22, 30})
          if (rng.Unit() < 0.35)
            score.Note(at + ghost, kSnareChannel, kDrumNote, kSnare,
                       12 + static_cast<int>(rng.Below(8)));
      }
      if (plan.fill) {
        const int at = start + 3 * kRowsPerBar;
        Roll(score, at + 16, at + 32, 2, 30, 58);
      }
      break;
    case Section::kBuild:
      for (int bar = 0; bar < 2; ++bar) {
        score.Note(start + bar * kRowsPerBar + 8, kSnareChannel, kDrumNote, kSnare, 38);
        score.Note(start + bar * kRowsPerBar + 24, kSnareChannel, kDrumNote, kSnare, 40);
      }
      Roll(score, start + 64, start + 96, kRowsPerEighth, 24, 40);
      Roll(score, start + 96, start + 112, 2, 36, 50);
      Roll(score, start + 112, start + 128, 1, 46, 62);
      break;
    case Section::kRebuild:
      Roll(score, start + 96, start + 112, 2, 24, 44);
      Roll(score, start + 112, start + 128, 1, 40, 60);
      break;
    default:
      break;
  }
}

void WriteHats(Score& score, int start, const OrderPlan& plan, SeededRandom& rng) {
  auto touch = [&](int base) { return base + static_cast<int>(rng.Below(7)) - 3; };
  for (int row = 0; row < kVornRowsPerOrder; row += 2) {
    const int at = start + row;
    const bool eighth = row % kRowsPerEighth == 0;
    const bool offbeat = row % kRowsPerBeat == 4;
    switch (plan.section) {
      case Section::kIntroTwo:
        if (eighth) score.Note(at, kHatChannel, kDrumNote, kClosedHat, touch(offbeat ? 26 : 16));
        break;
      case Section::kBuild:
        score.Note(at, kHatChannel, kDrumNote, kClosedHat,
                   touch(offbeat  ? 32
                         : eighth ? 24
                                  : 14 + row / 16));
        break;
      case Section::kGroove:
      case Section::kTheme:
        if (offbeat) {
          score.Note(at, kHatChannel, kDrumNote, kOpenHat, touch(30));
        } else {
          score.Note(at, kHatChannel, kDrumNote, kClosedHat, touch(eighth ? 30 : 18));
        }
        break;
      case Section::kBreakdown:
        if (offbeat) score.Note(at, kHatChannel, kDrumNote, kClosedHat, touch(18));
        break;
      case Section::kRebuild:
        if (row >= 64 || offbeat)
          score.Note(at, kHatChannel, kDrumNote, kClosedHat, touch(offbeat ? 24 : 12 + row / 12));
        break;
      default:
        break;
    }
  }
}

void WriteBass(Score& score, int start, const OrderPlan& plan, SeededRandom& rng) {
  // Eighth notes, each cut a row early so the line bounces: root, root, octave, root,
  // root, octave, root and a closing step to the fifth or, now and then, to the chord's
  // colour note (the seventh or the third above, whichever stays in the key).
  constexpr std::array<int, 8> kGrooveSteps = {0, 0, 12, 0, 0, 12, 0, 7};
  for (int bar = 0; bar < 4; ++bar) {
    const int at = start + bar * kRowsPerBar;
    const int root = kChords[plan.chords[bar]].bassRoot;
    switch (plan.section) {
      case Section::kIntroTwo:
      case Section::kBreakdown:
        score.Note(at, kBassChannel, root, kBass, 40);
        break;
      case Section::kBuild:
        for (int e = 0; e < 8; ++e) {
          score.Note(at + e * kRowsPerEighth, kBassChannel, root, kBass, 38 + bar * 2);
          score.Cut(at + e * kRowsPerEighth + 3, kBassChannel);
        }
        break;
      case Section::kGroove:
      case Section::kTheme:
      case Section::kRebuild: {
        if (plan.section == Section::kRebuild && bar < 2) {
          score.Note(at, kBassChannel, root, kBass, 40);
          break;
        }
        const int last = rng.Unit() < 0.3 ? kChords[plan.chords[bar]].bassColour : kGrooveSteps[7];
        for (int e = 0; e < 8; ++e) {
          const int step = e == 7 ? last : kGrooveSteps[e];
          score.Note(at + e * kRowsPerEighth, kBassChannel, root + step, kBass,
                     e % 2 == 0 ? 46 : 40);
          score.Cut(at + e * kRowsPerEighth + 3, kBassChannel);
        }
        break;
      }
      case Section::kEnding:
        if (bar == 0) {
          score.Note(at, kBassChannel, root, kBass, 46);
          score.Fade(kBassChannel, at + 32, at + 80, 46, 0);
          score.Cut(at + 81, kBassChannel);
        }
        break;
      default:
        break;
    }
  }
}

int PadVolume(Section section, int bar) {
  switch (section) {
    case Section::kIntro:
      return 22 + 8 * bar;
    case Section::kIntroTwo:
    case Section::kBuild:
      return 40;
    case Section::kGroove:
      return 34;
    case Section::kTheme:
      return 30;
    case Section::kBreakdown:
      return 44;
    case Section::kRebuild:
      return 40;
    case Section::kEnding:
      return 44;
  }
  return 0;
}

void WritePad(Score& score, int start, const OrderPlan& plan) {
  constexpr std::array<int, 3> kPadChannels = {kPad1Channel, kPad2Channel, kPad3Channel};
  for (int bar = 0; bar < 4; ++bar) {
    if (plan.section == Section::kEnding && bar > 0) break;
    const Chord& chord = kChords[plan.chords[bar]];
    for (size_t v = 0; v < kPadChannels.size(); ++v)
      score.Note(start + bar * kRowsPerBar, kPadChannels[v], chord.voicing[v], kPad,
                 PadVolume(plan.section, bar));
  }
  if (plan.section == Section::kEnding) {
    for (int channel : kPadChannels) {
      score.Fade(channel, start + 32, start + 110, 44, 0);
      score.Cut(start + 111, channel);
    }
  }
}

void WriteArp(Score& score, int start, int order, const OrderPlan& plan, SeededRandom& rng) {
  // Sixteenths over the chord's tones and the octave above the lowest; the figure is one
  // of three, chosen per order.
  constexpr std::array<std::array<int, 8>, 3> kFigures = {{
      {0, 1, 2, 3, 2, 1, 2, 3},
      {0, 2, 1, 3, 0, 2, 1, 3},
      {3, 2, 1, 0, 1, 2, 3, 2},
  }};
  const auto& figure = kFigures[rng.Below(static_cast<uint32_t>(kFigures.size()))];
  for (int step = 0; step < kVornRowsPerOrder / 2; ++step) {
    const int row = step * 2;
    const int bar = row / kRowsPerBar;
    int volume = 0;
    switch (plan.section) {
      case Section::kIntro:
        volume = bar < 2 ? 0 : 12 + (row - 64) / 8;
        break;
      case Section::kIntroTwo:
        volume = 26;
        break;
      case Section::kBuild:
        volume = 26 + row / 16;
        break;
      case Section::kGroove:
        volume = 28;
        break;
      case Section::kTheme:
        volume = 22;
        break;
      case Section::kBreakdown:
        volume = 34;
        break;
      case Section::kRebuild:
        volume = 30;
        break;
      case Section::kEnding:
        volume = row < 32 ? 30 - row : 0;
        break;
    }
    if (volume <= 0) continue;
    if (step % 4 == 0) volume += 6;  // lean on the beat
    const Chord& chord = kChords[plan.chords[bar]];
    const int index = figure[static_cast<size_t>((step + order) % 8)];
    const int note =
        (index == 3 ? chord.voicing[0] + 12 : chord.voicing[static_cast<size_t>(index)]) + 12;
    score.Note(start + row, kArpChannel, note, kArp, volume);
  }
}

void WriteLead(Score& score, int start, const OrderPlan& plan) {
  // The echo answers a dotted eighth later, quieter and on the other side.
  constexpr int kEchoRows = 6;
  constexpr uint8_t kVibrato = 0x72;  // about 5 Hz, a gentle depth
  const int volume = plan.section == Section::kTheme ? 52 : 40;
  int row = start;
  for (const MelodyNote& m : ParseMelody(plan.melody)) {
    const int rows = m.eighths * kRowsPerEighth;
    if (m.note == kNoNote) {
      score.Cut(row, kLeadChannel);
      score.Cut(row + kEchoRows, kEchoChannel);
    } else {
      score.Note(row, kLeadChannel, m.note, kLead, volume);
      score.Note(row + kEchoRows, kEchoChannel, m.note, kLead, volume * 2 / 5);
      // Long notes bloom into vibrato after a quarter note.
      if (rows >= 12)
        for (int r = row + 8; r < row + rows; ++r)
          score.Effect(r, kLeadChannel, ItEffect::kVibrato, kVibrato);
    }
    row += rows;
  }
  if (plan.section == Section::kEnding) {
    score.Fade(kLeadChannel, start + 24, start + 63, volume, 0);
    score.Fade(kEchoChannel, start + 30, start + 69, volume * 2 / 5, 0);
  }
}

void WriteFx(Score& score, int start, const OrderPlan& plan) {
  if (plan.crash)
    score.Note(start, kFxChannel, kDrumNote, kCrash, plan.section == Section::kBreakdown ? 30 : 44);
  if (plan.section == Section::kBuild || plan.section == Section::kRebuild)
    score.Note(start + 96, kFxChannel, kDrumNote, kRiser, 48);
}

}  // namespace

ItModule ComposeVorn(uint32_t seed) {
  SeededRandom rng(seed);
  ItModule module;
  module.title = "vorn";
  module.channelCount = kChannelCount;
  for (int c = 0; c < kChannelCount; ++c) {
    module.channelPan[static_cast<size_t>(c)] = kChannelPan[static_cast<size_t>(c)];
    module.channelVolume[static_cast<size_t>(c)] = 64;
  }
  module.initialSpeed = kVornSpeedTicks;
  module.initialTempo = kVornTempo;
  // The samples' global volumes set the balance with the kick kept moderate: the player's
  // channel meter falls by a fixed step per tick, so a kick peaking near 0.8 drops under
  // 0.1 well before the next beat. The mixing pre-amp then lifts the whole piece to a
  // healthy level that still stays clear of clipping.
  module.mixVolume = 112;
  module.rowsPerBeat = kRowsPerBeat;
  module.rowsPerMeasure = kRowsPerBar;
  module.samples = MakeSamples(rng);

  Score score;
  for (int order = 0; order < kVornOrderCount; ++order) {
    const OrderPlan& plan = kForm[static_cast<size_t>(order)];
    const int start = order * kVornRowsPerOrder;
    // Speed and tempo at the top of every order: each order's length stands on its own.
    score.Effect(start, kFxChannel, ItEffect::kSetSpeed, kVornSpeedTicks);
    score.Effect(start, kEchoChannel, ItEffect::kSetTempo, kVornTempo);
    WriteKick(score, start, plan);
    WriteSnare(score, start, plan, rng);
    WriteHats(score, start, plan, rng);
    WriteBass(score, start, plan, rng);
    WritePad(score, start, plan);
    WriteArp(score, start, order, plan, rng);
    WriteLead(score, start, plan);
    WriteFx(score, start, plan);
  }
  module.patterns = score.Patterns();
  for (int order = 0; order < kVornOrderCount; ++order)
    module.orders.push_back(static_cast<uint8_t>(order));
  return module;
}

std::vector<uint8_t> ComposeVornFile(uint32_t seed) {
  std::vector<uint8_t> bytes;
  // The arrangement is fixed and within the format's limits for every seed (the asset tests
  // write it), so the writer has nothing to refuse.
  [[maybe_unused]] const std::optional<std::string> error = SerializeIt(ComposeVorn(seed), bytes);
  assert(!error);
  return bytes;
}

}  // namespace ket
