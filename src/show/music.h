// show/music.h — the show's side of the music library: its error texts and the one
// diagnostic line.
//
// Contract:
//  * MusicErrorText(code): the fixed text of library error codes 0 to 18 (code 1 has two
//    blanks after its first full stop, code 12 a trailing blank); every other code, negative
//    ones taken as unsigned, gives "Unknown error". Never null, never fails.
//  * PrintSampleLine(pointer, length, bits, instrument, sample) writes
//    "pointer = %p length = %d bits = %d instrument %d sample %d\n" to standard output and
//    returns the number of characters written. The show never calls it: it stays as the
//    diagnostic line of the music layer that a scene author may call while loading samples,
//    with the format and result the show's documented interface gives it (the tests hold it
//    to both).
//  * kModuleFileName is the module the show plays, looked for in the working directory, then
//    in the installed data folder.
#pragma once

#include <cstdint>

namespace ket {

inline constexpr char kModuleFileName[] = "vorn.it";

const char* MusicErrorText(uint32_t code);
int PrintSampleLine(const void* pointer, int32_t length, int32_t bits, int32_t instrument,
                    int32_t sample);

}  // namespace ket
