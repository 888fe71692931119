// The ket-picture command: round trips through PNG, and one clear line on standard error
// with a non-zero exit for every kind of bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.h"
#include "picture/encoder.h"
#include "picture/picture.h"

namespace ket {
namespace {

using testing::Picture;

class PictureTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { scratch_ = testing::ScratchDirectory("picture_tool"); }

  static std::string Path(const std::string& name) { return (scratch_ / name).string(); }

  struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
  };

  static Outcome Run(const std::string& arguments) {
    const std::string tool = std::string(KET_BINARY_DIR) + "/bin/ket-picture";
    const std::string command =
        tool + " " + arguments + " > " + Path("stdout") + " 2> " + Path("stderr");
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(Path("stdout")),
            ReadText(Path("stderr"))};
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  static std::filesystem::path scratch_;
};

std::filesystem::path PictureTool::scratch_;

TEST_F(PictureTool, RoundTripsThroughPng) {
  const Picture source = testing::NaturalImage(64, 48, 8);
  const std::vector<uint8_t> original = testing::Encode(source, 64, 48);
  const Picture originalDecoded = testing::Decode(original, 64, 48);
  WriteBytes(Path("original.m1v"), original);

  Outcome outcome = Run("decode " + Path("original.m1v") + " " + Path("decoded.png"));
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // Re-coding the PNG finely must give back what the decoder wrote into it, in every
  // channel and position.
  outcome = Run("encode " + Path("decoded.png") + " " + Path("again.m1v") +
                " --slice-per-row --qscale 1");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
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
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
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
  ASSERT_EQ(Run("decode " + Path("odd.m1v") + " " + Path("odd.png")).exitCode, 0);

  BitWriter pWriter;
  PutSequenceHeader(pWriter, 16, 16);
  PutPictureHeader(pWriter, 2);
  PutSequenceEnd(pWriter);
  WriteBytes(Path("p.m1v"), pWriter.Bytes());
  const std::vector<uint8_t> whole = testing::Encode(testing::NaturalImage(32, 32, 1), 32, 32);
  WriteBytes(Path("cut.m1v"), std::vector<uint8_t>(whole.begin(), whole.begin() + 60));
  WriteBytes(Path("good.m1v"), whole);

  struct Case {
    std::string arguments;
    std::string mentions;  // a word the message must contain
  };
  const std::vector<Case> cases = {
      {"", "usage"},
      {"resize a b", "unknown command"},
      {"encode " + Path("missing.png") + " " + Path("x.m1v"), "cannot read"},
      {"encode " + Path("text.txt") + " " + Path("x.m1v"), "not a PNG"},
      {"encode " + Path("odd.png") + " " + Path("x.m1v"), "20x20"},
      {"encode " + Path("odd.png") + " " + Path("x.m1v") + " --qscale 0", "--qscale"},
      {"encode " + Path("odd.png") + " " + Path("x.m1v") + " --qscale 4x", "--qscale"},
      {"encode " + Path("odd.png") + " " + Path("x.m1v") + " --qscale", "unknown option"},
      {"encode " + Path("odd.png") + " " + Path("x.m1v") + " --fast", "unknown option"},
      {"decode " + Path("missing.m1v") + " " + Path("x.png"), "cannot read"},
      {"decode " + Path("text.txt") + " " + Path("x.png"), "not an MPEG-1"},
      {"decode " + Path("p.m1v") + " " + Path("x.png"), "not an MPEG-1"},
      {"decode " + Path("cut.m1v") + " " + Path("x.png"), "breaks off"},
      {"decode " + Path("good.m1v") + " " + Path("no/such/dir/x.png"), "cannot write"},
      {"decode " + Path("good.m1v"), "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "");
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_NE(outcome.err.find(c.mentions), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("ket-picture: ", 0), 0u) << outcome.err;
  }
}

}  // namespace
}  // namespace ket
