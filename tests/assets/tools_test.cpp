// The two asset makers as a user runs them: a good call writes the file and exits 0; help
// and version answer on standard output; a bad seed, kind, option, argument count, file
// name or output path gives one clear line on standard error, exit 2 for a bad call and 1
// for a failure to write, and leaves no output behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version.h"
#include "tool_run.h"

namespace ket {
namespace {

namespace fs = std::filesystem;

using testing::ReadText;

// Gives each test a scratch folder of its own. The process id keeps test programs running at the
// same time apart, and the test name does the same for tests within one program.
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ket-tools-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that was killed may have left a folder of this name. An old
    // out.it in it would fail the checks that nothing was written. Removing a path that does not
    // exist is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Runs after a failed ASSERT too, so a failing test also clears its folder.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// All rows share one folder that is not emptied between them, so a file left by one row also fails
// every row after it.
TEST_F(ToolsTest, ConventionsAndBadCallsGiveOneClearLine) {
  struct Case {
    const char* tool;
    std::string args;
    int exit_code;
    std::string line;  // the first line of standard output (exit 0) or standard error
  };
  // Each name has the ending its own tool accepts, so a row using it is refused for another fault.
  // The dialog-banner row is the exception: there the .raw ending is the fault.
  const std::string out = (dir_ / "out.it").string();
  const std::string raw = (dir_ / "out.raw").string();
  // The folder's name has no ending, so as an output path it is expected to pass the file name
  // check, as /dev/full does, and to fail only at the write with exit 1.
  const std::string dir = dir_.string();
  // Every exit 2 row ends with this hint. The exit 1 rows go without it, since their call was well
  // formed.
  const std::string compose = ". Try 'ket-compose --help'.";
  const std::string assets = ". Try 'ket-assets --help'.";
  const std::string version = std::string(" (ket) ") + std::string(KetVersion());
  const Case cases[] = {
      {"ket-compose", "--help", 0, "usage: ket-compose SEED OUTPUT.it"},
      {"ket-compose", "--version", 0, "ket-compose" + version},
      {"ket-compose", "", 2, "ket-compose: missing SEED" + compose},
      {"ket-compose", "1", 2, "ket-compose: missing OUTPUT" + compose},
      {"ket-compose", "1 " + out + " more", 2, "ket-compose: unexpected argument 'more'" + compose},
      {"ket-compose", "--loud 1 " + out, 2, "ket-compose: unknown option '--loud'" + compose},
      {"ket-compose", "--seed=1 " + out, 2, "ket-compose: unknown option '--seed'" + compose},
      {"ket-compose", "seven " + out, 2,
       "ket-compose: bad seed 'seven': expected a number from 0 to 4294967295" + compose},
      {"ket-compose", "-1 " + out, 2, "ket-compose: unknown option '-1'" + compose},
      {"ket-compose", "1 " + dir_.string() + "/song.mp3", 2,
       "ket-compose: '" + dir + "/song.mp3' is not an Impulse Tracker file name (use .it)" +
           compose},
      // A missing folder would be made: one under a file cannot be.
      {"ket-compose", "1 /dev/null/songs/vorn.it", 1,
       "ket-compose: cannot create the folder '/dev/null/songs': Not a directory"},
      {"ket-compose", "1 " + dir, 1, "ket-compose: cannot write '" + dir + "': Is a directory"},
      {"ket-compose", "1 /dev/full", 1,
       "ket-compose: cannot write '/dev/full': No space left on device"},
      {"ket-assets", "-h", 0, "usage: ket-assets KIND SEED OUTPUT"},
      {"ket-assets", "--version", 0, "ket-assets" + version},
      {"ket-assets", "logo 1", 2, "ket-assets: missing OUTPUT" + assets},
      {"ket-assets", "logo 1 " + raw + " --fast", 2,
       "ket-assets: unknown option '--fast'" + assets},
      {"ket-assets", "clouds 1 " + raw, 2, "ket-assets: unknown kind 'clouds'" + assets},
      {"ket-assets", "logo 0x " + raw, 2,
       "ket-assets: bad seed '0x': expected a number from 0 to 4294967295" + assets},
      {"ket-assets", "logo 1 " + dir + "/logo.png", 2,
       "ket-assets: '" + dir + "/logo.png' is not a raw file name (use .raw)" + assets},
      {"ket-assets", "dialog-banner 1 " + raw, 2,
       "ket-assets: '" + raw + "' is not a BMP file name (use .bmp)" + assets},
      {"ket-assets", "grey-texture 1 /dev/null/assets/t.raw", 1,
       "ket-assets: cannot create the folder '/dev/null/assets': Not a directory"},
      {"ket-assets", "logo 1 " + dir, 1, "ket-assets: cannot write '" + dir + "': Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args);
    testing::ExpectAnswer(testing::RunTool(c.tool, c.args), c.exit_code, c.line);
    // Nothing written.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(raw));
  }
}

TEST_F(ToolsTest, GoodCallsWriteTheFile) {
  struct Case {
    const char* tool;
    const char* args;
    const char* file;
    size_t size;  // 0: only non-empty
  };
  // The banner's size is 14 + 40 + 1024 = 1078 bytes of headers and palette, then 100 rows of 250
  // pixels, each padded to 252 bytes.
  const Case cases[] = {
      {"ket-compose", "0x10", "song.it", 0},
      {"ket-assets", "grey-texture 5", "texture.raw", 65536},
      {"ket-assets", "intensity-map 5", "map.raw", 1200},
      {"ket-assets", "logo 5", "logo.raw", 2560},
      {"ket-assets", "dialog-banner 5", "banner.bmp", 1078 + 252 * 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const fs::path file = dir_ / c.file;
    const testing::ToolRun run =
        testing::RunTool(c.tool, std::string(c.args) + " " + file.string());
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, "");
    // Must stop the test here, because file_size throws on a missing file.
    ASSERT_TRUE(fs::exists(file));
    if (c.size != 0) {
      EXPECT_EQ(fs::file_size(file), c.size);
    } else {
      // The four letters that open an Impulse Tracker file. An empty file gives an empty substr,
      // so it fails the comparison and does not throw.
      EXPECT_EQ(ReadText(file).substr(0, 4), "IMPM");
    }
  }
}

}  // namespace
}  // namespace ket
