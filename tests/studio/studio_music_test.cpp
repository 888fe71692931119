// The studio's music over an output whose rendering and reports the test drives: which frame
// is heard when, after a play, a seek, a pause and the loop's wrap, and the sound rendered
// there against the song rendered on its own.
#include "studio/studio_music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "platform/openmpt/module_player.h"
#include "show/driver.h"
#include "studio/studio_clock.h"

namespace ket {
namespace {

const std::string kModule = std::string(KET_SOURCE_DIR) + "/assets/vorn.it";
constexpr int32_t kRateHz = 44100;
constexpr uint32_t kFps = 100;  // frame n's moment: (n + 1) / 100 s

// Renders when told, and says that frame Frame of its stream is heard at At.
class DrivenOutput final : public SoundOutput {
 public:
  int32_t Open(int32_t rateHz, Render render) override {
    render_ = std::move(render);
    return rateHz;
  }
  void Close() override {}
  HeardPoint Heard() const override { return point; }
  bool Lost() const override { return false; }
  std::string Failure() const override { return ""; }
  const char* Name() const override { return "driven"; }

  std::vector<int16_t> RenderFrames(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    render_(out.data(), frames);
    rendered += static_cast<int64_t>(frames);
    return out;
  }
  HeardPoint point;
  int64_t rendered = 0;

 private:
  Render render_;
};

class StudioMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto listed = SongFrames(kModule, kFps, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<SongFrameList>(listed));
    song_ = std::get<SongFrameList>(std::move(listed));
    ASSERT_FALSE(music_.Open(kModule, kFps, song_.RowSeconds));
    auto output = std::make_unique<DrivenOutput>();
    output_ = output.get();
    output_->Open(kRateHz, music_.Renderer());
    music_.Attach(std::move(output), kRateHz);
  }
  // The first frame that shows order:row.
  uint64_t FirstOf(int32_t order, int32_t row) const {
    uint64_t frame = 0;
    while (PositionBefore(song_.Positions[frame].MusicOrder, song_.Positions[frame].MusicRow, order,
                          row)) {
      ++frame;
    }
    return frame;
  }
  void PlayFrom(uint64_t frame) {
    const MusicPosition& p = song_.Positions[frame];
    music_.PlayFrom(frame, p.MusicOrder, p.MusicRow);
  }
  // Where the music played from `frame` starts, by the rule: half a frame before the frame's
  // moment, or at its row's start when that is later.
  double StartSeconds(uint64_t frame) const {
    const MusicPosition& p = song_.Positions[frame];
    return std::max(song_.RowSeconds(p.MusicOrder, p.MusicRow),
                    (static_cast<double>(frame) + 0.5) / kFps);
  }
  // The frame heard when the stream's frame `frame` leaves the speaker (reported just now).
  std::optional<uint64_t> HeardAt(int64_t frame) {
    const SteadyTime now = std::chrono::steady_clock::now();
    std::optional<uint64_t> heard;
    // Fresh reports, as many as the clock takes its median over, all of this frame.
    for (int k = 0; k < 15; ++k) {
      output_->point = {true, frame, now - std::chrono::microseconds(k)};
      heard = music_.HeardFrame(now);
    }
    return heard;
  }

  SongFrameList song_;
  StudioMusic music_;
  DrivenOutput* output_ = nullptr;
};

