// CaptureShow with a show of its own (not ket's): the frames it writes are the show's, its
// operations run once each around the frame loop, and every failure before rendering
// comes back as one line without touching the show.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture_support.h"
#include "common/files.h"
#include "common/screen.h"
#include "doubles/tiny_module.h"
#include "png_image.h"

namespace ket {
namespace {

using testing::ScratchDir;

// A flat frame whose colour names the position it was composed at.
uint32_t PositionColour(int32_t order, int32_t row) {
  return static_cast<uint32_t>(order * 16) << 16 | static_cast<uint32_t>(row * 32) << 8 | 0x5Au;
}

struct CountingShow {
  int Prepared = 0, Composed = 0, Released = 0;
  std::optional<ShowEnd> End = ShowEnd{12, 0};  // ket's, unless a test names another
  ShowOperations Operations() {
    return {[this] { ++Prepared; },
            [this](FrameContext frame) {
              ++Composed;
              const uint32_t colour =
                  PositionColour(frame.Position.MusicOrder, frame.Position.MusicRow);
              std::fill_n(frame.Canvas.pixels, frame.Canvas.width * frame.Canvas.height, colour);
            },
            [this] { ++Released; }, End};
  }
};

uint32_t CentrePixel(const std::string& png) {
  const testing::Image image = testing::LoadPng(png);
  if (image.rgb.empty()) return 0xFFFFFFFFu;
  const uint8_t* p =
      &image.rgb[static_cast<size_t>(((image.height / 2) * image.width + image.width / 2) * 3)];
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

class CaptureShowTest : public ::testing::Test {
 protected:
  // 13 orders of 4 rows of 60 ms; at 50 frames a second every row starts on a frame.
  void SetUp() override {
    ASSERT_TRUE(testing::WriteFile(dir / "short.it", testing::MakeTinyModule(13, 4, 3, 125)));
    options.Width = 320;
    options.Height = 240;
    options.Fps = 50;
    options.Module = dir / "short.it";
    options.Progress = false;
  }
  ScratchDir dir{"capture_show_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  CaptureOptions options;
  CountingShow show;
};

TEST_F(CaptureShowTest, WritesTheShowsOwnFramesAtThePositionsAsked) {
  options.Mode = CaptureOutput::At;
  options.At = {{3, 2, dir / "a.png"}, {7, 0, dir / "b.png"}};
  const CaptureResult result = CaptureShow(show.Operations(), options);
  EXPECT_EQ(result.Error, std::nullopt);
  EXPECT_TRUE(result.Notes.empty());
  EXPECT_EQ(CentrePixel(dir / "a.png"), PositionColour(3, 2));
  EXPECT_EQ(CentrePixel(dir / "b.png"), PositionColour(7, 0));
  // It stops at the last position: order 7 row 0 is 7 x 4 rows of 60 ms = 1.68 s in.
  EXPECT_EQ(result.Frames, 85u);
  EXPECT_EQ(show.Composed, 85);
  EXPECT_EQ(show.Prepared, 1);
  EXPECT_EQ(show.Released, 1);
  EXPECT_EQ(Screen.ScreenBuffer, nullptr);  // the offscreen display is gone again
}

TEST_F(CaptureShowTest, RunsToTheShowsEndAndWritesEveryFrame) {
  options.Mode = CaptureOutput::Frames;
  options.Out = dir / "frames";
  const CaptureResult result = CaptureShow(show.Operations(), options);
  EXPECT_EQ(result.Error, std::nullopt);
  // The first frame of order 12 (2.88 s in) is the last.
  EXPECT_EQ(result.Frames, 145u);
  EXPECT_TRUE(std::filesystem::exists(dir / "frames/frame-000144.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "frames/frame-000145.png"));
  EXPECT_EQ(CentrePixel(dir / "frames/frame-000144.png"), PositionColour(12, 0));
  EXPECT_TRUE(std::filesystem::exists(dir / "frames/audio.wav"));
}

// A clip keeps the frames from the first at or after --from to the first at or after --to,
// numbered from 0, and exactly their share of the sound.
TEST_F(CaptureShowTest, AClipKeepsItsFramesAndTheirSoundOnly) {
  options.Mode = CaptureOutput::Frames;
  options.Out = dir / "clip";
  options.From = CapturePosition{3, 2, {}};  // 14 rows of 60 ms: frame 42
  options.To = CapturePosition{7, 0, {}};    // frame 84, as --at 7:0 gives it
  const CaptureResult result = CaptureShow(show.Operations(), options);
  EXPECT_EQ(result.Error, std::nullopt);
  EXPECT_EQ(result.Frames, 85u);  // composed: the show runs from its start
  EXPECT_EQ(CentrePixel(dir / "clip/frame-000000.png"), PositionColour(3, 2));
  EXPECT_EQ(CentrePixel(dir / "clip/frame-000042.png"), PositionColour(7, 0));
  EXPECT_FALSE(std::filesystem::exists(dir / "clip/frame-000043.png"));
  std::vector<uint8_t> wav;
  ASSERT_EQ(ReadBinaryFile(dir / "clip/audio.wav", wav), std::nullopt);
  // 43 frames of 882 samples (44,100 / 50), two channels of two bytes, after the header.
  EXPECT_EQ(wav.size(), 44u + 43u * 882u * 4u);

  // With --from only it runs to the show's end and keeps the song's sound to there; past
  // the song's orders, --from is refused before anything is rendered.
  options.To.reset();
  options.Out = dir / "tail";
  EXPECT_EQ(CaptureShow(show.Operations(), options).Error, std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(dir / "tail/frame-000102.png"));  // frames 42 to 144
  EXPECT_FALSE(std::filesystem::exists(dir / "tail/frame-000103.png"));
  options.From = CapturePosition{13, 0, {}};
  CountingShow fresh;
  const CaptureResult refused = CaptureShow(fresh.Operations(), options);
  EXPECT_EQ(refused.Error, "--from 13:0 lies past the song's last order (12)");
  EXPECT_TRUE(refused.BadArguments);
  EXPECT_EQ(fresh.Prepared, 0);
}

TEST_F(CaptureShowTest, AShowOfItsOwnEndsWhereItSaysAndRefusesPositionsPastThat) {
  options.Mode = CaptureOutput::Frames;
  options.Out = dir / "frames";
  show.End = ShowEnd{5, 2};  // order 5 row 2: 22 rows of 60 ms, 1.32 s in
  CaptureResult result = CaptureShow(show.Operations(), options);
  EXPECT_EQ(result.Error, std::nullopt);
  EXPECT_TRUE(result.Notes.empty());
  EXPECT_EQ(result.Frames, 67u);
  EXPECT_EQ(CentrePixel(dir / "frames/frame-000066.png"), PositionColour(5, 2));

  // Without an end the show runs on with its music, to the end of the song's 13 orders,
  // and that is no early stop.
  options.Mode = CaptureOutput::Null;
  show.End.reset();
  result = CaptureShow(show.Operations(), options);
  EXPECT_EQ(result.Error, std::nullopt);
  EXPECT_TRUE(result.Notes.empty());
  EXPECT_GE(result.Frames, 156u);  // 13 x 4 rows of 60 ms at 50 frames a second

  // An order past a show's own end is refused before anything is rendered; a later row of
  // the end's own order is left to the run, which ends before it.
  struct Case {
    ShowEnd end;
    CapturePosition at;
    std::optional<std::string> error;  // none: written
    bool badArguments;
  };
  const std::vector<Case> cases = {
      {{5, 2},
       {6, 0, dir / "x.png"},
       "--at 6:0 lies past the show's end (its last frame is the first of order 5 row 2)",
       true},
      {{11, 0},
       {12, 0, dir / "x.png"},
       "--at 12:0 lies past the show's end (its last frame is the first of order 11)",
       true},
      {{5, 2},
       {5, 3, dir / "x.png"},
       "the show ends before order 5 row 3: no frame shows it",
       false},
      {{5, 2}, {5, 2, dir / "x.png"}, std::nullopt, false},
  };
  options.Mode = CaptureOutput::At;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.value_or("written"));
    CountingShow fresh;
    fresh.End = c.end;
    options.At = {c.at};
    result = CaptureShow(fresh.Operations(), options);
    EXPECT_EQ(result.Error, c.error);
    EXPECT_EQ(result.BadArguments, c.badArguments);
    EXPECT_EQ(fresh.Prepared, c.badArguments ? 0 : 1);
  }
}

TEST_F(CaptureShowTest, FailuresBeforeRenderingLeaveTheShowUntouched) {
  ASSERT_TRUE(testing::WriteFile(dir / "blocker", {1}));
  struct Case {
    const char* name;
    std::string module;
    std::string out;
    const char* error;  // part of the one line
  };
  const std::vector<Case> cases = {
      {"missing module", dir / "none.it", dir / "frames", "none.it"},
      {"not a module", dir / "blocker", dir / "frames", "blocker"},
      {"output under a file", dir / "short.it", dir / "blocker/frames", "blocker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingShow fresh;
    options.Module = c.module;
    options.Out = c.out;
    const CaptureResult result = CaptureShow(fresh.Operations(), options);
    ASSERT_TRUE(result.Error);
    EXPECT_NE(result.Error->find(c.error), std::string::npos) << *result.Error;
    EXPECT_EQ(result.Error->find('\n'), std::string::npos);
    EXPECT_EQ(fresh.Prepared + fresh.Composed + fresh.Released, 0);
    EXPECT_EQ(result.Frames, 0u);
  }
}

}  // namespace
}  // namespace ket
