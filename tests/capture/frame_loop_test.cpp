// The offline frame loop on a scripted clock and sink: the order of its steps, where it
// ends (the show's end, a complete sink, the song's end, a failing sink) and the frames'
// shares of the sample rate.
#include "capture/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/capture_display.h"
#include "capture/offline_music.h"
#include "capture_support.h"
#include "common/screen.h"
#include "doubles/tiny_module.h"
#include "golden.h"
#include "show/timeline.h"

namespace ket {
namespace {

// A song of `rows` rows per order; each Advance moves one row on. It ends after `length`
// advances.
class ScriptedClock : public RenderedMusic {
 public:
  ScriptedClock(int32_t rows, uint64_t length) : rows_(rows), length_(length) {}
  MusicPosition Advance(uint32_t samples) override {
    audio_.assign(static_cast<size_t>(samples) * 2, 1);
    if (advances_++ >= length_) {
      audio_.clear();
      ended_ = true;
      return {};
    }
    const auto row = static_cast<int32_t>(advances_ - 1);
    return MusicPosition{row / rows_, row % rows_, row * 10, 0.5f};
  }
  bool Ended() const override { return ended_; }
  const std::vector<int16_t>& Audio() const override { return audio_; }

 private:
  int32_t rows_;
  uint64_t length_;
  uint64_t advances_ = 0;
  bool ended_ = false;
  std::vector<int16_t> audio_;
};

class RecordingSink : public FrameSink {
 public:
  std::optional<std::string> TakeAudio(const std::vector<int16_t>& interleaved) override {
    log.push_back("audio " + std::to_string(interleaved.size()));
    return std::nullopt;
  }
  std::optional<std::string> TakeFrame(uint64_t frame, const MusicPosition& p) override {
    log.push_back("frame " + std::to_string(frame) + " " + std::to_string(p.MusicOrder) + ":" +
                  std::to_string(p.MusicRow));
    if (frame == failAt) return "disk full";
    return std::nullopt;
  }
  bool Complete() const override { return completeAfter > 0 && log.size() >= completeAfter; }

