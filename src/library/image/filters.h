// library/image/filters.h — colour filters and channel blurs for 32-bit pictures.
//
// Contract:
//  * Pixels are 0x00RRGGBB. The filters treat the picture as a flat run of `count` pixels
//    (count <= 0 does nothing); for each pixel they compute a new value per colour channel
//    c (R, G, B) by the rule below in double precision, clamp it to 0..255, cut it toward
//    zero to an integer (the one real-to-integer conversion of common/arith.h) and write
//    R << 16 | G << 8 | B, so the top byte always comes out 0. Clamping before the cut
//    gives the same bytes as clamping after it wherever the value fits 32 bits, and keeps
//    larger values (and +inf) at 255 instead of letting them wrap; NaN gives 0.
//      ScaleChannels     c * factor of that channel
//      SquareChannels    (c * c / divisor) + offset   (integer division, then the offset)
//      MapChannels       table[row][c] + offset
//      MapChannelsCopy   as MapChannels, from source into destination
//      MapScaleChannels  (bias + table[row][c]) * factor of that channel, source->destination;
//                        the sum is exact (64-bit), so no bias wraps
//  * A table is 256 x 256 bytes, row r and value c at byte r * 256 + c (the layout of the
//    shade and contrast tables); only the low 8 bits of `row` choose the row.
//  * SquareChannels needs divisor >= 1 (asserted in debug builds; with 0 the pixels are left
//    unchanged). Any factors, offsets and biases are accepted, since results are clamped.
//  * The blurs rewrite every byte of a width x height picture in place, in increasing
//    order, so a byte's left and upper neighbours already carry their new values; all four
//    bytes of a pixel are treated alike, the top byte included.
//      SmoothChannels         averages the up/down/left/right neighbours that exist (edges
//                             use three, the last pixel two; a row's first and last pixels
//                             take their left/right neighbour from the flat layout, and the
//                             first pixel uses the last pixel of row 0 as its left one).
//      SmoothChannelsWrapped  averages four neighbours everywhere, wrapping top to bottom
//                             and between the first and last pixel.
//    The blurs need width >= 1 and height >= 2 (asserted in debug builds; smaller pictures
//    are left unchanged).
//  * Each operation is one pass with no extra storage. They read and write only the pixels
//    (and read the table) they are given and keep no state, so any number of threads may
//    run them on pictures that do not overlap.
#pragma once

#include <cstdint>

namespace ket {

void ScaleChannels(uint32_t* pixels, int32_t count, float factorR, float factorG, float factorB);
void SquareChannels(uint32_t* pixels, int32_t count, int32_t divisor, float offset);
void MapChannels(uint32_t* pixels, int32_t count, int32_t row, float offset, const uint8_t* table);
void MapChannelsCopy(const uint32_t* source, uint32_t* destination, int32_t count, int32_t row,
                     float offset, const uint8_t* table);
void MapScaleChannels(const uint32_t* source, uint32_t* destination, int32_t count, int32_t row,
                      int32_t bias, float factorR, float factorG, float factorB,
                      const uint8_t* table);

void SmoothChannels(uint32_t* pixels, int32_t width, int32_t height);
void SmoothChannelsWrapped(uint32_t* pixels, int32_t width, int32_t height);

}  // namespace ket
