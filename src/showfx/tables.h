// showfx/tables.h — the two 256x256 byte lookup tables the show builds at start-up.
//
// Contract:
//  * Each table is one caller-provided block of kLookupTableBytes (65,536) bytes: row r,
//    column c at byte r * 256 + c. The row is the parameter (a level or a divisor), the
//    column the value being mapped, so a lookup is one byte load.
//  * BuildShadeTable(block): entry(r, c) = min(255, (q * q) >> 7) with q = (c * r) >> 7.
//    Row 128 squares c (c^2 / 128), other rows scale c by r / 128 first; row 0 is all zeros.
//  * BuildContrastTable(block): entry(r, c) = min(255, c^2 / (r + 1)), rounding down.
//  * The process-wide pointers to the show's two tables are Tables.ShadeTable and
//    Tables.ContrastTable (common/screen.h); the show allocates, builds and frees the blocks.
//  * Neither builder allocates or fails; both overwrite all 65,536 bytes of the block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ket {

inline constexpr std::size_t kLookupTableBytes = 256 * 256;

void BuildShadeTable(uint8_t* block);
void BuildContrastTable(uint8_t* block);

}  // namespace ket
