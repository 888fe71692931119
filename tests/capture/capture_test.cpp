// ket-capture as a user runs it, on a short 13-order module: its arguments and errors, where
// it stops, the audio it writes, what each depth looks like, and the video path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_support.h"
#include "common/version.h"
#include "doubles/tiny_module.h"
#include "tool_run.h"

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

TEST_F(CaptureTest, ConventionsAndBadArgumentsGetOneClearLine) {
  // The short module one byte short: its header still points at everything it had.
  std::vector<uint8_t> cut = testing::MakeTinyModule(13, 4, 3, 125);
  cut.pop_back();
  ASSERT_TRUE(testing::WriteFile(dir / "cut.it", cut));
  std::filesystem::create_directories(dir / "folder.it");
  std::filesystem::create_directories(dir / "folder");
  const std::string tryHelp = ". Try 'ket-capture --help'.";
  struct Case {
    std::string args;
    int code;
    std::string line;  // the first line of standard output (code 0) or standard error
  };
  const Case cases[] = {
      {"--help", 0, "usage: ket-capture [--size 320x240|640x480] [--depth 15|16|24|32] [--fps N]"},
      {"--null -h", 0,
       "usage: ket-capture [--size 320x240|640x480] [--depth 15|16|24|32] [--fps N]"},
      {"--version", 0, "ket-capture (ket) " + std::string(KetVersion())},
      {"--size 100x100", 2,
       "ket-capture: --size must be 320x240 or 640x480, not '100x100'" + tryHelp},
      {"--depth=8", 2, "ket-capture: --depth must be 15, 16, 24 or 32, not '8'" + tryHelp},
      {"--fps 0", 2, "ket-capture: --fps must be a whole number from 1 to 1000, not '0'" + tryHelp},
      {"--fps -3", 2,
       "ket-capture: --fps must be a whole number from 1 to 1000, not '-3'" + tryHelp},
      {"--at a:b", 2,
       "ket-capture: --at takes ORDER:ROW, two whole numbers such as 6:32, not 'a:b'" + tryHelp},
      {"--size", 2, "ket-capture: option '--size' needs a value" + tryHelp},
      {"--bogus", 2, "ket-capture: unknown option '--bogus'" + tryHelp},
      {"short.it", 2, "ket-capture: unexpected argument 'short.it'" + tryHelp},
      {"--null --video x.mp4", 2,
       "ket-capture: --video, --at and --null exclude each other" + tryHelp},
      {"--null --out somewhere", 2,
       "ket-capture: --out goes with frame output or --at, not with --video or --null" + tryHelp},
      {"--video x.png", 2,
       "ket-capture: 'x.png' is not a video file name (use .mp4 or .mkv or .mov)" + tryHelp},
      {"--at 1:0 --out x.jpg", 2,
       "ket-capture: 'x.jpg' is not a PNG file name (use .png)" + tryHelp},
      {"--at 1:0 --at 2:0 --out x.png", 2,
       "ket-capture: --out 'x.png' names a folder here (2 positions), not a PNG file" + tryHelp},
      {"--module short.it --at 13:0", 2,
       "ket-capture: --at 13:0 lies past the song's last order (12)" + tryHelp},
      {"--module short.it --at 0:0 --at 200:3", 2,
       "ket-capture: --at 200:3 lies past the song's last order (12)" + tryHelp},
      {"--module missing.it --null", 1,
       "ket-capture: cannot read 'missing.it': No such file or directory"},
      {"--module folder.it --null", 1, "ket-capture: cannot read 'folder.it': Is a directory"},
      {"--module .stderr --null", 1, "ket-capture: '.stderr' is not a module libopenmpt can play"},
      {"--module cut.it --null", 1,
       "ket-capture: 'cut.it' is cut short: parts of the module lie past its end"},
      {"--module short.it --at 3:0 --out cut.it/x.png", 1,
       "ket-capture: cannot create the folder 'cut.it': Not a directory"},
      {"--module short.it --at 3:0 --out folder", 1,
       "ket-capture: cannot write 'folder': Is a directory"},
      {"--module short.it --out short.it", 1,
       "ket-capture: cannot create the folder 'short.it': Not a directory"},
      {"--module short.it --video cut.it/x.mp4", 1,
       "ket-capture: cannot create the folder 'cut.it': Not a directory"},
      {"--module short.it --at 12:3 --quiet", 1,
       "ket-capture: the show ends before order 12 row 3: no frame shows it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const testing::RunResult r = RunIn(dir.Path(), Capture() + " " + c.args);
    testing::ExpectAnswer(r.ExitCode, r.Stdout, r.Stderr, c.code, c.line);
  }
  // Nothing was left behind by the refused calls.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.mp4"));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "somewhere"));
}

// Without --module the music is vorn.it from the working directory, else the installed one
// (the build tree keeps it where an install does); without an output, the video ket.mp4,
// which needs ffmpeg. The closing line says where the output went.
TEST_F(CaptureTest, DefaultMusicAndOutput) {
  testing::RunResult r = RunIn(dir.Path(), "PATH=/nonexistent " + Capture());
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Stderr,
            "ket-capture: the video ket.mp4 (the default output) needs ffmpeg, which is not "
            "installed; --out DIR writes PNG frames and a WAV instead\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "ket.mp4"));

  // The short module in the working directory comes before the installed show.
  std::filesystem::copy_file(dir / "short.it", dir / "vorn.it");
  r = RunIn(dir.Path(), Capture() + " --size 320x240 --fps 5 --out frames");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(FilesWithExtension(dir.Path() / "frames", ".png").size(), 15u);
  EXPECT_NE(r.Stderr.find("ket-capture: wrote 15 frames and audio.wav into frames/\n"),
            std::string::npos)
      << r.Stderr;

  // A copy of the program in a prefix of its own, with no music anywhere.
  const std::filesystem::path bin = dir.Path() / "prefix" / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(BinaryPath("ket-capture"), bin / "ket-capture");
  std::filesystem::remove(dir / "vorn.it");
  r = RunIn(dir.Path(), Quote((bin / "ket-capture").string()) + " --null");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Stderr,
            "ket-capture: cannot find the music 'vorn.it' (looked in the working "
            "directory and " +
                (dir.Path() / "prefix" / "share" / "ket").string() +
                "); --module FILE names another\n");
}

