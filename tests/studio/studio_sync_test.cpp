// ket-studio in a private X server, playing through a private PulseAudio whose null sink is
// recorded, driven by its keys: played, paused, played on into a loop that wraps twice and
// sought while playing. Its frame log against the recording: every frame shown while playing
// is drawn from the sound leaving the sink as it is shown (the figures the show itself is
// held to), paused frames do not move and the sink is silent, each wrap shows the loop's in
// row as its sound is heard, and a seek's frame waits no longer than the output's delay.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/xserver.h"
#include "sync/sync_harness.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A frame per millisecond: the studio shows only its own frames, so at its default 60 a
// frame could be up to 8 ms from the sound by rounding alone; at 1,000 the frames are as
// fine as the log's times and the show's own figures apply.
constexpr const char* kFps = "1000";
constexpr double kMsPerRow = 62.5;  // vorn.it: speed 3 at tempo 120

struct PlayingRun {
  size_t First = 0, Last = 0;  // lines of the log
  int64_t WallUs(const std::vector<sync::FrameLine>& log) const {
    return log[Last].WallUs - log[First].WallUs;
  }
};

// The runs in which the picture moves on with the wall clock: each line's time a little later
// than the one before, by about the wall time between them. A pause, a seek's wait for its
// music, a seek and a wrap each end one.
std::vector<PlayingRun> PlayingRuns(const std::vector<sync::FrameLine>& log) {
  std::vector<PlayingRun> runs;
  for (size_t i = 1; i < log.size(); ++i) {
    const double stepMs = log[i].TimeMs - log[i - 1].TimeMs;
    const double wallMs = static_cast<double>(log[i].WallUs - log[i - 1].WallUs) / 1000.0;
    if (stepMs <= 0 || std::fabs(stepMs - wallMs) > 30.0) continue;
    if (!runs.empty() && runs.back().Last == i - 1) {
      runs.back().Last = i;
    } else {
      runs.push_back({i - 1, i});
    }
  }
  return runs;
}

