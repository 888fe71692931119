// The studio's clock: its transport on a song of known rows, and its frames after seeks,
// steps and loops against the capture's frame loop at the same positions, byte for byte,
// for ket's show with and without its replay steps.
#include "studio/studio_clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "capture/capture_display.h"
#include "capture/frame_loop.h"
#include "capture/offline_music.h"
#include "common/screen.h"
#include "show/timeline.h"

namespace ket {
namespace {

const std::string kModule = std::string(KET_SOURCE_DIR) + "/assets/vorn.it";

// `rowsPerOrder` rows per order, each row shown for `framesPerRow` frames.
std::vector<MusicPosition> EvenFrames(int32_t orders, int32_t rowsPerOrder, int32_t framesPerRow) {
  std::vector<MusicPosition> frames;
  for (int32_t order = 0; order < orders; ++order) {
    for (int32_t row = 0; row < rowsPerOrder; ++row) {
      for (int32_t k = 0; k < framesPerRow; ++k) {
        frames.push_back({order, row, static_cast<int32_t>(frames.size()) * 10, 0.0f});
      }
    }
  }
  return frames;
}

// A show whose only state is the list of frames advanced since its start.
struct CountingShow {
  std::vector<int32_t> Advanced;  // MusicTime / 10, the frame number
  int32_t Rewinds = 0;
  ShowOperations Operations() {
    return {
        .PrepareShow = [] {},
        .ComposeFrame = [this](FrameContext f) { Advanced.push_back(f.Position.MusicTime / 10); },
        .ReleaseShow = [] {},
        .End = std::nullopt,
        .AdvanceFrame = [this](const MusicPosition& p) { Advanced.push_back(p.MusicTime / 10); },
        .RewindShow =
            [this] {
              Advanced.clear();
              ++Rewinds;
            }};
  }
};

int32_t Composed(StudioClock& clock, CountingShow& show, const ShowOperations& ops) {
  const std::optional<MusicPosition> p = clock.NextFrame();
  if (!p) return -1;
  ops.ComposeFrame({Target{}, *p});
  // The show's state is then exactly that of every frame up to this one, in order.
  for (size_t k = 0; k < show.Advanced.size(); ++k) EXPECT_EQ(show.Advanced[k], int32_t(k));
  return show.Advanced.back();
}

TEST(StudioClock, TransportMovesByFramesRowsAndOrders) {
  CountingShow show;
  const ShowOperations ops = show.Operations();
  StudioClock clock(ops, EvenFrames(4, 8, 3), 60);  // 96 frames, a row every 3
  struct Step {
    const char* What;
    void (*Do)(StudioClock&);
    int32_t Frame;  // the frame composed next, -1 for none
  };
  const Step steps[] = {
      {"start", [](StudioClock&) {}, 0},
      {"nothing moved", [](StudioClock&) {}, -1},
      {"a row on", [](StudioClock& c) { c.MoveRows(1); }, 3},
      {"a frame on", [](StudioClock& c) { c.StepFrames(1); }, 4},
      {"a row back from mid-row", [](StudioClock& c) { c.MoveRows(-1); }, 0},
      {"16 rows on, across orders", [](StudioClock& c) { c.MoveRows(16); }, 48},
      {"a frame back", [](StudioClock& c) { c.StepFrames(-1); }, 47},
      {"an order on", [](StudioClock& c) { c.MoveOrders(1); }, 48},
      {"an order back from its start", [](StudioClock& c) { c.MoveOrders(-1); }, 24},
      {"to 3:5", [](StudioClock& c) { c.SeekPosition(3, 5); }, 87},
      {"orders past the end", [](StudioClock& c) { c.MoveOrders(9); }, 72},
      {"rows past the end", [](StudioClock& c) { c.MoveRows(100); }, 93},
      {"a position past the end", [](StudioClock& c) { c.SeekPosition(9, 0); }, 95},
      {"frames before the start", [](StudioClock& c) { c.StepFrames(-500); }, 0},
      {"a missing row: the next one", [](StudioClock& c) { c.SeekPosition(1, 20); }, 48},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.What);
    step.Do(clock);
    EXPECT_EQ(Composed(clock, show, ops), step.Frame);
  }
  EXPECT_FALSE(clock.Playing());
}

TEST(StudioClock, PlaysOnWithoutReplayAndLoopsBackToTheInRow) {
  CountingShow show;
  const ShowOperations ops = show.Operations();
  StudioClock clock(ops, EvenFrames(2, 8, 3), 60);
  EXPECT_EQ(Composed(clock, show, ops), 0);
  clock.MoveRows(2);
  clock.SetLoopIn();  // row 2: frames 6..
  clock.MoveRows(1);
  clock.SetLoopOut();  // row 3: ..11
  clock.ToggleLoop();
  EXPECT_TRUE(clock.Looping());
  EXPECT_EQ(clock.LoopIn(), 6u);
  EXPECT_EQ(clock.LoopOut(), 11u);
  clock.SeekFrame(6);
  EXPECT_EQ(Composed(clock, show, ops), 6);
  const int32_t rewinds = show.Rewinds;
  clock.Play();
  clock.Follow(6);  // the music heard still at the frame it was played from
  EXPECT_EQ(Composed(clock, show, ops), -1);
  clock.Follow(7);
  EXPECT_EQ(Composed(clock, show, ops), 7);
  clock.Follow(10);  // two frames passed over and replayed in passing
  EXPECT_EQ(Composed(clock, show, ops), 10);
  EXPECT_EQ(show.Rewinds, rewinds);
  clock.Follow(7);  // the music's loop went round to 6 and on to 7
  EXPECT_EQ(Composed(clock, show, ops), 7);
  EXPECT_EQ(show.Rewinds, rewinds + 1);
  clock.Pause();
  clock.Follow(9);  // paused: the music is not followed
  EXPECT_EQ(Composed(clock, show, ops), -1);
  clock.Play();
  clock.Follow(100);  // runs into the end and stops there
  EXPECT_EQ(Composed(clock, show, ops), 47);
  EXPECT_FALSE(clock.Playing());
  // After Restart the wanted frame comes again, replayed; after Invalidate only once moved.
  clock.SeekFrame(20);
  EXPECT_EQ(Composed(clock, show, ops), 20);
  const int32_t before = show.Rewinds;
  clock.Restart();
  EXPECT_EQ(Composed(clock, show, ops), 20);
  EXPECT_EQ(show.Rewinds, before + 1);
  clock.Invalidate();
  EXPECT_EQ(Composed(clock, show, ops), -1);
  clock.StepFrames(1);  // on by one, yet replayed from the start
  EXPECT_EQ(Composed(clock, show, ops), 21);
  EXPECT_EQ(show.Rewinds, before + 2);
  // An out row before the in row clears the in row: no loop without both.
  clock.SeekFrame(2);
  clock.SetLoopOut();
  EXPECT_FALSE(clock.LoopIn());
  clock.ToggleLoop();
  EXPECT_FALSE(clock.Looping());
}

// Frames of ket's show as the capture's loop presents them, at the given frame numbers.
class FrameGrab : public FrameSink {
 public:
  FrameGrab(const CaptureDisplay& display, std::vector<uint64_t> wanted)
      : display_(display), wanted_(std::move(wanted)) {}
  std::optional<std::string> TakeAudio(const std::vector<int16_t>&) override {
    return std::nullopt;
  }
  std::optional<std::string> TakeFrame(uint64_t frame, const MusicPosition&) override {
    for (uint64_t w : wanted_) {
      if (w == frame) Frames[frame] = Copy(display_);
    }
    last_ = frame;
    return std::nullopt;
  }
  bool Complete() const override { return last_ >= wanted_.back(); }
  static std::vector<uint8_t> Copy(const CaptureDisplay& display) {
    const size_t bytes = static_cast<size_t>(display.Pitch()) * Screen.ScreenHeight;
    return std::vector<uint8_t>(display.Pixels(), display.Pixels() + bytes);
  }
  std::map<uint64_t, std::vector<uint8_t>> Frames;

