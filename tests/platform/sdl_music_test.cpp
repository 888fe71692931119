// The music library on libopenmpt and SDL's dummy audio driver, on a real module.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "doubles/tiny_module.h"
#include "platform/sdl/sdl_platform.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;

// 3 orders of 8 rows at speed 2, tempo 250: a row lasts 2 * 2.5 / 250 s = 20 ms, an order
// 160 ms, the song 480 ms.
constexpr int kOrders = 3;
constexpr int kRows = 8;
constexpr int kRowMs = 20;

class SdlMusicTest : public ::testing::Test {
 protected:
  SdlMusicTest() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    directory_ = fs::temp_directory_path() /
                 ("ket_music_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(directory_);
    module_ = (directory_ / "tiny.it").string();
    EXPECT_TRUE(WriteFile(module_, MakeTinyModule(kOrders, kRows, 2, 250)));
  }
  ~SdlMusicTest() override { fs::remove_all(directory_); }

  fs::path directory_;
  std::string module_;
  SdlPlatform platform_;
  MusicLibrary& music_ = platform_.Music();
};

struct Sample {
  int32_t order, row, timeMs;
  float level;
};

TEST_F(SdlMusicTest, PositionFollowsTheAudioPlayed) {
  EXPECT_GE(music_.GetVersion(), 3.5f);
  ASSERT_TRUE(music_.Init(44100, 32, 2)) << music_.GetError();
  const SongHandle song = music_.LoadSong(module_.c_str());
  ASSERT_NE(song, SongHandle::None) << music_.GetError();
  EXPECT_TRUE(music_.SetMasterVolume(song, 255));
  EXPECT_EQ(music_.GetTime(song), 0);
  ASSERT_TRUE(music_.PlaySong(song));

  std::vector<Sample> samples;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    samples.push_back(
        {music_.GetOrder(song), music_.GetRow(song), music_.GetTime(song), music_.GetCurrentVU(0)});
    if (samples.back().timeMs >= kOrders * kRows * kRowMs - 2 * kRowMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  ASSERT_GE(samples.back().timeMs, kOrders * kRows * kRowMs - 2 * kRowMs) << "song stalled";

  float loudest = 0.0f;
  int32_t lastTime = 0;
  int32_t lastRowIndex = 0;
  for (const Sample& s : samples) {
    SCOPED_TRACE(::testing::Message()
                 << "order " << s.order << " row " << s.row << " at " << s.timeMs << " ms");
    EXPECT_GE(s.timeMs, lastTime);
    // The position is where the audio rendered so far has brought the song: one row per
    // 20 ms of it, give or take the row being crossed.
    const int32_t rowIndex = s.order * kRows + s.row;
    EXPECT_NEAR(rowIndex, s.timeMs / kRowMs, 1);
    EXPECT_GE(rowIndex, lastRowIndex);
    EXPECT_GE(s.level, 0.0f);
    EXPECT_LE(s.level, 1.0f);
    loudest = std::max(loudest, s.level);
    lastTime = s.timeMs;
    lastRowIndex = rowIndex;
  }
  EXPECT_EQ(samples.back().order, kOrders - 1);
  EXPECT_GT(loudest, 0.05f);  // channel 0 is heard

  EXPECT_TRUE(music_.StopSong(song));
  EXPECT_EQ(music_.GetCurrentVU(0), 0.0f);
  EXPECT_TRUE(music_.FreeSong(song));
  EXPECT_EQ(music_.GetOrder(song), 0);
  EXPECT_FALSE(music_.FreeSong(song));
  EXPECT_EQ(music_.GetError(), kMusicErrorInvalidParam);
  music_.Close();
}

TEST_F(SdlMusicTest, LoadFailuresGiveTheirCodes) {
  const std::string text = (directory_ / "notes.txt").string();
  ASSERT_TRUE(WriteFile(text, std::vector<uint8_t>(300, 'x')));
  const std::string empty = (directory_ / "empty.it").string();
  ASSERT_TRUE(WriteFile(empty, {}));
  const std::string missing = (directory_ / "vorn.it").string();

  EXPECT_EQ(music_.LoadSong(module_.c_str()), SongHandle::None);
  EXPECT_EQ(music_.GetError(), kMusicErrorUninitialised);

  ASSERT_TRUE(music_.Init(44100, 32, 2));
  EXPECT_FALSE(music_.Init(44100, 32, 2));
  EXPECT_EQ(music_.GetError(), kMusicErrorInitialised);

  const std::vector<std::pair<std::string, int32_t>> cases = {
      {missing, kMusicErrorFileNotFound},
      {text, kMusicErrorFileFormat},
      {empty, kMusicErrorFileFormat},
      {directory_.string(), kMusicErrorFileLoad},
  };
  for (const auto& [path, code] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(music_.LoadSong(path.c_str()), SongHandle::None);
    EXPECT_EQ(music_.GetError(), code);
  }
  EXPECT_NE(music_.LoadSong(module_.c_str()), SongHandle::None);

  music_.Close();
  EXPECT_EQ(music_.LoadSong(module_.c_str()), SongHandle::None);
  EXPECT_EQ(music_.GetError(), kMusicErrorUninitialised);
}

TEST_F(SdlMusicTest, NoAudioDeviceFailsInit) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(music_.Init(44100, 32, 2));
  EXPECT_EQ(music_.GetError(), kMusicErrorInit);
}

}  // namespace
}  // namespace ket::testing
