// ket-capture as a user runs it, on a short 13-order module: its arguments and errors, where
// it stops, the audio it writes, what each depth looks like, and the video path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_support.h"
#include "doubles/tiny_module.h"

#define STB_IMAGE_IMPLEMENTATION
#include "png_image.h"

namespace ket {
namespace {

using testing::BinaryPath;
using testing::Image;
using testing::LoadPng;
using testing::Quote;
using testing::RunIn;
using testing::ScratchDir;

std::string Capture() {
  return Quote(BinaryPath("ket-capture"));
}

std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& dir,
                                                      const std::string& extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class CaptureTest : public ::testing::Test {
 protected:
  // 13 orders of 4 rows of 60 ms: order 12 begins at 2.88 s, the song ends at 3.12 s.
  void SetUp() override {
    ASSERT_TRUE(testing::WriteFile(dir / "short.it", testing::MakeTinyModule(13, 4, 3, 125)));
  }
  ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(CaptureTest, BadArgumentsGetOneClearLine) {
  // The short module one byte short: its header still points at everything it had.
  std::vector<uint8_t> cut = testing::MakeTinyModule(13, 4, 3, 125);
  cut.pop_back();
  ASSERT_TRUE(testing::WriteFile(dir / "cut.it", cut));
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--size 100x100", "--size must be 320x240 or 640x480"},
      {"--depth 8", "--depth must be 15, 16, 24 or 32"},
      {"--depth 32x", "--depth must be 15, 16, 24 or 32"},
      {"--fps 0", "--fps must be a whole number"},
      {"--fps -3", "--fps must be a whole number"},
      {"--fps 99999999999", "--fps must be a whole number"},
      {"--at 6", "--at takes ORDER:ROW"},
      {"--at a:b", "--at takes ORDER:ROW"},
      {"--at 3:", "--at takes ORDER:ROW"},
      {"--size", "--size needs a value"},
      {"--bogus", "unknown argument '--bogus'"},
      {"--null --video x.mp4", "exclude each other"},
      {"--null --out somewhere", "--out goes with"},
      {"--module missing.it --null", "cannot read the module missing.it"},
      {"--module .stderr --null", "is not a module"},
      {"--module cut.it --null", "cut.it is cut short"},
      {"--module short.it --at 3:0 --out no/such/dir/x.png", "cannot write no/such/dir/x.png"},
      {"--module short.it --out short.it", "cannot create the directory short.it"},
      {"--module short.it --video no/such/dir/x.mp4", "cannot write no/such/dir/x.mp4"},
      {"--module short.it --at 3:2000", "--at takes ORDER:ROW"},
      {"--module short.it --at 12:3 --quiet", "the show ends before order 12 row 3"},
  };
  for (const Case& c : cases) {
    const testing::RunResult r = RunIn(dir.Path(), Capture() + " " + c.args);
    EXPECT_NE(r.ExitCode, 0) << c.args;
    EXPECT_NE(r.Stderr.find(c.message), std::string::npos) << c.args << "\n" << r.Stderr;
    EXPECT_EQ(r.Stderr.rfind("ket-capture: ", 0), 0u) << c.args << "\n" << r.Stderr;
    EXPECT_EQ(std::count(r.Stderr.begin(), r.Stderr.end(), '\n'), 1) << c.args << "\n" << r.Stderr;
  }
}

TEST_F(CaptureTest, StopsAfterTheFirstFrameOfOrderTwelveWithTheAudioOfEveryFrame) {
  // At 25 frames per second each frame renders 1,764 samples; frame 71 ends at 2.88 s.
  const testing::RunResult r = RunIn(
      dir.Path(), Capture() + " --module short.it --size 320x240 --fps 25 --out frames --quiet");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  const auto frames = FilesWithExtension(dir.Path() / "frames", ".png");
  ASSERT_GE(frames.size(), 72u);
  ASSERT_LE(frames.size(), 73u);
  EXPECT_EQ(frames.front().filename(), "frame-000000.png");
  const Image last = LoadPng(frames.back().string());
  EXPECT_EQ(last.width, 320);
  EXPECT_EQ(last.height, 240);

  const std::string wav = testing::ReadText(dir / "frames/audio.wav");
  ASSERT_EQ(wav.size(), 44 + frames.size() * 1764 * 4);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.substr(36, 4), "data");
  // The note on channel 0 is heard: not every sample is silent.
  EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos);
  // No progress bar was asked for.
  EXPECT_EQ(r.Stderr, "");
}

TEST_F(CaptureTest, ASongThatEndsEarlyEndsTheCaptureWithAllItsSound) {
  // 5 orders of 4 rows of 60 ms: 1.2 s of music, 30 frames at 25 per second.
  ASSERT_TRUE(testing::WriteFile(dir / "five.it", testing::MakeTinyModule(5, 4, 3, 125)));
  const testing::RunResult r = RunIn(
      dir.Path(), Capture() + " --module five.it --size 320x240 --fps 25 --out frames --quiet");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(r.Stderr, "ket-capture: the song ended before order 12; the capture stops there\n");
  EXPECT_EQ(FilesWithExtension(dir.Path() / "frames", ".png").size(), 30u);
  EXPECT_EQ(std::filesystem::file_size(dir / "frames/audio.wav"), 44u + 52920u * 4u);
}

