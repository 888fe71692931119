// The music clock over a scripted output: a device that plays every frame a known delay
// after its callback's schedule, with callbacks late or early, reports now and then taken
// at the wrong moment, and callbacks of any size. The position each frame reads must be the
// one heard at the frame's present time, never go back, and never mix two notes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "doubles/tiny_module.h"
#include "platform/openmpt/module_player.h"
#include "platform/openmpt/player_library.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::duration;
using std::chrono::duration_cast;

constexpr int32_t kRateHz = 44100;
// 6 orders of 8 rows at speed 2, tempo 250: 20 ms rows, 160 ms orders, a 960 ms song.
constexpr int kOrders = 6;
constexpr int kRows = 8;

SteadyTime AtSeconds(double seconds) {
  return SteadyTime{} + duration_cast<SteadyTime::duration>(duration<double>(seconds));
}

// A library whose output is driven by the test: it renders when the test says a callback
// runs, reports the heard points the test scripts and reads the position at virtual times.
class ScriptedLibrary final : public PlayerLibrary {
 public:
  using PlayerLibrary::RenderStream;
  std::vector<HeardPoint> Points;  // reported so far; the last one is the device's answer
  bool Reports = true;
  SteadyTime PresentAt{};

 protected:
  int32_t OpenOutput(int32_t rateHz) override { return rateHz; }
  void CloseOutput() override {}
  HeardPoint HeardStream() override {
    return Reports && !Points.empty() ? Points.back() : HeardPoint{};
  }
  SteadyTime ExpectedPresent() override { return PresentAt; }
};

struct Position {
  int32_t Order, Row;
  bool operator==(const Position&) const = default;
};

class MusicClockTest : public ::testing::Test {
 protected:
  MusicClockTest() {
    directory_ = fs::temp_directory_path() / ("ket_clock_" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    module_ = (directory_ / "tiny.it").string();
    EXPECT_TRUE(WriteFile(module_, MakeTinyModule(kOrders, kRows, 2, 250)));
  }
  ~MusicClockTest() override { fs::remove_all(directory_); }

  // The song's order and row after each number of frames, rendered one frame at a time.
  std::vector<Position> Truth() const {
    ModulePlayer player;
    const SongHandle song = player.Add(ModulePlayer::Read(module_.c_str()));
    player.Play(song);
    std::vector<Position> truth{{0, 0}};
    int16_t frame[2];
    while (player.Render(kRateHz, 1, frame) == 1) {
      truth.push_back({player.Order(song), player.Row(song)});
    }
    return truth;
  }

  fs::path directory_;
  std::string module_;
};

struct Case {
  const char* name;
  size_t callbackFrames;
  double delayMs;        // from a callback's schedule to the speaker, the device's own
  double jitterMs;       // callbacks this much late or early, uniformly
  int outlierEvery;      // every n-th report is stamped 15 ms late (0: none)
  double presentLeadMs;  // from reading the position to the frame on the screen
};

TEST_F(MusicClockTest, PositionIsTheOneHeardWhenTheFrameIsShown) {
  const Case cases[] = {
      {"a server's 10 ms requests", 441, 40.0, 0.5, 0, 8.0},
      {"SDL-sized callbacks", 1024, 60.0, 2.0, 0, 16.0},
      {"ALSA periods with stray reports", 256, 23.0, 1.0, 5, 4.0},
      {"small callbacks, no delay to speak of", 64, 3.0, 0.0, 0, 1.0},
      {"callbacks that split the notes' chunks", 1000, 80.0, 3.0, 3, 30.0},
  };
  const std::vector<Position> truth = Truth();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLibrary library;
    ASSERT_TRUE(library.Init(kRateHz, 32, 2));
    const SongHandle song = library.LoadSong(module_.c_str());
    ASSERT_NE(song, SongHandle::None);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-c.jitterMs, c.jitterMs);
    std::vector<int16_t> buffer(c.callbackFrames * 2);
    const double callbackS = static_cast<double>(c.callbackFrames) / kRateHz;
    const double delayS = c.delayMs / 1000.0;
    // Frame n of the stream is heard at n / rate + delay; callback k renders frames from
    // k * callbackFrames at about k * callbackS.
    int64_t streamFrames = 0;
    double callbackAtS = 0.0;
    auto callback = [&] {
      const double firedS = callbackAtS + jitter(random) / 1000.0;
      library.RenderStream(buffer.data(), c.callbackFrames);
      streamFrames += static_cast<int64_t>(c.callbackFrames);
      const double heardFrame = (firedS - delayS) * kRateHz;
      if (heardFrame >= 0.0) {
        // Strays among good reports (a median cannot tell which of the first two is good).
        const bool stray = c.outlierEvery > 0 &&
                           (library.Points.size() + 1) % static_cast<size_t>(c.outlierEvery) == 0;
        library.Points.push_back({.Valid = true,
                                  .Frame = std::llround(heardFrame),
                                  .At = AtSeconds(firedS + (stray ? 0.015 : 0.0))});
      }
      callbackAtS += callbackS;
    };
    // Some silence before the song starts: the song's frames are not the stream's.
    for (int k = 0; k < 5; ++k) callback();
    const int64_t songStart = streamFrames;
    ASSERT_TRUE(library.PlaySong(song));

