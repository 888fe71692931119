// The module player as the offline capture drives it: exact renders that repeat sample for
// sample and stop at the song's end, positions probed without moving the song, and the
// codes of bytes that are no playable module.
#include "platform/openmpt/module_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "doubles/tiny_module.h"

namespace ket {
namespace {

constexpr int32_t kRateHz = 44100;
// 13 orders of 4 rows; a row lasts 3 x 2.5 / 125 = 0.06 s.
constexpr double kRowSeconds = 0.06;

SongHandle AddTiny(ModulePlayer& player) {
  return player.Add(ModulePlayer::FromBytes(testing::MakeTinyModule(13, 4, 3, 125)));
}

// The whole song as the capture renders it, in chunks of one 50th of a second.
std::vector<int16_t> RenderExactly(ModulePlayer& player) {
  std::vector<int16_t> all;
  std::vector<int16_t> chunk(882 * 2);
  for (size_t got = 1; got > 0;) {
    got = player.Render(kRateHz, 882, chunk.data());
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got * 2));
  }
  return all;
}

TEST(ModulePlayer, ExactRendersRepeatAndStopAtTheSongsEnd) {
  ModulePlayer first, second;
  const SongHandle a = AddTiny(first), b = AddTiny(second);
  ASSERT_TRUE(first.MakeExact(a));
  ASSERT_TRUE(second.MakeExact(b));
  ASSERT_TRUE(first.Play(a));
  ASSERT_TRUE(second.Play(b));
  const std::vector<int16_t> one = RenderExactly(first);
  const std::vector<int16_t> two = RenderExactly(second);
  EXPECT_TRUE(one == two);
  // No fade-out tail: the sound ends with the song's 52 rows, to within one chunk.
  const double songFrames = 52 * kRowSeconds * kRateHz;
  EXPECT_GT(static_cast<double>(one.size() / 2), songFrames - 882);
  EXPECT_LT(static_cast<double>(one.size() / 2), songFrames + 882);
  EXPECT_EQ(first.FramesRendered(a), static_cast<int64_t>(one.size() / 2));
  EXPECT_FALSE(first.MakeExact(SongHandle{999}));
}

TEST(ModulePlayer, DescribesASongWithoutMovingIt) {
  ModulePlayer player;
  const SongHandle song = AddTiny(player);
  EXPECT_EQ(player.OrderCount(song), 13);
  EXPECT_NEAR(player.SongSeconds(song), 52 * kRowSeconds, 1e-6);
  struct Case {
    int32_t order, row;
    double seconds;
  };
  for (const Case& c : {Case{0, 0, 0.0}, Case{2, 1, 9 * kRowSeconds}, Case{12, 3, 51 * kRowSeconds},
                        Case{13, 0, -1.0}, Case{40, 0, -1.0}}) {
    SCOPED_TRACE(std::to_string(c.order) + ":" + std::to_string(c.row));
    EXPECT_NEAR(player.SecondsTo(song, c.order, c.row), c.seconds, 1e-6);
  }
  EXPECT_LT(player.SecondsTo(SongHandle{999}, 0, 0), 0.0);

  // Probing in the middle of playing leaves the song where it was (both exact, so that no
  // dither noise tells them apart).
  ModulePlayer control;
  const SongHandle same = AddTiny(control);
  player.MakeExact(song);
  control.MakeExact(same);
  player.Play(song);
  control.Play(same);
  std::vector<int16_t> probed(4410 * 2), plain(4410 * 2);
  player.Render(kRateHz, 4410, probed.data());
  control.Render(kRateHz, 4410, plain.data());
  const int32_t order = player.Order(song), row = player.Row(song);
  player.SecondsTo(song, 9, 2);
  EXPECT_EQ(player.Order(song), order);
  EXPECT_EQ(player.Row(song), row);
  player.Render(kRateHz, 4410, probed.data());
  control.Render(kRateHz, 4410, plain.data());
  EXPECT_TRUE(probed == plain);
}

TEST(ModulePlayer, PlaysFromAnOrderAndRow) {
  ModulePlayer player;
  const SongHandle song = AddTiny(player);
  struct Case {
    int32_t Order, Row;
    bool Accepted;
  };
  const Case cases[] = {{5, 2, true},   {0, 0, true},  {12, 3, true}, {13, 0, false},
                        {-1, 0, false}, {3, 4, false}, {3, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Order) + ":" + std::to_string(c.Row));
    ASSERT_TRUE(player.PlayFrom(song, 7, 1));
    std::vector<int16_t> chunk(64 * 2);
    player.Render(kRateHz, 64, chunk.data());
    EXPECT_EQ(player.PlayFrom(song, c.Order, c.Row), c.Accepted);
    const int32_t order = c.Accepted ? c.Order : 7, row = c.Accepted ? c.Row : 1;
    player.Render(kRateHz, 64, chunk.data());
    EXPECT_EQ(player.Order(song), order);
    EXPECT_EQ(player.Row(song), row);
    EXPECT_EQ(player.FramesRendered(song), c.Accepted ? 64 : 128);
  }
  EXPECT_FALSE(player.PlayFrom(SongHandle{999}, 0, 0));
}

TEST(ModulePlayer, BytesThatAreNoPlayableModuleGiveTheirCodes) {
  std::vector<uint8_t> cut = testing::MakeTinyModule(13, 4, 3, 125);
  cut.resize(cut.size() - 100);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"empty", {}, kMusicErrorFileFormat},
      {"text", {'n', 'o', ' ', 'm', 'o', 'd', 'u', 'l', 'e'}, kMusicErrorFileFormat},
      {"cut short", cut, kMusicErrorFileLoad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModulePlayer::LoadedSong song = ModulePlayer::FromBytes(c.bytes);
    EXPECT_EQ(song.Loaded, nullptr);
    EXPECT_EQ(song.Error, c.error);
  }
}

}  // namespace
}  // namespace ket
