/*
 * Checks the exact text of the music error messages and of the line printed for a sample. Whole
 * strings are compared, so the double space after "FSOUND_Init." and the space at the end of "Not
 * enough memory " are part of what must be kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/music.h"

namespace ket {
namespace {

// Codes from 19 upwards share the fallback text. The last two values have the top bit set and
// would be negative if treated as signed, so they check that such a code is not used as an index.
TEST(MusicErrorTextTest, EveryCodeHasItsText) {
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, "No errors"},
      {1, "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first."},
      {2, "This command failed because FSOUND_Init was not called"},
      {3, "Error initializing output device."},
      {4, "The output device is already in use and cannot be reused."},
      {5, "Playing the sound failed."},
      {6,
       "Soundcard does not support the features needed for this soundsystem (16bit stereo "
       "output)"},
      {7, "Error setting cooperative level for hardware."},
      {8, "Error creating hardware sound buffer."},
      {9, "File not found"},
      {10, "Unknown file format"},
      {11, "Error loading file"},
      {12, "Not enough memory "},
      {13, "The version number of this file format is not supported"},
      {14, "An invalid parameter was passed to this function"},
      {15, "Tried to use an EAX command on a non EAX enabled channel or output."},
      {16, "Failed to allocate a new channel"},
      {17, "Recording not supported on this device"},
      {18, "Required Mediaplayer codec is not installed"},
      {19, "Unknown error"},
      {static_cast<uint32_t>(-1), "Unknown error"},
      {0x80000000u, "Unknown error"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(MusicErrorText(code), text) << "code " << code;
  }
}

TEST(PrintSampleLineTest, WritesTheLineAndCountsItsCharacters) {
  // An address made from a fixed number keeps the printed text the same on every run.
  const void* pointer = reinterpret_cast<const void*>(uintptr_t{0x1234abc0});
  ::testing::internal::CaptureStdout();
  const int written = PrintSampleLine(pointer, 5000, 16, 3, -2);
  // Pushes out text still held in the stdio buffer before the capture is read.
  std::fflush(stdout);
  const std::string line = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(line, "pointer = 0x1234abc0 length = 5000 bits = 16 instrument 3 sample -2\n");
  // The returned count includes the newline, as with printf.
  EXPECT_EQ(written, static_cast<int>(line.size()));
}

}  // namespace
}  // namespace ket
