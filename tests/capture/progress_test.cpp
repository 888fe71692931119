// The capture's progress: the last frame is 100% whatever the estimate said, and the time
// left is only shown once there is a rate to estimate it from (a second, or a tenth done).
#include "capture/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ket {
namespace {

// Everything the progress wrote into a scratch file.
std::string Written(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(CaptureProgress, TheLastFrameIsWholeAndNoEstimateWithoutARate) {
  struct Case {
    ProgressMode mode;
    uint64_t firstFrames;  // a log line waits for a tenth of the frames
    const char* first;     // what the first update shows
    const char* last;      // what the last frame shows
  };
  const Case cases[] = {
      {ProgressMode::Bar, 1,
       "\r[..............................] frame 1/120  order  0 row   0  -:-- left ",
       "\r[##############################] frame 96/96  order 12 row   0  0:00 left \n"},
      // A log line comes a tenth in, which gives a rate (the test's is instant).
      {ProgressMode::Log, 12, "ket-capture: frame 12/120  order 0 row 0  0:00 left\n",
       "ket-capture: frame 96/96  order 12 row 0  0:00 left\n"},
  };
  for (const Case& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      // The estimate said 120 frames; the show ended after 96.
      CaptureProgress progress(c.mode, 120, file, "ket-capture");
      MusicPosition p;
      progress.Update(c.firstFrames, p, false);
      const std::string first = Written(file);
      EXPECT_EQ(first, c.first);
      std::fseek(file, 0, SEEK_END);
      p.MusicOrder = 12;
      progress.Update(96, p, true);
      progress.Done();
      const std::string all = Written(file);
      ASSERT_GE(all.size(), first.size());
      EXPECT_EQ(all.substr(first.size()), c.last);
    }
    std::fclose(file);
  }
}

TEST(CaptureProgress, OffWritesNothing) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  CaptureProgress progress(ProgressModeFor(false, true), 10, file, "ket-capture");
  progress.Update(10, MusicPosition{}, true);
  progress.Done();
  EXPECT_EQ(Written(file), "");
  std::fclose(file);
  EXPECT_EQ(ProgressModeFor(true, true), ProgressMode::Bar);
  EXPECT_EQ(ProgressModeFor(true, false), ProgressMode::Log);
}

}  // namespace
}  // namespace ket