TEST_F(StudioMusicTest, TheFrameHeardIsTheOneWhoseMomentIsHeard) {
  output_->RenderFrames(4410);
  EXPECT_EQ(HeardAt(2000), std::nullopt) << "nothing plays yet";
  // A frame well into its row (1:72), so that its music starts half a frame before its moment.
  const uint64_t from = FirstOf(1, 72) + 2;
  ASSERT_NEAR(StartSeconds(from), (static_cast<double>(from) + 0.5) / kFps, 1e-9);
  PlayFrom(from);
  EXPECT_EQ(HeardAt(4000), std::nullopt) << "the music before the seek is still heard";
  output_->RenderFrames(44100);
  // A frame interval is 441 stream frames; each frame is heard from half an interval before
  // its moment to half after.
  struct Case {
    int64_t AfterStart;  // stream frames heard after the music's first
    uint64_t Frame;
  };
  const Case cases[] = {
      {0, from},              // its first sound: the frame it was played from
      {330, from},            // three quarters of an interval on
      {441 + 110, from + 1},  // a quarter into the next frame's interval
      {4410 + 110, from + 10},
      {44100 - 331, from + 99},
      {0, from + 99},  // a report from before changes nothing: never backwards
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.AfterStart);
    EXPECT_EQ(HeardAt(4410 + c.AfterStart), c.Frame);
  }
  // A seek while playing: the music before it is not followed, the frame sought waits for
  // its own; and the same after a pause.
  int64_t rendered = 4410 + 44100;
  for (const uint64_t seek : {from + 300, from + 50}) {
    SCOPED_TRACE(seek);
    ASSERT_NEAR(StartSeconds(seek), (static_cast<double>(seek) + 0.5) / kFps, 1e-9);
    PlayFrom(seek);
    EXPECT_EQ(HeardAt(rendered - 1), std::nullopt);
    output_->RenderFrames(4410);
    EXPECT_EQ(HeardAt(rendered + 441 + 110), seek + 1);
    rendered += 4410;
    // Paused: the silence is rendered at once, and once it is heard there is no frame.
    music_.Silence();
    EXPECT_EQ(output_->RenderFrames(441), std::vector<int16_t>(882, 0));
    EXPECT_EQ(HeardAt(rendered + 100), std::nullopt);
    rendered += 441;
  }
}

TEST_F(StudioMusicTest, TheLoopWrapsInTheSoundAtItsOutFramesEnd) {
  // In: the first frame of 1:0; out: the last frame of 1:1; played from 0:126, before the in.
  const uint64_t in = FirstOf(1, 0), out = FirstOf(1, 2) - 1, from = FirstOf(0, 126);
  music_.SetLoop(StudioLoop{in, 1, 0, out});
  PlayFrom(from);
  const std::vector<int16_t> sound = output_->RenderFrames(44100);
  // The loop's sound ends half a frame past the out frame's moment.
  const double endSeconds = (static_cast<double>(out) + 1.5) / kFps;
  const auto firstPass =
      static_cast<size_t>(std::llround((endSeconds - StartSeconds(from)) * kRateHz));
  const auto pass = static_cast<size_t>(std::llround((endSeconds - StartSeconds(in)) * kRateHz));
  ASSERT_GT(pass, 4000u);
  // At each wrap the sound is the in frame's, as the song plays it from there on its own.
  ModulePlayer alone;
  const SongHandle song = alone.Add(ModulePlayer::Read(kModule.c_str()));
  ASSERT_TRUE(alone.PlayFrom(song, 1, 0));
  std::vector<int16_t> inSound(2 * pass);
  const auto skip =
      static_cast<size_t>(std::llround((StartSeconds(in) - song_.RowSeconds(1, 0)) * kRateHz));
  if (skip > 0) alone.Render(kRateHz, skip, inSound.data());
  alone.Render(kRateHz, pass, inSound.data());
  double loudness = 0;
  for (const int16_t sample : inSound) loudness += std::fabs(sample);
  ASSERT_GT(loudness, 0.0);
  for (const size_t at : {firstPass, firstPass + pass, firstPass + 2 * pass}) {
    SCOPED_TRACE(at);
    // The engine's dither makes two renders differ in their lowest bits, no more.
    double differs = 0;
    for (size_t k = 0; k < 2 * pass; ++k) differs += std::fabs(sound[2 * at + k] - inSound[k]);
    EXPECT_LT(differs, loudness * 0.01);
  }
  const auto start = static_cast<int64_t>(firstPass);
  const auto length = static_cast<int64_t>(pass);
  struct Case {
    int64_t Heard;
    uint64_t Frame;
  };
  const Case cases[] = {
      {0, from},
      {start - 1, out},  // the first pass's last sound: the out frame
      {start, in},       // the wrap: the in frame
      {start + length - 1, out},
      {start + length + 1, in},  // and round again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    EXPECT_EQ(HeardAt(c.Heard), c.Frame);
  }
  // Played from past the loop's out, the music goes on through it.
  music_.PlayFrom(out + 1, song_.Positions[out + 1].MusicOrder, song_.Positions[out + 1].MusicRow);
  output_->RenderFrames(44100);
  EXPECT_EQ(HeardAt(44100 + 8820), out + 1 + 20);
}

}  // namespace
}  // namespace ket
