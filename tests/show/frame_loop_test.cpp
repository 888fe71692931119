// The one frame loop on a scripted clock: the steps of a pass in their order, and each way
// a run ends (the show's end, a quit request during the pass, the consumer complete, the
// clock run out, a step's failure) with the frames it counts.
#include "show/frame_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/screen.h"

namespace ket {
namespace {

// Frame n is at order n / 2, row n % 2, time 10 n; the clock runs out after `length` frames.
class ScriptedFrameClock final : public FrameClock {
 public:
  explicit ScriptedFrameClock(uint64_t length) : length_(length) {}
  std::optional<MusicPosition> NextFrame() override {
    if (next_ >= length_) return std::nullopt;
    const auto n = static_cast<int32_t>(next_++);
    return MusicPosition{n / 2, n % 2, 10 * n, 0.5f};
  }

 private:
  uint64_t length_;
  uint64_t next_ = 0;
};

std::string At(const MusicPosition& p) {
  return std::to_string(p.MusicOrder) + ":" + std::to_string(p.MusicRow);
}

TEST(RunFrames, APassComposesPresentsTellsHandlesAndClears) {
  ResetSharedState();
  std::vector<uint32_t> pixels(4 * 2, 0);
  Screen = ScreenState{.ScreenWidth = 4, .ScreenHeight = 2, .ScreenBuffer = pixels.data()};
  std::vector<std::string> log;
  const ShowOperations show{
      .PrepareShow = nullptr,
      .ComposeFrame =
          [&](FrameContext frame) {
            // The context is a copy of what Show and Screen hold for this frame.
            log.push_back("compose " + At(frame.Position) + " t" +
                          std::to_string(frame.Position.MusicTime) +
                          (At(Show) == At(frame.Position) ? " =Show" : "") +
                          (frame.Canvas.pixels == pixels.data() && frame.Canvas.width == 4 &&
                                   frame.Canvas.height == 2 && frame.Canvas.pitch == 4
                               ? " =Screen"
                               : ""));
          },
      .ReleaseShow = nullptr,
      .End = ShowEnd{1, 0}};
  FrameLoopSteps steps;
  steps.Surface = {[&] { log.push_back("present"); }, [&] { log.push_back("clear"); }};
  steps.Presented = [&](uint64_t n, const MusicPosition& p) {
    log.push_back("presented " + std::to_string(n) + " " + At(p));
  };
  steps.Handle = [&](uint64_t n, const MusicPosition&) -> std::optional<std::string> {
    log.push_back("handle " + std::to_string(n));
    return std::nullopt;
  };
  steps.Progress = [&](uint64_t frames, const MusicPosition&, bool last) {
    log.push_back("progress " + std::to_string(frames) + (last ? " last" : ""));
  };
  ScriptedFrameClock clock(100);
  const FrameRun run = RunFrames(show, clock, steps);
  EXPECT_EQ(run.Frames, 3u);
  EXPECT_FALSE(run.ClockEnded);
  EXPECT_EQ(run.Failure, std::nullopt);
  EXPECT_TRUE(Show.QuitRequested);
  const std::vector<std::string> expected = {"compose 0:0 t0 =Show =Screen",
                                             "present",
                                             "presented 0 0:0",
                                             "handle 0",
                                             "clear",
                                             "progress 1",
                                             "compose 0:1 t10 =Show =Screen",
                                             "present",
                                             "presented 1 0:1",
                                             "handle 1",
                                             "clear",
                                             "progress 2",
                                             "compose 1:0 t20 =Show =Screen",
                                             "present",
                                             "presented 2 1:0",
                                             "handle 2",
                                             "clear",
                                             "progress 3 last"};
  EXPECT_EQ(log, expected);
  ResetSharedState();
}

TEST(RunFrames, EndsWhereTheShowTheViewerTheConsumerOrTheClockSays) {
  struct Case {
    const char* name;
    std::optional<ShowEnd> end;
    uint64_t clockFrames;
    int quitInFrame;    // the show sets QuitRequested while composing this frame, -1 never
    int completeAfter;  // Complete() is true once this many frames were handled, -1 never
    int failInFrame;    // Handle gives a reason in this frame, -1 never
    uint64_t frames;    // whole passes counted
    bool clockEnded;
    bool quitRequested;
  };
  const std::vector<Case> cases = {
      {"the show's end", ShowEnd{2, 1}, 100, -1, -1, -1, 6, false, true},
      {"a quit during the pass", ShowEnd{12, 0}, 100, 3, -1, -1, 4, false, true},
      {"the consumer complete", ShowEnd{12, 0}, 100, -1, 5, -1, 5, false, false},
      {"the clock run out", std::nullopt, 7, -1, -1, -1, 7, true, false},
      {"the clock run out before the end", ShowEnd{12, 0}, 3, -1, -1, -1, 3, true, false},
      {"a failing step, not counted", ShowEnd{12, 0}, 100, -1, -1, 2, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSharedState();
    std::vector<uint32_t> pixels(4, 0);
    Screen = ScreenState{.ScreenWidth = 2, .ScreenHeight = 2, .ScreenBuffer = pixels.data()};
    int composed = 0, handled = 0, cleared = 0;
    const ShowOperations show{.PrepareShow = nullptr,
                              .ComposeFrame =
                                  [&](FrameContext) {
                                    if (composed++ == c.quitInFrame) Show.QuitRequested = true;
                                  },
                              .ReleaseShow = nullptr,
                              .End = c.end};
    FrameLoopSteps steps;
    steps.Surface = {[] {}, [&] { ++cleared; }};
    steps.Handle = [&](uint64_t n, const MusicPosition&) -> std::optional<std::string> {
      ++handled;
      if (static_cast<int>(n) == c.failInFrame) return "disk full";
      return std::nullopt;
    };
    steps.Complete = [&] { return handled == c.completeAfter; };
    ScriptedFrameClock clock(c.clockFrames);
    const FrameRun run = RunFrames(show, clock, steps);
    EXPECT_EQ(run.Frames, c.frames);
    EXPECT_EQ(run.ClockEnded, c.clockEnded);
    EXPECT_EQ(run.Failure.has_value(), c.failInFrame >= 0);
    EXPECT_EQ(Show.QuitRequested, c.quitRequested);
    // A failing pass stops before its clear; every whole pass was cleared.
    EXPECT_EQ(cleared, static_cast<int>(c.frames));
  }
  ResetSharedState();
}

}  // namespace
}  // namespace ket
