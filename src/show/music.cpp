/*
 * Turns the music library's numeric error codes into fixed text and formats one diagnostic line
 * about a sample; the two functions are independent and keep no state between calls.
 */
#include "show/music.h"

#include <array>
#include <cstdio>

namespace ket {

namespace {

// Indexed by the library's error code; the blanks inside the texts are part of them.
constexpr std::array<const char*, 19> kMusicErrorTexts = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};

// Kept outside the table so that its index never counts as a library code.
constexpr char kUnknownMusicError[] = "Unknown error";

}  // namespace

// The result points at constant storage that lasts for the whole run, so callers must not free it.
const char* MusicErrorText(uint32_t code) {
  // Code 18 reads the last entry and 19 falls back; -1 arrives as 4294967295 and falls back too. A
  // new text needs the array's size raised with it, since a size without a text would leave a null
  // entry.
  return code < kMusicErrorTexts.size() ? kMusicErrorTexts[code] : kUnknownMusicError;
}

// The pointer is printed as an address and never read through. A failed write gives printf's
// negative result.
int PrintSampleLine(const void* pointer, int32_t length, int32_t bits, int32_t instrument,
                    int32_t sample) {
  return std::printf("pointer = %p length = %d bits = %d instrument %d sample %d\n", pointer,
                     length, bits, instrument, sample);
}

}  // namespace ket
