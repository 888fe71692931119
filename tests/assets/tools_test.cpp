// The two asset makers as a user runs them: a good call writes the file and exits 0; a
// bad seed, kind, argument count or output path gives one clear line on standard error
// and a non-zero exit, and leaves no output behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assetio/assetio.h"

namespace ket {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ket-tools-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs build/bin/TOOL ARGS; returns the exit code and keeps standard error.
  int Run(const std::string& tool, const std::string& args) {
    const fs::path err = dir_ / "stderr.txt";
    const std::string command =
        std::string(KET_BINARY_DIR) + "/bin/" + tool + " " + args + " 2>" + err.string();
    const int status = std::system(command.c_str());
    stderr_ = ReadText(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  std::string stderr_;
};

TEST_F(ToolsTest, BadCallsFailWithOneClearLine) {
  struct Case {
    const char* tool;
    std::string args;
    int exit_code;
    const char* message;
  };
  const std::string out = (dir_ / "out.bin").string();
  const Case cases[] = {
      {"ket-compose", "", 2, "usage: ket-compose SEED OUTPUT"},
      {"ket-compose", "1", 2, "usage: ket-compose SEED OUTPUT"},
      {"ket-compose", "seven " + out, 2, "ket-compose: bad seed 'seven'"},
      {"ket-compose", "-1 " + out, 2, "ket-compose: bad seed '-1'"},
      {"ket-compose", "1 /nonexistent-ket-dir/vorn.it", 1,
       "ket-compose: cannot write '/nonexistent-ket-dir/vorn.it': No such file or directory"},
      {"ket-compose", "1 " + dir_.string(), 1, "ket-compose: cannot write"},
      {"ket-assets", "logo 1", 2, "usage: ket-assets KIND SEED OUTPUT"},
      {"ket-assets", "clouds 1 " + out, 2, "ket-assets: unknown kind 'clouds'"},
      {"ket-assets", "logo 0x " + out, 2, "ket-assets: bad seed '0x'"},
      {"ket-assets", "grey-texture 1 /nonexistent-ket-dir/t.raw", 1,
       "ket-assets: cannot write '/nonexistent-ket-dir/t.raw': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args);
    EXPECT_EQ(Run(c.tool, c.args), c.exit_code);
    EXPECT_EQ(stderr_.rfind(c.message, 0), 0u) << stderr_;
    EXPECT_FALSE(fs::exists(out));
  }
  // The messages are single lines (usage adds its list of kinds on a second line).
  Run("ket-compose", "x " + out);
  EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1);
}

TEST_F(ToolsTest, GoodCallsWriteTheFile) {
  struct Case {
    const char* tool;
    const char* args;
    const char* file;
    size_t size;  // 0: only non-empty
  };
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
    ASSERT_EQ(Run(c.tool, std::string(c.args) + " " + file.string()), 0) << stderr_;
    EXPECT_TRUE(stderr_.empty()) << stderr_;
    ASSERT_TRUE(fs::exists(file));
    if (c.size != 0) {
      EXPECT_EQ(fs::file_size(file), c.size);
    } else {
      EXPECT_EQ(ReadText(file).substr(0, 4), "IMPM");
    }
  }
}

TEST(WriteBinaryFile, WritesExactlyAndReportsFailures) {
  const fs::path path = fs::temp_directory_path() / ("ket-write-" + std::to_string(::getpid()));
  const std::vector<uint8_t> bytes = {0, 1, 2, 255, 0};
  EXPECT_EQ(WriteBinaryFile(path.string(), bytes), "");
  const std::string back = ReadText(path);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), bytes);
  fs::remove(path);
  EXPECT_EQ(WriteBinaryFile("/nonexistent-ket-dir/x", bytes),
            "cannot write '/nonexistent-ket-dir/x': No such file or directory");
  EXPECT_EQ(WriteBinaryFile("/dev/full", bytes).rfind("cannot write '/dev/full': ", 0), 0u);
}

}  // namespace
}  // namespace ket