  std::vector<std::string> log;
  uint64_t failAt = ~uint64_t{0};
  size_t completeAfter = 0;
};

struct LoopRun {
  FrameLoopEnd end;
  std::vector<std::string> log;
};

LoopRun RunOn(ScriptedClock& clock, RecordingSink& sink, uint32_t fps = 44100,
              std::optional<ShowEnd> end = ShowEnd{12, 0}) {
  LoopRun run;
  ShowOperations show{[&] { run.log.push_back("prepare"); },
                      [&](FrameContext frame) {
                        run.log.push_back("compose " + std::to_string(frame.Position.MusicOrder) +
                                          ":" + std::to_string(frame.Position.MusicRow));
                      },
                      [&] { run.log.push_back("release"); }, end};
  FrameSurface surface{[&] { run.log.push_back("present"); }, [&] { run.log.push_back("clear"); }};
  run.end = RunFrameLoop(
      show, clock, fps, surface, sink, [&](uint64_t frames, const MusicPosition&, bool last) {
        run.log.push_back("progress " + std::to_string(frames) + (last ? " last" : ""));
      });
  return run;
}

TEST(FrameLoop, EndsAfterTheFirstFrameOfTheShowsLastOrder) {
  ScriptedClock clock(2, 1000);
  RecordingSink sink;
  const LoopRun run = RunOn(clock, sink);
  EXPECT_EQ(run.end.Frames, 25u);  // orders 0..11 of two rows, then the first of order 12
  EXPECT_FALSE(run.end.SongEnded);
  EXPECT_EQ(run.end.Failure, std::nullopt);
  EXPECT_EQ(sink.log.back(), "frame 24 12:0");
  ASSERT_GE(run.log.size(), 6u);
  const std::vector<std::string> first(run.log.begin(), run.log.begin() + 5);
  EXPECT_EQ(first,
            (std::vector<std::string>{"prepare", "compose 0:0", "present", "clear", "progress 1"}));
  EXPECT_EQ(run.log[run.log.size() - 2], "progress 25 last");
  EXPECT_EQ(run.log.back(), "release");
}

TEST(FrameLoop, AShowOfItsOwnEndsWhereItSaysOrWithItsMusic) {
  struct Case {
    const char* name;
    std::optional<ShowEnd> end;
    uint64_t frames;
    bool songEnded;  // stopped early, before the show's end
    const char* lastFrame;
  };
  // Two rows an order, one frame a row, sound for 20 frames (orders 0..9).
  const std::vector<Case> cases = {
      {"its own row", ShowEnd{3, 1}, 8, false, "frame 7 3:1"},
      {"its own order", ShowEnd{5, 0}, 11, false, "frame 10 5:0"},
      {"no end: the music's end", std::nullopt, 20, false, "frame 19 9:1"},
      {"an end the music never reaches", ShowEnd{12, 0}, 20, true, "frame 19 9:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedClock clock(2, 20);
    RecordingSink sink;
    const LoopRun run = RunOn(clock, sink, 44100, c.end);
    EXPECT_EQ(run.end.Frames, c.frames);
    EXPECT_EQ(run.end.SongEnded, c.songEnded);
    EXPECT_EQ(run.end.Failure, std::nullopt);
    const auto frame = std::find_if(sink.log.rbegin(), sink.log.rend(),
                                    [](const std::string& l) { return l.starts_with("frame"); });
    ASSERT_NE(frame, sink.log.rend());
    EXPECT_EQ(*frame, c.lastFrame);
    EXPECT_EQ(run.log.back(), "release");
  }
}

TEST(FrameLoop, EndsWhenTheSinkIsCompleteTheSongEndsOrTheSinkFails) {
  {
    ScriptedClock clock(4, 1000);
    RecordingSink sink;
    sink.completeAfter = 6;  // three frames of audio and picture
    const LoopRun run = RunOn(clock, sink);
    EXPECT_EQ(run.end.Frames, 3u);
    EXPECT_EQ(run.log.back(), "release");
  }
  {
    ScriptedClock clock(4, 5);
    RecordingSink sink;
    const LoopRun run = RunOn(clock, sink);
    EXPECT_TRUE(run.end.SongEnded);
    EXPECT_EQ(run.end.Frames, 5u);
    // The song's last sound still reaches the sink, with no frame after it.
    EXPECT_EQ(sink.log.back(), "audio 0");
    EXPECT_EQ(sink.log[sink.log.size() - 2], "frame 4 1:0");
  }
  {
    ScriptedClock clock(4, 1000);
    RecordingSink sink;
    sink.failAt = 2;
    const LoopRun run = RunOn(clock, sink);
    EXPECT_EQ(run.end.Failure, "disk full");
    EXPECT_EQ(run.log.back(), "release");
    EXPECT_EQ(run.log[run.log.size() - 2], "present");  // neither cleared nor reported
  }
}

// Everything a capture writes: every sound in order, and each frame's position and pixels.
class KeepingSink : public FrameSink {
 public:
  explicit KeepingSink(const CaptureDisplay& display, int32_t height)
      : display_(display), height_(height) {}
  std::optional<std::string> TakeAudio(const std::vector<int16_t>& interleaved) override {
    audio.insert(audio.end(), interleaved.begin(), interleaved.end());
    return std::nullopt;
  }
  std::optional<std::string> TakeFrame(uint64_t frame, const MusicPosition& p) override {
    frames.push_back(std::to_string(frame) + " " + std::to_string(p.MusicOrder) + ":" +
                     std::to_string(p.MusicRow) + " " + std::to_string(p.MusicTime) + " " +
                     std::to_string(golden::Fnv1a(
                         display_.Pixels(), static_cast<size_t>(display_.Pitch()) * height_)));
    return std::nullopt;
  }
  bool Complete() const override { return frames.size() == completeAfter; }

  std::vector<int16_t> audio;
  std::vector<std::string> frames;
  size_t completeAfter = 0;

 private:
  const CaptureDisplay& display_;
  int32_t height_;
};

// ket's own show at 640x480 over a short module: with the music rendered ahead on its own
// thread, the frames, their positions and the sound are those of the loop advancing the
// clock itself, whether the show runs to its end or the sink stops it early.
TEST(FrameLoop, MusicAheadGivesTheFramesAndSoundOfMusicInStep) {
  const testing::ScratchDir dir{"frame_loop_ahead"};
  ASSERT_TRUE(testing::WriteFile(dir / "short.it", testing::MakeTinyModule(13, 4, 3, 125)));
  for (const size_t completeAfter : {size_t{0}, size_t{9}}) {
    SCOPED_TRACE(completeAfter);
    std::vector<int16_t> audio[2];
    std::vector<std::string> frames[2];
    for (const MusicThread musicThread : {MusicThread::InStep, MusicThread::Ahead}) {
      const int run = musicThread == MusicThread::Ahead;
      OfflineMusic music;
      ASSERT_EQ(music.Open(dir / "short.it"), std::nullopt);
      CaptureDisplay display(640, 480, 24, "test");
      KeepingSink sink(display, 480);
      sink.completeAfter = completeAfter;
      const FrameLoopEnd end = RunFrameLoop(
          KetShow(), music, 25, FrameSurface{[&] { display.Present(); }, [&] { display.Clear(); }},
          sink, nullptr, musicThread);
      EXPECT_EQ(end.Failure, std::nullopt);
      EXPECT_EQ(end.Frames, sink.frames.size());
      audio[run] = std::move(sink.audio);
      frames[run] = std::move(sink.frames);
    }
    if (completeAfter != 0) {
      EXPECT_EQ(frames[0].size(), completeAfter);
    } else {
      ASSERT_FALSE(frames[0].empty());
      EXPECT_NE(frames[0].back().find(" 12:0 "), std::string::npos);  // the show's end
    }
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_TRUE(audio[1] == audio[0]);
    EXPECT_GT(audio[0].size(), 0u);
  }
}

// A clock that fails on its fourth Advance: with the music ahead on its own thread, the
// failure still reaches the caller, after the three frames before it, as it does in step.
TEST(FrameLoop, AClockThatThrowsStopsTheLoopAtItsFrameEitherWay) {
  class FailingClock : public ScriptedClock {
   public:
    FailingClock() : ScriptedClock(4, 1000) {}
    MusicPosition Advance(uint32_t samples) override {
      if (++calls_ == 4) throw std::runtime_error("the module broke");
      return ScriptedClock::Advance(samples);
    }

   private:
    int calls_ = 0;
  };
  for (const MusicThread musicThread : {MusicThread::InStep, MusicThread::Ahead}) {
    FailingClock clock;
    RecordingSink sink;
    ShowOperations show{[] {}, [](FrameContext) {}, [] {}, ShowEnd{12, 0}};
    FrameSurface surface{[] {}, [] {}};
    EXPECT_THROW(RunFrameLoop(show, clock, 50, surface, sink, nullptr, musicThread),
                 std::runtime_error);
    EXPECT_EQ(sink.log.back(), "frame 2 0:2");
  }
}

TEST(FrameLoop, FramesShareTheSampleRateExactly) {
  for (const uint32_t fps : {1u, 7u, 25u, 60u, 1000u}) {
    uint64_t total = 0;
    uint32_t low = ~0u, high = 0;
    for (uint64_t frame = 0; frame < fps * 3; ++frame) {
      const uint32_t samples = SamplesForFrame(frame, fps);
      total += samples;
      low = std::min(low, samples);
      high = std::max(high, samples);
    }
    EXPECT_EQ(total, 3u * 44100u) << fps;
    EXPECT_LE(high - low, 1u) << fps;
  }
}

}  // namespace
}  // namespace ket
