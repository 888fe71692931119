// platform/module_file.h — whether a tracker module file holds everything it points at.
//
// Contract:
//  * ModuleCutShort(bytes): true when bytes are an Impulse Tracker module (they begin with
//    "IMPM") and a part its header points at reaches past their end: the header itself, the
//    order list and the three offset tables, the song message, an instrument, a sample
//    header, a sample's data (plain or in compressed blocks), a pattern header or a
//    pattern's packed rows. A player that fills what is missing with silence would
//    otherwise play a file that was cut short (a broken copy or download) as if it were
//    whole. Other formats are left to the player: false.
//    Compressed blocks are walked at most half the file's size times in all (each block
//    takes at least two bytes); sample headers that would need more, by pointing at the
//    same blocks again and again, count as cut short too.
//  * It reads nothing outside bytes, whatever they hold, and its time is bounded by the
//    tables' sizes and the file's size.
#pragma once

#include <cstdint>
#include <span>

namespace ket {

bool ModuleCutShort(std::span<const uint8_t> bytes);

}  // namespace ket