// In a log (standard error is no terminal here) every line counts towards the frame the run
// stops at, and each has an estimate of the time left. The show's own music has ticks of no
// whole number of samples: its rows come where 44.1 kHz puts them, a little sooner than the
// music library's own rate would say.
TEST_F(CaptureTest, TheProgressLogCountsToTheFrameItStopsAt) {
  const std::string vorn = Quote(std::string(KET_SOURCE_DIR) + "/assets/vorn.it");
  const std::vector<std::string> cases = {
      "--module short.it --at 3:2 --out x.png", "--module short.it --at 5:3 --at 2:1 --out shots",
      "--module short.it --at 4:9 --out late.png", "--module " + vorn + " --at 8:30 --out y.png",
      "--module " + vorn + " --null --fps 20"};
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const testing::RunResult r = RunIn(dir.Path(), Capture() + " --size 320x240 " + args);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::vector<std::pair<unsigned long, unsigned long>> counts;
    size_t lines = 0;
    for (size_t at = 0; (at = r.Stderr.find("ket-capture: frame ", at)) != std::string::npos;) {
      const size_t end = r.Stderr.find('\n', at);
      const std::string line = r.Stderr.substr(at, end - at);
      unsigned long done = 0, total = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "ket-capture: frame %lu/%lu", &done, &total), 2);
      counts.emplace_back(done, total);
      EXPECT_EQ(line.find("-:--"), std::string::npos) << line;
      ++lines;
      at = end;
    }
    ASSERT_GE(lines, 10u) << r.Stderr;
    for (const auto& [done, total] : counts) EXPECT_EQ(total, counts.back().first) << r.Stderr;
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
  // ends on the last frame of the show, at 100%; then the closing line.
  EXPECT_NE(r.Stderr.find("order 12"), std::string::npos) << r.Stderr;
  EXPECT_EQ(r.Stderr.find('\r'), std::string::npos) << r.Stderr;
  const auto lines = std::count(r.Stderr.begin(), r.Stderr.end(), '\n');
  EXPECT_GE(lines, 3) << r.Stderr;
  EXPECT_LE(lines, 12) << r.Stderr;
  unsigned long long done = 0, all = 0;
  const size_t lastProgress = r.Stderr.rfind("ket-capture: frame ");
  ASSERT_NE(lastProgress, std::string::npos) << r.Stderr;
  ASSERT_EQ(
      std::sscanf(r.Stderr.c_str() + lastProgress, "ket-capture: frame %llu/%llu", &done, &all), 2);
  EXPECT_EQ(done, all);
  EXPECT_NE(r.Stderr.find("0:00 left\nket-capture: rendered " + std::to_string(done) +
                          " frames, wrote nothing\n"),
            std::string::npos)
      << r.Stderr;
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

// The package is named, which every install can get, not a script of the source tree.
TEST_F(CaptureTest, VideoNeedsFfmpeg) {
  const testing::RunResult r =
      RunIn(dir.Path(), "PATH=/nonexistent " + Capture() + " --module short.it --video v.mp4");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Stderr,
            "ket-capture: --video needs ffmpeg, which is not installed (install the ffmpeg "
            "package)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "v.mp4"));
}

}  // namespace
}  // namespace ket