    int32_t lastTimeMs = 0;
    int64_t checked = 0;
    const double frameS = 1.0 / 60.0;
    for (double nowS = static_cast<double>(songStart) / kRateHz; nowS < 0.9; nowS += frameS) {
      while (callbackAtS <= nowS) callback();
      const double shownS = nowS + c.presentLeadMs / 1000.0;
      library.PresentAt = AtSeconds(shownS);
      // The driver's order of calls.
      const int32_t row = library.GetRow(song);
      const Position read{library.GetOrder(song), row};
      const int32_t timeMs = library.GetTime(song);
      library.GetCurrentVU(0);
      const double heardSongFrame = (shownS - delayS) * kRateHz - static_cast<double>(songStart);
      SCOPED_TRACE(::testing::Message() << "at " << nowS << " s, heard frame " << heardSongFrame);
      EXPECT_GE(timeMs, lastTimeMs);
      lastTimeMs = timeMs;
      if (heardSongFrame < 0.0) {
        EXPECT_EQ(timeMs, 0);
        continue;
      }
      ++checked;
      const double heardMs = heardSongFrame * 1000.0 / kRateHz;
      // GetTime counts whole milliseconds of the nearest frame.
      EXPECT_NEAR(timeMs, heardMs, 1.0 + 1000.0 / kRateHz);
      // One note's order and row: the song's own position at most one chunk before.
      const auto frame = static_cast<int64_t>(timeMs) * kRateHz / 1000;
      bool found = false;
      for (int64_t f = std::max<int64_t>(0, frame - 200);
           f <= std::min<int64_t>(frame + 50, static_cast<int64_t>(truth.size()) - 1); ++f) {
        found = found || truth[static_cast<size_t>(f)] == read;
      }
      EXPECT_TRUE(found) << "order " << read.Order << " row " << read.Row;
    }
    EXPECT_GT(checked, 40);
    EXPECT_GE(lastTimeMs, 700);
    library.Close();
  }
}

// An output that cannot tell when it is heard leaves the position where the audio rendered
// has brought the song; a device whose reports go back in time does not take the position
// back; and each snapshot answers each of the four queries once, so a repeated query reads
// the music again.
TEST_F(MusicClockTest, RenderedWithoutReportsNeverBackAndOneAnswerPerSnapshot) {
  ScriptedLibrary library;
  ASSERT_TRUE(library.Init(kRateHz, 32, 2));
  const SongHandle song = library.LoadSong(module_.c_str());
  ASSERT_TRUE(library.PlaySong(song));
  std::vector<int16_t> buffer(4410 * 2);
  library.RenderStream(buffer.data(), 4410);
  library.RenderStream(buffer.data(), 4410);
  library.Points.push_back({.Valid = true, .Frame = 4410, .At = AtSeconds(1.0)});
  library.PresentAt = AtSeconds(1.05);
  EXPECT_EQ(library.GetRow(song), 7);  // frame 6615 heard: 150 ms into the song
  EXPECT_EQ(library.GetOrder(song), 0);
  library.RenderStream(buffer.data(), 4410);
  // The same snapshot still answers time and level, though more audio was rendered since.
  EXPECT_EQ(library.GetTime(song), 150);
  library.GetCurrentVU(0);
  library.PresentAt = AtSeconds(1.07);
  EXPECT_EQ(library.GetTime(song), 170);  // answered before: a new snapshot
  // A report that takes the stream back by 50 ms: the position does not follow it.
  library.Points.push_back({.Valid = true, .Frame = 2205, .At = AtSeconds(1.06)});
  library.PresentAt = AtSeconds(1.07);
  EXPECT_GE(library.GetTime(song), 170);
  // The median of the reports carried forward at the rate: one stray report moves nothing.
  library.Points.push_back({.Valid = true, .Frame = 8820, .At = AtSeconds(1.1)});
  library.Points.push_back({.Valid = true, .Frame = 8820 + 441, .At = AtSeconds(1.11)});
  library.Points.push_back({.Valid = true, .Frame = 8820 + 882, .At = AtSeconds(1.12)});
  library.PresentAt = AtSeconds(1.15);
  EXPECT_EQ(library.GetTime(song), 250);
  // Never past what was rendered (300 ms), however far the clock has run.
  library.PresentAt = AtSeconds(9.0);
  EXPECT_EQ(library.GetTime(song), 300);
  // An output without reports: the audio rendered.
  library.Reports = false;
  library.RenderStream(buffer.data(), 4410);
  EXPECT_EQ(library.GetTime(song), 400);
  library.Close();
}

}  // namespace
}  // namespace ket::testing
