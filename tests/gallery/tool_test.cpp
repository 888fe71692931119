// ket-gallery as a user runs it: the contact sheet comes out the same on every run and
// matches docs/gallery.png; bad arguments, unwritable paths and a missing display give one
// clear line and a non-zero status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/version.h"
#include "ket-gallery/gallery.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

using ket::testing::PngSize;
using ket::testing::ReadBytes;

// Runs the ket-gallery program with real command lines and judges it from outside, by exit status,
// error text and the files it leaves behind. Each test gets its scratch folder in SetUp before its
// body runs, and the sheets it asks for go there. The sheet tests read the written PNGs back and
// compare bytes and size, while the failure tests compare whole messages. The live-mode test
// bypasses Invoke because it has to put a changed environment in front of the command.
class GalleryTool : public ::testing::Test {
 protected:
  void SetUp() override { scratch_ = ket::testing::ScratchDirectory("gallery_tool"); }

  static ket::testing::ToolRun Invoke(const std::string& arguments) {
    return ket::testing::RunTool("ket-gallery", arguments);
  }

  fs::path scratch_;
};

TEST_F(GalleryTool, SheetIsTheSameOnEveryRunAndMatchesTheCheckedInOne) {
  const fs::path a = scratch_ / "a.png", b = scratch_ / "b.png";
  // Two separate processes write the two sheets, so anything that varies from one run to the next
  // shows up as differing bytes.
  for (const fs::path& path : {a, b}) {
    const ket::testing::ToolRun run = Invoke("--sheet " + path.string());
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, "");
  }
  const std::vector<uint8_t> first = ReadBytes(a);
  // No --size was given, so this also pins 320x240 as the default.
  EXPECT_EQ(PngSize(first), ket::GallerySheetSize(320, 240));
  EXPECT_EQ(ReadBytes(b), first);
  ket::testing::ExpectSameAsCheckedIn(first, "docs/gallery.png",
                                      "rebuild target regenerate-gallery");
}

TEST_F(GalleryTool, SizeAndTimeChooseTheSheet) {
  const fs::path big = scratch_ / "big.png", early = scratch_ / "early.png";
  ASSERT_EQ(Invoke("--size 640x480 --time 500 --sheet " + big.string()).status, 0);
  // The options come in the opposite order to the run above, so both orders have to parse. The
  // size stays at its default, which leaves the time as the only reason for this sheet to differ
  // from the checked-in one.
  ASSERT_EQ(Invoke("--sheet " + early.string() + " --time 500").status, 0);
  EXPECT_EQ(PngSize(ReadBytes(big)), ket::GallerySheetSize(640, 480));
  EXPECT_NE(ReadBytes(early), ReadBytes(fs::path(KET_SOURCE_DIR) / "docs" / "gallery.png"));
}

TEST_F(GalleryTool, ConventionsAndFailuresGiveOneClearLine) {
  const std::string out = (scratch_ / "x.png").string();
  const std::string dir = scratch_.string();
  const std::string tryHelp = ". Try 'ket-gallery --help'.";
  // A plain file where a later case needs a folder: creating 'blocker' as the parent of x.png must
  // then fail with "Not a directory".
  ASSERT_TRUE(std::ofstream(scratch_ / "blocker").good());
  // Status 2 marks a command line that is refused and ends with the help hint; status 1 marks a
  // file system failure and carries the system's reason instead. The times probe both ends of the
  // range: -5 lies below 0, and 86400001 is one past the last accepted value.
  const std::vector<ket::testing::ToolAnswer> cases = {
      {"--help", 0, "usage: ket-gallery [--sheet OUT.png] [--size 320x240|640x480] [--time MS]"},
      {"--version", 0, "ket-gallery (ket) " + std::string(ket::KetVersion())},
      {"--bogus", 2, "ket-gallery: unknown option '--bogus'" + tryHelp},
      {"--sheet", 2, "ket-gallery: option '--sheet' needs a value" + tryHelp},
      {"--sheet=", 2, "ket-gallery: option '--sheet' needs a file name" + tryHelp},
      {"sheet.png", 2, "ket-gallery: unexpected argument 'sheet.png'" + tryHelp},
      {"--sheet " + out + " --size 800x600", 2,
       "ket-gallery: bad size '800x600': expected 320x240 or 640x480" + tryHelp},
      {"--sheet=" + out + " --time -5", 2,
       "ket-gallery: bad time '-5': expected milliseconds from 0 to 86400000" + tryHelp},
      {"--sheet " + out + " --time=12ms", 2,
       "ket-gallery: bad time '12ms': expected milliseconds from 0 to 86400000" + tryHelp},
      {"--sheet " + out + " --time 86400001", 2,
       "ket-gallery: bad time '86400001': expected milliseconds from 0 to 86400000" + tryHelp},
      {"--sheet " + dir + "/x.jpg", 2,
       "ket-gallery: '" + dir + "/x.jpg' is not a PNG file name (use .png)" + tryHelp},
      {"--sheet " + dir + "/blocker/x.png", 1,
       "ket-gallery: cannot create the folder '" + dir + "/blocker': Not a directory"},
      {"--sheet " + dir, 1, "ket-gallery: cannot write '" + dir + "': Is a directory"},
  };
  ket::testing::ExpectAnswers("ket-gallery", cases);
  // Four cases pair this valid path with a bad size or time, so a file here would mean the sheet
  // was written before all arguments were checked.
  EXPECT_FALSE(fs::exists(out));
}

// No display, or one that cannot be opened: one line and a failing exit at once, never a
// window nobody sees with a loop spinning behind it.
// The line says what failed: nothing named, a display that cannot be opened, or the driver
// SDL_VIDEODRIVER names.
TEST_F(GalleryTool, LiveModeWithoutADisplaySaysSoInOneLine) {
  struct Case {
    const char* environment;
    // Only the part that varies; the fixed start and end of the line are added in the comparison
    // below.
    const char* reason;
  };
  // Unsetting the variables keeps the desktop session running the tests from supplying a display.
  // The offscreen and dummy cases leave them alone, since those drivers must be refused either
  // way. The :97 cases rely on no X server answering there.
  const Case cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY", "set DISPLAY to a running X display"},
      {"env -u WAYLAND_DISPLAY DISPLAY=:97",
       "the display DISPLAY=:97 names cannot be opened (x11 not available)"},
      {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11",
       "SDL_VIDEODRIVER names the video driver 'x11', which cannot start (x11 not available)"},
      {"env -u WAYLAND_DISPLAY DISPLAY=:97 SDL_VIDEODRIVER=no-such-driver",
       "SDL_VIDEODRIVER names the video driver 'no-such-driver', which cannot start "
       "(no-such-driver not available)"},
      {"env SDL_VIDEODRIVER=offscreen",
       "SDL_VIDEODRIVER names the video driver 'offscreen', which shows nothing on a screen"},
      {"env SDL_VIDEODRIVER=dummy",
       "SDL_VIDEODRIVER names the video driver 'dummy', which shows nothing on a screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const auto start = std::chrono::steady_clock::now();
    // The 20-second timeout ends a tool that hangs, and as it exceeds the 10-second limit below,
    // such a run still fails the test.
    const ket::testing::ToolRun run =
        ket::testing::RunTool("ket-gallery", "", std::string("timeout 20 ") + c.environment);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "ket-gallery: no display to open a window on (" + std::string(c.reason) +
                             ", or write a contact sheet with --sheet OUT.png)\n");
  }
}

}  // namespace
