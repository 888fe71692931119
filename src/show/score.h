// show/score.h — the show's score: the pure rules that turn a music position into what a
// frame shows. ComposeFrame (show/timeline.h) applies them; they are kept apart so that
// each rule can be checked on its own against the music positions that matter.
//
// Contract (every function is pure and total: any input gives an in-range result):
//  * GlowTime(ms): the glow field's clock, trunc(ms x 0.01) with 0.01 taken in single
//    precision, so it counts tenths of a second and lags by one at exact multiples of 100.
//  * NextGlowIntensity(order, row, previous): the GlowIntensity a frame of that order (1 or
//    above) leaves behind. Order 1 decays the previous value by 0.9 (single) per frame,
//    jumps to 200 in the first two rows of every 32 and never drops below 64; order 2
//    holds 255; orders 3 and above give (128 - row) x 2, unclamped but saturated at the
//    ends of the 32-bit range for rows far outside a pattern.
//  * GlowUpdateIntensity(glowIntensity): what the field's Update receives: the value
//    clamped to 0..255.
//  * FlashKeep(vu): the flash blend's keep weight, trunc((vu x 32)^2) clamped to 0..255.
//  * FlashSlot(order, row): the flashed picture, slot 6 + ((order + (row / 16) mod 2) mod 4).
//  * FadeWeight(row): the row fade's keep weight, 255 - (row mod 16) x 11.
//  * FadeSlot(order, row): the row-faded picture's slot, or 0 when the order fades none.
//  * kShowEndOrder: ket's own show ends after its first frame of order 12 or later, the end
//    KetShow (show/timeline.h) names; a show of its own names its own.
//  Order and row are non-negative in the show; the slot rules work on them as unsigned
//  values so that no input can name a slot outside 1..12.
#pragma once

#include <cstdint>

namespace ket {

inline constexpr int32_t kShowEndOrder = 12;

int32_t GlowTime(int32_t musicTimeMs);
int32_t NextGlowIntensity(int32_t order, int32_t row, int32_t previous);
int32_t GlowUpdateIntensity(int32_t glowIntensity);
uint32_t FlashKeep(float musicVU);
int FlashSlot(int32_t order, int32_t row);
uint32_t FadeWeight(int32_t row);
int FadeSlot(int32_t order, int32_t row);

}  // namespace ket
