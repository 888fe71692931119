// compose/synth.h — the samples of "vorn", synthesized in code.
//
// Contract:
//  * MakeSamples(rng) renders the ten samples at 44.1 kHz, in SampleId order: kick, snare,
//    closed and open hi-hat, crash and riser (the drums take their noise from rng, so the
//    seed varies them), then bass, lead, pad and arpeggio pluck (pitched tones, the same
//    for every seed). Each is scaled to a fixed peak, so its loudness is set by the score.
//  * SampleId numbers the samples as pattern cells use them (1-based).
#pragma once

#include <vector>

#include "assetio/assetio.h"
#include "compose/it_module.h"

namespace ket {

// Sample numbers as the pattern cells use them (1-based), in the order they are stored.
enum SampleId : int {
  kKick = 1,
  kSnare,
  kClosedHat,
  kOpenHat,
  kCrash,
  kRiser,
  kBass,
  kLead,
  kPad,
  kArp,
};

std::vector<ItSample> MakeSamples(SeededRandom& rng);

}  // namespace ket
