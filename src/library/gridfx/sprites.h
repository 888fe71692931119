// library/gridfx/sprites.h — a textured span and nearest-neighbour scaled blits.
//
// Contract:
//  * Pixels are 0x00RRGGBB; 0 is the transparent colour of the keyed and additive blits.
//  * Every routine comes in two forms: the target form takes a Target and, for the blits, a
//    PictureView of the source (common/target.h: pixels, width, height, pitch in pixels);
//    the short form keeps the old parameter list and passes targets of fixed shape (below).
//    Both give the same bytes. They read the source or texture and write only the target's
//    pixels named below, and keep no state: any number of threads may draw at once into
//    targets that do not overlap.
//  * DrawTextureSpan(target, x0, start, row0, x1, du, dv, y, texture): for k = 0 .. n - 1
//    with n = x1 - x0 (nothing when n <= 0), pixel (x0 + k, y) of the target =
//    texture[(start + 256 (row0 + k dv / 2n) + k du / 2n) mod 65536], divisions truncating
//    toward zero. start is a texel index (row * 256 + column), row0 adds whole rows, du and
//    dv are twice the texels the span covers across and down; the index wraps, so any
//    values address the 256 x 256 texture. The short form draws into a target of pitch
//    320 (target[320 y + x0 + k]).
//  * BlitScaled / BlitScaledKeyed / BlitScaledAdditive (target, source, sx0, sy0, sx1, sy1,
//    dx0, dy0, dx1, dy1[, factor]) draw the source rectangle (sx0, sy0)-(sx1, sy1) onto the
//    target rectangle (dx0, dy0)-(dx1, dy1), both corners included, nothing when dx0 > dx1
//    or dy0 > dy1. Steps are 8.8 fixed point: stepX = trunc(256 (sx1 - sx0) /
//    (dx1 - dx0)) (0 when dx1 = dx0), stepY likewise; target column c reads source column
//    sx0 + ((c stepX) >> 8), row r source row sy0 + ((r stepY) >> 8), with arithmetic
//    shifts, so sx1 < sx0 or sy1 < sy0 mirror the image.
//      BlitScaled          copies.
//      BlitScaledKeyed     copies source pixels other than 0.
//      BlitScaledAdditive  source is a 256 x 256 texture (pitch 256); pixels other than 0
//                          add (channel * factor) >> 8 to each target channel, clamped to
//                          0..255 (so a negative factor darkens), top byte 0. factor 0
//                          draws nothing.
//    The short forms (sx0, ..., dy1, source, target[, factor]) take source and target as
//    screens: Screen.ScreenWidth x Screen.ScreenHeight, pitch ScreenWidth (the additive
//    blit's source stays the 256 x 256 texture).
//  * No clipping. The caller keeps every rectangle inside its image: the target rectangle
//    within the target, the sampled source columns and rows within the source, and a span
//    within row y of the target (0 <= x0, x1 <= width, 0 <= y < height). Debug builds
//    assert these limits.
#pragma once

#include <cstdint>

#include "common/target.h"

namespace ket {

void DrawTextureSpan(const Target& target, int32_t x0, int32_t start, int32_t row0, int32_t x1,
                     int32_t du, int32_t dv, int32_t y, const uint32_t* texture);
void DrawTextureSpan(int32_t x0, int32_t start, int32_t row0, int32_t x1, int32_t du, int32_t dv,
                     int32_t y, const uint32_t* texture, uint32_t* target);

void BlitScaled(const Target& target, const PictureView& source, int32_t sx0, int32_t sy0,
                int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1);
void BlitScaled(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                int32_t dx1, int32_t dy1, const uint32_t* source, uint32_t* target);
void BlitScaledKeyed(const Target& target, const PictureView& source, int32_t sx0, int32_t sy0,
                     int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1);
void BlitScaledKeyed(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                     int32_t dx1, int32_t dy1, const uint32_t* source, uint32_t* target);
void BlitScaledAdditive(const Target& target, const uint32_t* texture, int32_t sx0, int32_t sy0,
                        int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0, int32_t dx1,
                        int32_t dy1, int32_t factor);
void BlitScaledAdditive(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0,
                        int32_t dy0, int32_t dx1, int32_t dy1, const uint32_t* source,
                        uint32_t* target, int32_t factor);

}  // namespace ket
