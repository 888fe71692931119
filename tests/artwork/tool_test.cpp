// ket-artwork as a user runs it: the files it writes and its one-line errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "artwork_files.h"

namespace ket {
namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(KET_BINARY_DIR) + "/bin/ket-artwork";

struct ToolRun {
  int status;
  std::string error;  // standard error
};

class ArtworkTool : public ::testing::Test {
 protected:
  void SetUp() override { scratch_ = testing::ScratchDirectory("artwork_tool"); }

  ToolRun Invoke(const std::string& arguments) const {
    const std::string log = (scratch_ / "stderr.txt").string();
    const int raw = std::system((kTool + " " + arguments + " 2> " + log).c_str());
    const std::vector<uint8_t> bytes = testing::ReadBytes(log);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(bytes.begin(), bytes.end())};
  }

  fs::path scratch_;
};

// Width and height from a PNG's IHDR chunk (big-endian words at bytes 16 and 20).
std::pair<uint32_t, uint32_t> PngSize(const std::vector<uint8_t>& png) {
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(png[at]) << 24 | static_cast<uint32_t>(png[at + 1]) << 16 |
           static_cast<uint32_t>(png[at + 2]) << 8 | png[at + 3];
  };
  if (png.size() < 24) return {0, 0};
  return {word(16), word(20)};
}

TEST_F(ArtworkTool, WritesTheCheckedInStreamsPngsAndContactSheet) {
  const fs::path out = scratch_ / "out";
  const fs::path png = scratch_ / "png";
  fs::create_directories(out);
  fs::create_directories(png);
  const fs::path sheet = scratch_ / "sheet.png";
  const ToolRun run =
      Invoke("0x6B6574 " + out.string() + " --png " + png.string() + " --sheet " + sheet.string());
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  for (int n = 1; n <= 12; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "picture-%02d", n);
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::ReadBytes((out / (std::string(name) + ".m1v")).string()),
              testing::ReadBytes(testing::PicturePath(n)));
    EXPECT_EQ(PngSize(testing::ReadBytes((png / (std::string(name) + ".png")).string())),
              std::make_pair(320u, 240u));
  }
  const std::vector<uint8_t> written = testing::ReadBytes(sheet.string());
  EXPECT_EQ(PngSize(written), std::make_pair(static_cast<uint32_t>(kSheetWidth),
                                             static_cast<uint32_t>(kSheetHeight)));
  EXPECT_EQ(written, testing::ReadBytes(std::string(KET_SOURCE_DIR) + "/docs/pictures.png"))
      << "docs/pictures.png is not what the tool makes: regenerate it";
}

TEST_F(ArtworkTool, BadArgumentsAndPathsGiveOneClearLine) {
  const std::string out = scratch_.string();
  const std::string missing = (scratch_ / "no-such-dir").string();
  struct Case {
    std::string arguments;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"0x6B6574 " + missing, 1,
       "ket-artwork: cannot write '" + missing + "/picture-01.m1v': No such file or directory\n"},
      {"0x6B6574 " + out + " --png " + missing, 1,
       "ket-artwork: cannot write '" + missing + "/picture-01.png'\n"},
      {"0x6B6574 " + out + " --sheet " + missing + "/sheet.png", 1,
       "ket-artwork: cannot write '" + missing + "/sheet.png'\n"},
      {"12x " + out, 2, "ket-artwork: bad seed '12x': expected a number from 0 to 4294967295\n"},
      {"0x6B6574 " + out + " --jpeg x", 2,
       "ket-artwork: unknown option '--jpeg'; usage: ket-artwork SEED OUTDIR [--png DIR] "
       "[--sheet FILE]\n"},
      {"0x6B6574 " + out + " --png", 2,
       "ket-artwork: option '--png' needs a path; usage: ket-artwork SEED OUTDIR [--png DIR] "
       "[--sheet FILE]\n"},
      {"0x6B6574", 2, "ket-artwork: usage: ket-artwork SEED OUTDIR [--png DIR] [--sheet FILE]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = Invoke(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.error, c.error);
  }
}

}  // namespace
}  // namespace ket
