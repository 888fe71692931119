// my-show-compose OUTPUT.it: writes the example show's music, a short module built with
// ket's module writer from the instruments of ket's own soundtrack.
//
// Twelve orders of one 32-row pattern each (music.h), four ticks a row at tempo 125: a row
// lasts 4 x 2.5 / 125 = 80 ms, an order 2.56 s, and the show, which ends on the last row of
// order 11, about 31 s. Channel 0 carries only the kick, so the show can flash on it; the
// other channels build up section by section so each scene sounds different.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "assetio/assetio.h"
#include "compose/it_module.h"
#include "compose/synth.h"
#include "music.h"

namespace {

constexpr int kOrders = myshow::kMusicOrders;
constexpr int kRows = myshow::kMusicRows;
constexpr int kChannels = 5;        // kick, snare and hats, bass, lead, pad
constexpr uint32_t kSeed = 0x6D79;  // "my"

// One chord per order (root notes, C-5 = 60), four sections of three orders.
constexpr std::array<int, kOrders> kRoots = {57, 53, 55, 57, 53, 60, 55, 57, 53, 60, 62, 57};

void Note(ket::ItPattern& p, int row, int channel, int note, int sample, int volume) {
  ket::ItCell& cell = p.At(row, channel);
  cell.note = note;
  cell.sample = sample;
  cell.volume = volume;
}

ket::ItPattern Pattern(int order) {
  ket::ItPattern p(kRows, kChannels);
  // Speed and tempo at every order's start, so no order depends on the one before.
  p.At(0, 1).effect = ket::ItEffect::kSetSpeed;
  p.At(0, 1).param = 4;
  p.At(0, 2).effect = ket::ItEffect::kSetTempo;
  p.At(0, 2).param = 125;
  const int root = kRoots[static_cast<size_t>(order)];
  const int section = order / 3;
  for (int row = 0; row < kRows; ++row) {
    if (row % 8 == 0 || (section >= 2 && row % 8 == 6)) Note(p, row, 0, 60, ket::kKick, 64);
    if (row % 16 == 8 && section >= 1)
      Note(p, row, 1, 60, ket::kSnare, 52);
    else if (row % 2 == 0 && section >= 1)
      Note(p, row, 1, 60, ket::kClosedHat, row % 4 ? 24 : 36);
    if (row % 4 == 0) Note(p, row, 2, root - 24 + (row % 8 == 4 ? 12 : 0), ket::kBass, 56);
    if (section >= 2 && row % 4 == 2) {
      constexpr std::array<int, 8> kFigure = {0, 7, 12, 15, 12, 7, 3, 7};
      Note(p, row, 3, root + kFigure[static_cast<size_t>(row / 4)], ket::kArp, 40);
    }
    if (row == 0) Note(p, row, 4, root, ket::kPad, section == 3 ? 40 : 28);
  }
  if (order == 0) Note(p, 0, 1, 60, ket::kCrash, 48);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: my-show-compose OUTPUT.it\n");
    return 2;
  }
  ket::ItModule module;
  module.title = "my show";
  module.channelCount = kChannels;
  module.channelPan = {32, 28, 32, 40, 24};
  module.channelVolume.fill(64);
  module.initialSpeed = 4;
  module.initialTempo = 125;
  ket::SeededRandom random(kSeed);
  module.samples = ket::MakeSamples(random);
  for (int order = 0; order < kOrders; ++order) {
    module.patterns.push_back(Pattern(order));
    module.orders.push_back(static_cast<uint8_t>(order));
  }
  std::vector<uint8_t> bytes;
  std::optional<std::string> error = ket::SerializeIt(module, bytes);
  if (!error) error = ket::WriteBinaryFile(argv[1], bytes);
  if (error) {
    std::fprintf(stderr, "my-show-compose: %s\n", error->c_str());
    return 1;
  }
  return 0;
}
