// The ket-picture command: round trips through PNG; help and version on standard output;
// one clear line on standard error for every kind of bad input, exit 2 for a bad call and
// 1 for a file it cannot read, decode or write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version.h"
#include "fixtures.h"
#include "picture/encoder.h"
#include "picture/picture.h"
#include "tool_run.h"

namespace ket {
namespace {

using testing::Picture;
using testing::ReadBytes;
using testing::WriteBytes;

class PictureTool : public ::testing::Test {
 protected:
  // googletest calls this once before the suite's first test, so Path() is usable in every test
  // body. Both tests write into the same directory, so a new file name must not clash with one the
  // other test relies on.
  static void SetUpTestSuite() { scratch_ = testing::ScratchDirectory("picture_tool"); }

  static std::string Path(const std::string& name) { return (scratch_ / name).string(); }

  static testing::ToolRun Run(const std::string& arguments) {
    return testing::RunTool("ket-picture", arguments);
  }

  static std::filesystem::path scratch_;
};

std::filesystem::path PictureTool::scratch_;

TEST_F(PictureTool, RoundTripsThroughPng) {
  const Picture source = testing::NaturalImage(64, 48, 8);
  const std::vector<uint8_t> original = testing::Encode(source, 64, 48);
  const Picture originalDecoded = testing::Decode(original, 64, 48);
  WriteBytes(Path("original.m1v"), original);

  testing::ToolRun outcome = Run("decode " + Path("original.m1v") + " " + Path("decoded.png"));
  ASSERT_EQ(outcome.status, 0) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  // Re-coding the PNG finely must give back what the decoder wrote into it, in every
  // channel and position.
  // Options anywhere, in both spellings.
  outcome =
      Run("encode --slice-per-row " + Path("decoded.png") + " --qscale=1 " + Path("again.m1v"));
  ASSERT_EQ(outcome.status, 0) << outcome.error;
  const std::vector<uint8_t> again = ReadBytes(Path("again.m1v"));
  const Picture againDecoded = testing::Decode(again, 64, 48);
  EXPECT_EQ(DecodedMacroblocks(), 12);
  EXPECT_GE(testing::Psnr(againDecoded, originalDecoded), 40.0);
  // The options reached the stream: quantizer_scale 1 in each of three slices.
  int32_t slices = 0;
  for (size_t k = 0; k + 4 < again.size(); ++k) {
    if (again[k] == 0 && again[k + 1] == 0 && again[k + 2] == 1 && again[k + 3] >= 1 &&
        again[k + 3] <= 0xAF) {
      ++slices;
      EXPECT_EQ(again[k + 4] >> 3, 1);
    }
  }
  EXPECT_EQ(slices, 3);

  // Without options: the PNG holds exactly the decoded pixels, so the tool's stream is the
  // library's stream of those pixels, byte for byte.
  outcome = Run("encode " + Path("decoded.png") + " " + Path("default.m1v"));
  ASSERT_EQ(outcome.status, 0) << outcome.error;
  const std::vector<uint8_t> defaultStream = ReadBytes(Path("default.m1v"));
  EXPECT_EQ(defaultStream, testing::Encode(originalDecoded, 64, 48));
  ASSERT_GT(defaultStream.size(), 33u);
  EXPECT_EQ(defaultStream[32] >> 3, 4);  // quantizer_scale 4 in the one slice
}

TEST_F(PictureTool, BadInputGetsOneLineAndAFailingExit) {
  WriteBytes(Path("text.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
  // A 20 x 20 picture decodes to a 20 x 20 PNG: a valid PNG of a size the encoder refuses.
  BitWriter writer;
  PutSequenceHeader(writer, 20, 20);
  PutPictureHeader(writer, 1);
  PutSliceHeader(writer, 1, 4);
  for (int k = 0; k < 4; ++k) testing::PutUniformMacroblock(writer, {3, {{0, 1}}});
  PutSequenceEnd(writer);
  WriteBytes(Path("odd.m1v"), writer.Bytes());
  ASSERT_EQ(Run("decode " + Path("odd.m1v") + " " + Path("odd.png")).status, 0);

  BitWriter pWriter;
  PutSequenceHeader(pWriter, 16, 16);
  PutPictureHeader(pWriter, 2);
  PutSequenceEnd(pWriter);
  WriteBytes(Path("p.m1v"), pWriter.Bytes());
  const std::vector<uint8_t> whole = testing::Encode(testing::NaturalImage(32, 32, 1), 32, 32);
  WriteBytes(Path("cut.m1v"), std::vector<uint8_t>(whole.begin(), whole.begin() + 60));
  WriteBytes(Path("good.m1v"), whole);

  std::filesystem::create_directories(Path("folder.m1v"));
  const std::string tryHelp = ". Try 'ket-picture --help'.";
  const std::string good = Path("good.m1v"), odd = Path("odd.png");
  const std::vector<testing::ToolAnswer> cases = {
      {"--help", 0, "usage: ket-picture encode IN.png OUT.m1v [--qscale N] [--slice-per-row]"},
      {"decode -h", 0, "usage: ket-picture encode IN.png OUT.m1v [--qscale N] [--slice-per-row]"},
      {"--version", 0, "ket-picture (ket) " + std::string(KetVersion())},
      {"", 2, "ket-picture: missing COMMAND (encode or decode)" + tryHelp},
      {"resize a b", 2, "ket-picture: unknown command 'resize'" + tryHelp},
      {"decode " + good, 2, "ket-picture: missing OUT.png" + tryHelp},
      {"decode " + good + " a.png b.png", 2, "ket-picture: unexpected argument 'b.png'" + tryHelp},
      {"encode " + odd + " x.m1v --qscale 0", 2,
       "ket-picture: --qscale takes a whole number from 1 to 31, not '0'" + tryHelp},
      {"encode " + odd + " x.m1v --qscale=4x", 2,
       "ket-picture: --qscale takes a whole number from 1 to 31, not '4x'" + tryHelp},
      {"encode " + odd + " x.m1v --qscale", 2,
       "ket-picture: option '--qscale' needs a value" + tryHelp},
      {"encode " + odd + " x.m1v --fast", 2, "ket-picture: unknown option '--fast'" + tryHelp},
      {"encode " + odd + " x.m1v --slice-per-row=1", 2,
       "ket-picture: option '--slice-per-row' takes no value" + tryHelp},
      {"decode " + good + " x.png --qscale 3", 2,
       "ket-picture: option '--qscale' goes with encode" + tryHelp},
      {"decode " + good + " x.png --range bright", 2,
       "ket-picture: --range takes full or limited, not 'bright'" + tryHelp},
      // A value is taken whatever it looks like, so the file went to --range.
      {"decode --range " + good + " x.png", 2, "ket-picture: missing OUT.png" + tryHelp},
      {"encode " + odd + " x.m1v --range=limited", 2,
       "ket-picture: option '--range' goes with decode" + tryHelp},
      {"decode --range=limited " + good + " " + Path("limited.png"), 0, ""},
      {"decode " + good + " " + Path("full.png") + " --range full", 0, ""},
      {"encode " + odd + " x.jpg", 2,
       "ket-picture: 'x.jpg' is not an MPEG-1 video file name (use .m1v or .mpv or .mpg or "
       ".mpeg)" +
           tryHelp},
      {"decode " + good + " x.jpg", 2,
       "ket-picture: 'x.jpg' is not a PNG file name (use .png)" + tryHelp},
      {"encode " + Path("missing.png") + " x.m1v", 1,
       "ket-picture: cannot read '" + Path("missing.png") + "': No such file or directory"},
      {"encode " + Path("text.txt") + " x.m1v", 1,
       "ket-picture: '" + Path("text.txt") + "' is not a PNG image"},
      {"encode " + odd + " x.m1v", 1,
       "ket-picture: '" + odd + "' is 20x20; both sides must be multiples of 16 up to 4080"},
      {"decode " + Path("missing.m1v") + " x.png", 1,
       "ket-picture: cannot read '" + Path("missing.m1v") + "': No such file or directory"},
      {"decode " + Path("folder.m1v") + " x.png", 1,
       "ket-picture: cannot read '" + Path("folder.m1v") + "': Is a directory"},
      {"decode " + Path("text.txt") + " x.png", 1,
       "ket-picture: '" + Path("text.txt") +
           "' is not an MPEG-1 video stream starting with an intra picture"},
      {"decode " + Path("p.m1v") + " x.png", 1,
       "ket-picture: '" + Path("p.m1v") +
           "' is not an MPEG-1 video stream starting with an intra picture"},
      {"decode " + Path("cut.m1v") + " x.png", 1,
       "ket-picture: '" + Path("cut.m1v") + "' breaks off after 2 of 4 macroblocks"},
      {"decode " + good + " " + Path("text.txt/x.png"), 1,
       "ket-picture: cannot create the folder '" + Path("text.txt") + "': Not a directory"},
      {"decode " + good + " " + Path("folder.m1v"), 2,
       "ket-picture: '" + Path("folder.m1v") + "' is not a PNG file name (use .png)" + tryHelp},
      {"decode " + good + " " + scratch_.string(), 1,
       "ket-picture: cannot write '" + scratch_.string() + "': Is a directory"},
      {"encode " + Path("folder.m1v") + " x.m1v", 1,
       "ket-picture: cannot read '" + Path("folder.m1v") + "': Is a directory"},
  };
  testing::ExpectAnswers("ket-picture", cases);
  EXPECT_FALSE(std::filesystem::exists("x.m1v"));
  EXPECT_FALSE(std::filesystem::exists("x.png"));
}

}  // namespace
}  // namespace ket