 private:
  const CaptureDisplay& display_;
  std::vector<uint64_t> wanted_;
  uint64_t last_ = 0;
};

struct ExactCase {
  const char* Name;
  bool ReplaySteps;  // the show's AdvanceFrame and RewindShow, or composing and preparing again
  uint32_t Fps;
};

class StudioExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(StudioExact, FramesAfterSeeksEqualTheCapturesByteForByte) {
  const ExactCase c = GetParam();
  ShowOperations show = KetShow();
  if (!c.ReplaySteps) {
    show.AdvanceFrame = nullptr;
    show.RewindShow = nullptr;
  }
  const auto listed = SongFrames(kModule, c.Fps, show.End);
  ASSERT_TRUE(std::holds_alternative<SongFrameList>(listed));
  const std::vector<MusicPosition> frames = std::get<SongFrameList>(listed).Positions;
  // Seeks in the order a user might make them: far on, back, into the middle, steps.
  struct Visit {
    int32_t Order, Row;
    int64_t Step;
  };
  const Visit visits[] = {{4, 10, 0},  {1, 3, 0},  {2, 40, 0}, {2, 40, 1},
                          {2, 40, -1}, {0, 33, 0}, {1, 0, 0},  {3, 0, 5}};
  std::vector<uint64_t> wanted;
  std::vector<MusicPosition> expected;
  {
    CaptureDisplay display(640, 480, 32, "test");
    ASSERT_TRUE(display.Opened());
    StudioClock clock(show, frames, c.Fps);
    show.PrepareShow();
    for (const Visit& v : visits) {
      clock.SeekPosition(v.Order, v.Row);
      if (v.Step != 0) clock.StepFrames(v.Step);
      wanted.push_back(clock.Wanted());
    }
    show.ReleaseShow();
  }
  std::map<uint64_t, std::vector<uint8_t>> reference;
  {
    std::vector<uint64_t> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    CaptureDisplay display(640, 480, 32, "test");
    OfflineMusic music;
    ASSERT_FALSE(music.Open(kModule));
    FrameGrab grab(display, sorted);
    const FrameSurface surface{[&] { display.Present(); }, [&] { display.Clear(); }};
    RunFrameLoop(show, music, c.Fps, surface, grab, nullptr, MusicThread::InStep);
    reference = grab.Frames;
  }
  CaptureDisplay display(640, 480, 32, "test");
  StudioClock clock(show, frames, c.Fps);
  show.PrepareShow();
  display.Clear();
  for (size_t k = 0; k < std::size(visits); ++k) {
    SCOPED_TRACE("visit " + std::to_string(k) + ", frame " + std::to_string(wanted[k]));
    clock.SeekPosition(visits[k].Order, visits[k].Row);
    if (visits[k].Step != 0) clock.StepFrames(visits[k].Step);
    const std::optional<MusicPosition> p = clock.NextFrame();
    ASSERT_TRUE(p);
    EXPECT_FALSE(PositionBefore(p->MusicOrder, p->MusicRow, visits[k].Order, visits[k].Row) &&
                 visits[k].Step >= 0);
    show.ComposeFrame({ScreenTarget(), *p});
    display.Present();
    ASSERT_EQ(reference.count(wanted[k]), 1u);
    EXPECT_TRUE(FrameGrab::Copy(display) == reference[wanted[k]]);
    display.Clear();
  }
  // Back, a step back, back again and the first seek; every forward move plays on.
  EXPECT_EQ(clock.Replays(), 4u);
  show.ReleaseShow();
}

INSTANTIATE_TEST_SUITE_P(Ket, StudioExact,
                         ::testing::Values(ExactCase{"replaySteps60", true, 60},
                                           ExactCase{"composeAndPrepare30", false, 30}),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(SongFrames, AreTheCapturesPositionsAndEndWithTheShow) {
  const auto listed = SongFrames(kModule, 60, ShowEnd{12, 0});
  ASSERT_TRUE(std::holds_alternative<SongFrameList>(listed));
  const SongFrameList& list = std::get<SongFrameList>(listed);
  const std::vector<MusicPosition>& frames = list.Positions;
  ASSERT_EQ(list.Details.size(), frames.size());
  EXPECT_EQ(list.Orders, 13);
  OfflineMusic music;
  ASSERT_FALSE(music.Open(kModule));
  for (uint64_t frame = 0; frame < frames.size(); ++frame) {
    const MusicPosition p = music.Advance(SamplesForFrame(frame, 60));
    ASSERT_EQ(std::memcmp(&p, &frames[frame], sizeof p), 0) << frame;
    // Channel 0's level is the position's; the song keeps its speed and tempo in range.
    const MusicDetail& detail = list.Details[frame];
    ASSERT_FALSE(detail.Levels.empty());
    EXPECT_EQ(detail.Levels[0], p.MusicVU);
    EXPECT_GT(detail.Speed, 0);
    EXPECT_GT(detail.Tempo, 31);
  }
  EXPECT_EQ(frames.back().MusicOrder, 12);
  EXPECT_NE(frames[frames.size() - 2].MusicOrder, 12);
  const auto missing = SongFrames("/nonexistent.it", 60, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_FALSE(std::get<std::string>(missing).empty());
}

}  // namespace
}  // namespace ket
