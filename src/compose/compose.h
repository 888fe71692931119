// compose/compose.h — the show's soundtrack, "vorn", composed in code.
//
// Contract:
//  * ComposeVorn(seed) builds the whole module: ten samples synthesized here (kick, snare,
//    closed and open hi-hat, crash, riser, bass, lead, pad, arpeggio pluck), eleven
//    channels, and orders 0 to 12, each its own pattern of 128 rows, played once in order;
//    the song ends after order 12. The seed only varies details a drummer or player would
//    vary (ghost notes, hi-hat touch, arpeggio figures, noise in the drums); the key,
//    chords, melody and form are fixed.
//  * Timing: speed 3 ticks per row at tempo 120, so a row lasts 3 * 2.5 / 120 = 62.5 ms,
//    eight rows make a beat (120 beats per minute) and an order lasts 8 s (four bars of
//    4/4, one chord each). Speed and tempo are set again at row 0 of every order so no
//    order depends on the one before.
//  * Channel 0 carries only the kick, so its level pulses on the beat.
//  * ComposeVornFile(seed) is SerializeIt(ComposeVorn(seed)); the same seed gives the
//    same bytes. kVornSeed is the seed of the checked-in assets/vorn.it.
#pragma once

#include <cstdint>
#include <vector>

#include "compose/it_module.h"

namespace ket {

inline constexpr uint32_t kVornSeed = 0x6B6574;  // "ket"
inline constexpr int kVornOrderCount = 13;
inline constexpr int kVornRowsPerOrder = 128;
inline constexpr int kVornSpeedTicks = 3;
inline constexpr int kVornTempo = 120;
inline constexpr int kVornKickChannel = 0;

ItModule ComposeVorn(uint32_t seed);
std::vector<uint8_t> ComposeVornFile(uint32_t seed);

}  // namespace ket
