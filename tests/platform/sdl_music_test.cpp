// The music library on libopenmpt and SDL's dummy audio driver, on a real module.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "doubles/tiny_module.h"
#include "platform/sdl/sdl_parts.h"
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
  // On a busy machine the last poll can come after the song's end, where the engine no
  // longer reports the song's position; the checks below take the song's own samples.
  while (samples.size() > 1 && samples.back().timeMs >= kOrders * kRows * kRowMs) {
    samples.pop_back();
  }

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
  // The engine would play a cut module with silence for the rest; it is refused instead.
  std::vector<uint8_t> module = MakeTinyModule(kOrders, kRows, 2, 250);
  module.resize(module.size() - 1);
  const std::string cut = (directory_ / "cut.it").string();
  ASSERT_TRUE(WriteFile(cut, module));
  // Far larger than any module: refused before it is read (sparse, so it costs no disk).
  const std::string huge = (directory_ / "huge.it").string();
  ASSERT_TRUE(WriteFile(huge, MakeTinyModule(kOrders, kRows, 2, 250)));
  fs::resize_file(huge, uint64_t{3} << 30);

  EXPECT_EQ(music_.LoadSong(module_.c_str()), SongHandle::None);
  EXPECT_EQ(music_.GetError(), kMusicErrorUninitialised);

  ASSERT_TRUE(music_.Init(44100, 32, 2));
  EXPECT_FALSE(music_.Init(44100, 32, 2));
  EXPECT_EQ(music_.GetError(), kMusicErrorInitialised);

  const std::vector<std::pair<std::string, int32_t>> cases = {
      {missing, kMusicErrorFileNotFound}, {text, kMusicErrorFileFormat},
      {empty, kMusicErrorFileFormat},     {directory_.string(), kMusicErrorFileLoad},
      {cut, kMusicErrorFileLoad},         {huge, kMusicErrorMemory},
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

// Without a usable sound device the song still plays, in silence and in real time, and one
// line on standard error says so, once the song plays (a run that fails before that, say
// on a missing module, says nothing about sound).
TEST_F(SdlMusicTest, NoSoundDevicePlaysInSilenceInRealTime) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ::testing::internal::CaptureStderr();
  const bool started = music_.Init(44100, 32, 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(started) << music_.GetError();

  const SongHandle song = music_.LoadSong(module_.c_str());
  ASSERT_NE(song, SongHandle::None) << music_.GetError();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(music_.PlaySong(song));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("ket: no sound device ("), 0u) << err;
  EXPECT_NE(err.find("the music plays in silence\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int32_t timeMs = music_.GetTime(song);
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
  // Real time: neither stalled nor raced ahead (a buffer of 1024 frames is 23 ms).
  EXPECT_GE(timeMs, 150);
  EXPECT_LE(timeMs, elapsedMs + 50);
  EXPECT_GT(music_.GetOrder(song) * kRows + music_.GetRow(song), 0);
  music_.Close();
}

// The failure stays for audio that cannot start at all, not even silently.
TEST_F(SdlMusicTest, AudioThatCannotStartFailsInit) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const std::unique_ptr<MusicLibrary> music = sdl::MakeMusicLibrary(false);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(music->Init(44100, 32, 2));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(music->GetError(), kMusicErrorInit);
  EXPECT_EQ(music->LoadSong(module_.c_str()), SongHandle::None);
  EXPECT_EQ(music->GetError(), kMusicErrorUninitialised);
}

}  // namespace
}  // namespace ket::testing