TEST_F(CaptureTest, EachDepthLooksAsItWouldOnScreen) {
  // The same frame at every depth: 24 and 32 bits keep every colour; 15 and 16 bits keep
  // only the top bits of each channel, which widen back to 8 bits by repeating them.
  std::vector<Image> images;
  for (const char* depth : {"32", "24", "16", "15"}) {
    const std::string out = std::string("d") + depth + ".png";
    const testing::RunResult r =
        RunIn(dir.Path(), Capture() + " --module short.it --size 320x240 --depth " + depth +
                              " --at 1:1 --out " + out + " --quiet");
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    images.push_back(LoadPng(dir / out));
    ASSERT_EQ(images.back().rgb.size(), 320u * 240u * 3u);
  }
  EXPECT_EQ(images[0].rgb, images[1].rgb);
  auto widen = [](int v, int bits) {
    const int top = v >> (8 - bits);
    return (top << (8 - bits)) | (top >> (2 * bits - 8));
  };
  size_t nonBlack = 0;
  for (size_t i = 0; i < images[0].rgb.size(); ++i) {
    const int full = images[0].rgb[i];
    const int bits16 = i % 3 == 1 ? 6 : 5;
    ASSERT_EQ(images[2].rgb[i], widen(full, bits16)) << "byte " << i;
    ASSERT_EQ(images[3].rgb[i], widen(full, 5)) << "byte " << i;
    nonBlack += full != 0;
  }
  EXPECT_GT(nonBlack, images[0].rgb.size() / 2);  // the frame has content to compare
}

TEST_F(CaptureTest, NullWritesNothing) {
  const testing::RunResult r = RunIn(dir.Path(), Capture() + " --module short.it --null");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "short.it" || name == ".stdout" || name == ".stderr") << name;
  }
  // Off a terminal the progress is a line per tenth of the show, no carriage returns, and
  // ends on the last frame of the show.
  EXPECT_NE(r.Stderr.find("order 12"), std::string::npos) << r.Stderr;
  EXPECT_EQ(r.Stderr.find('\r'), std::string::npos) << r.Stderr;
  const auto lines = std::count(r.Stderr.begin(), r.Stderr.end(), '\n');
  EXPECT_GE(lines, 2) << r.Stderr;
  EXPECT_LE(lines, 11) << r.Stderr;
}

TEST_F(CaptureTest, APositionTheFrameRateSkipsGetsTheNextFrameAndSaysWhichItShows) {
  // Rows of 60 ms and frames of 100 ms: no frame falls on order 1 row 1.
  const testing::RunResult skipped =
      RunIn(dir.Path(), Capture() + " --module short.it --size 320x240 --fps 10 --at 1:1 --quiet");
  ASSERT_EQ(skipped.ExitCode, 0) << skipped.Stderr;
  int order = -1, row = -1;
  ASSERT_EQ(std::sscanf(skipped.Stderr.c_str(),
                        "ket-capture: frame-1-1.png shows order %d row %d, the first frame after "
                        "order 1 row 1 at 10 frames per second\n",
                        &order, &row),
            2)
      << skipped.Stderr;
  EXPECT_EQ(std::count(skipped.Stderr.begin(), skipped.Stderr.end(), '\n'), 1) << skipped.Stderr;
  EXPECT_TRUE(order > 1 || (order == 1 && row > 1)) << order << ":" << row;

  // The position it names is shown exactly, by the same frame, without a note.
  const std::string named = std::to_string(order) + ":" + std::to_string(row);
  const testing::RunResult exact =
      RunIn(dir.Path(), Capture() + " --module short.it --size 320x240 --fps 10 --at " + named +
                            " --out exact.png --quiet");
  ASSERT_EQ(exact.ExitCode, 0) << exact.Stderr;
  EXPECT_EQ(exact.Stderr, "");
  EXPECT_EQ(testing::ReadText(dir / "frame-1-1.png"), testing::ReadText(dir / "exact.png"));
}

TEST_F(CaptureTest, SeveralPositionsInOneRun) {
  const testing::RunResult r =
      RunIn(dir.Path(),
            Capture() + " --module short.it --size 320x240 --at 0:2 --at 5:1 --out shots --quiet");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(LoadPng(dir / "shots/frame-0-2.png").width, 320);
  EXPECT_EQ(LoadPng(dir / "shots/frame-5-1.png").width, 320);
}

TEST_F(CaptureTest, VideoNeedsFfmpeg) {
  const testing::RunResult r =
      RunIn(dir.Path(), "PATH=/nonexistent " + Capture() + " --module short.it --video v.mp4");
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Stderr.find("--video needs ffmpeg"), std::string::npos) << r.Stderr;
  EXPECT_FALSE(std::filesystem::exists(dir / "v.mp4"));
}

}  // namespace
}  // namespace ket
