// ket-artwork as a user runs it: the files it writes and its one-line errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "artwork_files.h"
#include "common/version.h"
#include "tool_run.h"

namespace ket {
namespace {

namespace fs = std::filesystem;

// Runs ket-artwork as a separate call through the shared RunTool helper and judges it by exit
// status, error output and the files it leaves. SetUp gives the test its scratch folder before the
// body starts, and paths handed to the tool are built from it. One test compares the output of a
// good call with the checked-in files; the other drives a table of calls, with status 0 for help
// and version, 2 for bad arguments and 1 for folders that cannot be created.
class ArtworkTool : public ::testing::Test {
 protected:
  void SetUp() override { scratch_ = testing::ScratchDirectory("artwork_tool"); }

  static testing::ToolRun Invoke(const std::string& arguments) {
    return testing::RunTool("ket-artwork", arguments);
  }

  fs::path scratch_;
};

// Options before, between and after the positional arguments, in both spellings; every
// folder on the way is created.
TEST_F(ArtworkTool, WritesTheCheckedInStreamsPngsAndContactSheet) {
  const fs::path out = scratch_ / "new" / "out";
  const fs::path png = scratch_ / "png" / "deeper";
  const fs::path sheet = scratch_ / "sheets" / "sheet.png";
  // The seed has to be the one the checked-in streams were made with, because the loop below
  // compares them byte for byte.
  const testing::ToolRun run =
      Invoke("--png=" + png.string() + " 0x6B6574 --sheet " + sheet.string() + " " + out.string());
  // A failed run stops the test here and prints the tool's own error, rather than a mismatch for
  // each file below.
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  for (int n = 1; n <= 12; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "picture-%02d", n);
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::ReadBytes(out / (std::string(name) + ".m1v")),
              testing::ReadBytes(testing::PicturePath(n)));
    EXPECT_EQ(testing::PngSize(testing::ReadBytes(png / (std::string(name) + ".png"))),
              (std::array<int32_t, 2>{320, 240}));
  }
  const std::vector<uint8_t> written = testing::ReadBytes(sheet.string());
  EXPECT_EQ(testing::PngSize(written), (std::array<int32_t, 2>{kSheetWidth, kSheetHeight}));
  testing::ExpectSameAsCheckedIn(written, "docs/pictures.png", "regenerate it");
}

TEST_F(ArtworkTool, ConventionsAndFailuresGiveOneClearLine) {
  const std::string out = scratch_.string();
  const std::string file = (scratch_ / "a-file").string();
  // The temporary stream creates an empty file and closes it at the end of the statement. A plain
  // file where a folder is needed gives the two "Not a directory" cases, one as OUTDIR itself and
  // one as the parent of the PNG folder.
  ASSERT_TRUE(std::ofstream(file).good());
  const std::string tryHelp = ". Try 'ket-artwork --help'.";
  const std::vector<testing::ToolAnswer> cases = {
      {"--help", 0, "usage: ket-artwork SEED OUTDIR [--png DIR] [--sheet FILE.png]"},
      {"0x6B6574 " + out + " -h", 0,
       "usage: ket-artwork SEED OUTDIR [--png DIR] [--sheet FILE.png]"},
      {"--version", 0, "ket-artwork (ket) " + std::string(KetVersion())},
      {"0x6B6574 " + out + " --jpeg x", 2, "ket-artwork: unknown option '--jpeg'" + tryHelp},
      {"0x6B6574 " + out + " --png", 2, "ket-artwork: option '--png' needs a value" + tryHelp},
      {"0x6B6574 " + out + " --sheet=", 2,
       "ket-artwork: option '--sheet' needs a file name" + tryHelp},
      {"0x6B6574 " + out + " --sheet=" + out + "/x.jpg", 2,
       "ket-artwork: '" + out + "/x.jpg' is not a PNG file name (use .png)" + tryHelp},
      {"12x " + out, 2,
       "ket-artwork: bad seed '12x': expected a number from 0 to 4294967295" + tryHelp},
      {"0x6B6574", 2, "ket-artwork: missing OUTDIR" + tryHelp},
      {"0x6B6574 " + out + " extra", 2, "ket-artwork: unexpected argument 'extra'" + tryHelp},
      {"0x6B6574 " + file, 1,
       "ket-artwork: cannot create the folder '" + file + "': Not a directory"},
      {"0x6B6574 " + out + " --png " + file + "/png", 1,
       "ket-artwork: cannot create the folder '" + file + "/png': Not a directory"},
      {"0x6B6574 /proc/ket-artwork", 1,
       "ket-artwork: cannot create the folder '/proc/ket-artwork': No such file or directory"},
  };
  // OUTDIR is usable in the case whose --png folder fails, so the check after this also requires
  // that no stream is written before that folder is known to work.
  testing::ExpectAnswers("ket-artwork", cases);
  // A bad call writes nothing.
  EXPECT_FALSE(fs::exists(scratch_ / "picture-01.m1v"));
}

}  // namespace
}  // namespace ket