class StudioSyncTest : public ::testing::Test {
 protected:
  StudioSyncTest() {
    directory_ = fs::temp_directory_path() / ("ket_studio_sync_" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  ~StudioSyncTest() override {
    if (studio_ > 0) Stop(studio_);
    if (recorder_ > 0) Stop(recorder_);
    x_.reset();
    server_.Stop();
    if (!HasFailure()) fs::remove_all(directory_);
  }
  std::string Err() const { return ReadText(directory_ / "studio.err"); }

  fs::path directory_;
  sync::SoundServer server_;
  std::unique_ptr<XServer> x_;
  pid_t recorder_ = 0;
  pid_t studio_ = 0;
};

TEST_F(StudioSyncTest, PlayPauseSeekAndLoopKeepMusicAndPictureTogether) {
  // The sound the picture is measured against: the capture's own rendering of the song.
  const auto [captured, captureLog] =
      Shell(std::string(KET_CAPTURE) + " --size 320x240 --fps 1 --quiet --out " +
            (directory_ / "reference").string());
  ASSERT_TRUE(captured) << captureLog;
  const std::vector<int16_t> reference = sync::LoadWav(directory_ / "reference" / "audio.wav");
  ASSERT_GT(reference.size(), 60u * sync::kRateHz);

  ASSERT_TRUE(server_.Start(directory_ / "pulse")) << server_.Error();
  setenv("PULSE_SERVER", server_.Environment().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  recorder_ = Spawn({SYNC_RECORD, (directory_ / "monitor").string()}, directory_,
                    directory_ / "record.out", directory_ / "record.err");
  ASSERT_TRUE(Eventually([&] { return ReadText(directory_ / "record.out") == "recording\n"; }, 10s))
      << ReadText(directory_ / "record.err");
  x_ = std::make_unique<XServer>(directory_);
  ASSERT_TRUE(x_->Start(true)) << x_->Error();
  const fs::path log = directory_ / "frames.log";
  studio_ = Spawn({KET_STUDIO, "--fps", kFps, "--frame-log", log.string()}, directory_,
                  directory_ / "studio.out", directory_ / "studio.err");
  const std::string window = WindowTitled("ket-studio", 60s);
  ASSERT_FALSE(window.empty()) << Err();

  // The loop: 2:0 to 2:48, 49 rows (3.06 s). Then to 1:64, four seconds before it, paused.
  PressKey(window, "g 2 colon 0 Return bracketleft Down Down Down bracketright l");
  PressKey(window, "g 1 colon 6 4 Return");
  std::this_thread::sleep_for(1s);
  PressKey(window, "space");  // plays 1:64 to about 1:112
  std::this_thread::sleep_for(3s);
  PressKey(window, "space");  // paused
  std::this_thread::sleep_for(1500ms);
  PressKey(window, "space");  // on into the loop (in a second), round it twice, and on
  std::this_thread::sleep_for(9500ms);
  PressKey(window, "Next");  // sought while playing: 3:0, past the loop, which it leaves
  std::this_thread::sleep_for(3500ms);
  PressKey(window, "period");  // a frame on, which pauses, and silences the music too
  std::this_thread::sleep_for(1500ms);
  PressKey(window, "Escape");
  const std::optional<int> code = WaitFor(studio_, 30s);
  ASSERT_TRUE(code);
  studio_ = 0;
  EXPECT_EQ(*code, 0) << Err();
  kill(recorder_, SIGTERM);
  EXPECT_EQ(WaitFor(recorder_, 10s), 0) << ReadText(directory_ / "record.err");
  recorder_ = 0;
  EXPECT_EQ(Err().find("playing without sound"), std::string::npos) << Err();

  const std::vector<sync::FrameLine> lines = sync::LoadFrameLog(log);
  ASSERT_GT(lines.size(), 500u) << Err();
  sync::Recording recording;
  ASSERT_TRUE(sync::LoadRecording(directory_ / "monitor", recording));

  // Every run of playing long enough to find its sound in the recording (the harness looks
  // half a second past the sound's start, over two seconds): its frames against the sound
  // leaving the sink when each was shown.
  const std::vector<PlayingRun> runs = PlayingRuns(lines);
  size_t measured = 0;
  for (const PlayingRun& run : runs) {
    if (run.WallUs(lines) < 2'700'000) continue;
    const sync::FrameLine& first = lines[run.First];
    const sync::FrameLine& last = lines[run.Last];
    SCOPED_TRACE("the run from " + std::to_string(first.Order) + ":" + std::to_string(first.Row));
    // The recording while the run was shown, and the song around where the picture says it
    // is, starting at a whole 10 ms so that the log's times shift exactly.
    sync::Recording heard;
    const auto recordedAt = [&](int64_t wallUs) {
      return std::clamp<int64_t>(
          std::llround((static_cast<double>(wallUs) - recording.FirstFrameWallUs) * sync::kRateHz /
                       1e6),
          0, static_cast<int64_t>(recording.Frames()));
    };
    const int64_t from = recordedAt(first.WallUs), to = recordedAt(last.WallUs);
    heard.Samples.assign(recording.Samples.begin() + 2 * from, recording.Samples.begin() + 2 * to);
    heard.FirstFrameWallUs =
        recording.FirstFrameWallUs + static_cast<double>(from) * 1e6 / sync::kRateHz;
    // The engine's seek starts no note that was sounding before the row it seeks to, so the
    // first second after a seek can lack voices the song has there: the match is looked for
    // past it (the harness starts half a second after the first sound), silencing it in the
    // copy the match is made on; every line of the run is still measured.
    const int64_t quiet =
        std::min<int64_t>(sync::kRateHz, (to - from) - 2600 * sync::kRateHz / 1000);
    std::fill(heard.Samples.begin(), heard.Samples.begin() + 2 * std::max<int64_t>(0, quiet), 0);
    const int32_t songFromMs = std::max(0, (first.TimeMs - 1000) / 10 * 10);
    const int32_t songToMs = last.TimeMs + 1000;
    const auto songFrame = [](int32_t ms) { return static_cast<size_t>(ms) / 10 * 441; };
    ASSERT_LE(songFrame(songToMs) * 2, reference.size());
    const std::vector<int16_t> song(reference.begin() + 2 * songFrame(songFromMs),
                                    reference.begin() + 2 * songFrame(songToMs));
    std::vector<sync::FrameLine> shifted(lines.begin() + run.First, lines.begin() + run.Last + 1);
    for (sync::FrameLine& line : shifted) line.TimeMs -= songFromMs;
    const std::optional<sync::LeadFigures> lead = sync::MeasureLead(shifted, heard, song);
    ASSERT_TRUE(lead) << "the sound heard is not the song where the picture is: lines " << run.First
                      << " to " << run.Last << ", recorded frames " << from << " to " << to
                      << " of " << recording.Frames() << "; in the whole song at "
                      << sync::FindSongOffset(heard.Samples, reference).value_or(-1);
    std::printf("[%d:%d to %d:%d] %s\n", first.Order, first.Row, last.Order, last.Row,
                sync::Describe(*lead).c_str());
    std::fflush(stdout);
    EXPECT_GT(lead->Frames, 100u);
    EXPECT_LE(lead->MedianAbsMs, 3.0);
    EXPECT_LE(lead->P95AbsMs, 8.0);
    ++measured;
  }
  // The first play, the play on into the loop, its second pass and the play after the seek.
  EXPECT_GE(measured, 4u);

  // Paused at 1:64, at the pause and after the step: the same frame, line after line, and no
  // sound.
  size_t still = 0, quietChecked = 0;
  for (size_t i = 0; i < lines.size();) {
    size_t end = i;
    while (end + 1 < lines.size() && lines[end + 1].TimeMs == lines[i].TimeMs) ++end;
    const int64_t spanUs = lines[end].WallUs - lines[i].WallUs;
    if (spanUs > 800'000) {
      SCOPED_TRACE("paused at " + std::to_string(lines[i].Order) + ":" +
                   std::to_string(lines[i].Row));
      for (size_t k = i; k <= end; ++k) {
        EXPECT_EQ(lines[k].Order, lines[i].Order);
        EXPECT_EQ(lines[k].Row, lines[i].Row);
        EXPECT_EQ(lines[k].Level, lines[i].Level);
      }
      // Past the sound already on its way to the sink when the pause came.
      const auto recorded = [&](int64_t wallUs) {
        return static_cast<size_t>(std::max(
            0.0, (static_cast<double>(wallUs) - recording.FirstFrameWallUs) * sync::kRateHz / 1e6));
      };
      const size_t quietFrom = recorded(lines[i].WallUs + 200'000);
      // Until a little before the music played again reached the sink.
      const size_t quietTo = std::min(recorded(lines[end].WallUs - 100'000), recording.Frames());
      // (Only where the recording has it: the sink's monitor starts with the studio's sound.)
      if (quietTo > quietFrom) {
        int peak = 0;
        for (size_t f = quietFrom; f < quietTo; ++f) {
          peak = std::max(
              {peak, std::abs(recording.Samples[2 * f]), std::abs(recording.Samples[2 * f + 1])});
        }
        EXPECT_EQ(peak, 0) << "the music goes on while paused";
        ++quietChecked;
      }
      ++still;
    }
    i = end + 1;
  }
  EXPECT_GE(still, 3u);
  EXPECT_GE(quietChecked, 2u);  // the pause and the step: the sink's recording has both

  // Each jump back is the loop's wrap: from its out row (never past it) to its in row; each
  // forward jump is the seek to 3:0, shown until its music is heard, no longer than the
  // output's delay.
  ASSERT_FALSE(runs.empty());
  size_t wraps = 0, seeks = 0;
  for (size_t i = runs.front().First + 1; i < lines.size(); ++i) {
    const sync::FrameLine& before = lines[i - 1];
    const sync::FrameLine& after = lines[i];
    if (after.TimeMs < before.TimeMs) {
      SCOPED_TRACE("a jump back at line " + std::to_string(i));
      EXPECT_EQ(before.Order, 2);
      EXPECT_EQ(before.Row, 48);
      EXPECT_EQ(after.Order, 2);
      EXPECT_EQ(after.Row, 0);
      ++wraps;
    } else if (after.TimeMs - before.TimeMs > 4 * kMsPerRow) {
      SCOPED_TRACE("a jump on at line " + std::to_string(i));
      if (after.Order == 3 && after.Row == 0) {
        size_t held = i;
        while (held + 1 < lines.size() && lines[held + 1].TimeMs == after.TimeMs) ++held;
        EXPECT_LE(lines[held].WallUs - after.WallUs, 150'000);
        ++seeks;
      }
    }
  }
  EXPECT_EQ(wraps, 2u);
  EXPECT_EQ(seeks, 1u);
}

}  // namespace
}  // namespace ket::testing
