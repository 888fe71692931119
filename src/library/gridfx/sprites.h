// library/gridfx/sprites.h — a textured span and nearest-neighbour scaled blits.
//
// Contract:
//  * Pixels are 0x00RRGGBB; 0 is the transparent colour of the keyed and additive blits.
//  * DrawTextureSpan(x0, start, row0, x1, du, dv, y, texture, target): for k = 0 .. n - 1
//    with n = x1 - x0 (nothing when n <= 0), target[320 y + x0 + k] =
//    texture[(start + 256 (row0 + k dv / 2n) + k du / 2n) mod 65536], divisions truncating
//    toward zero. start is a texel index (row * 256 + column), row0 adds whole rows, du and
//    dv are twice the texels the span covers across and down; the index wraps, so any
//    values address the 256 x 256 texture. The target's pitch is 320 pixels.
//  * BlitScaled / BlitScaledKeyed / BlitScaledAdditive(sx0, sy0, sx1, sy1, dx0, dy0, dx1,
//    dy1, source, target[, factor]): draw the source rectangle (sx0, sy0)-(sx1, sy1) onto
//    the target rectangle (dx0, dy0)-(dx1, dy1), both corners included, nothing when
//    dx0 > dx1 or dy0 > dy1. Steps are 8.8 fixed point: stepX = trunc(256 (sx1 - sx0) /
//    (dx1 - dx0)) (0 when dx1 = dx0), stepY likewise; target column c reads source column
//    sx0 + ((c stepX) >> 8), row r source row sy0 + ((r stepY) >> 8), with arithmetic
//    shifts, so sx1 < sx0 or sy1 < sy0 mirror the image.
//      BlitScaled          copies; source pitch Screen.ScreenWidth.
//      BlitScaledKeyed     copies source pixels other than 0; source pitch ScreenWidth.
//      BlitScaledAdditive  source is a 256 x 256 texture (pitch 256); pixels other than 0
//                          add (channel * factor) >> 8 to each target channel, clamped to
//                          0..255 (so a negative factor darkens), top byte 0. factor 0
//                          draws nothing.
//    Target pitch is Screen.ScreenWidth.
//  * No clipping. The caller keeps every rectangle inside its image: the target rectangle
//    within Screen.ScreenWidth x Screen.ScreenHeight, the sampled source columns and rows
//    within the source (ScreenWidth x ScreenHeight, or 256 x 256 for the additive blit),
//    and a span within row y of a 320-wide target (0 <= x0, x1 <= 320, y >= 0). Debug
//    builds assert these limits.
#pragma once

#include <cstdint>

namespace ket {

void DrawTextureSpan(int32_t x0, int32_t start, int32_t row0, int32_t x1, int32_t du, int32_t dv,
                     int32_t y, const uint32_t* texture, uint32_t* target);

void BlitScaled(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                int32_t dx1, int32_t dy1, const uint32_t* source, uint32_t* target);
void BlitScaledKeyed(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                     int32_t dx1, int32_t dy1, const uint32_t* source, uint32_t* target);
void BlitScaledAdditive(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0,
                        int32_t dy0, int32_t dx1, int32_t dy1, const uint32_t* source,
                        uint32_t* target, int32_t factor);

}  // namespace ket
