// Reaching a frame of ket's show in the studio: the replay from the start of every frame
// before it (the glow field's Update and the carried intensity, nothing drawn) at 60 frames
// per second, to a quarter, half and the whole of the show (its last frame, the farthest a
// seek can go), beside a memcpy of one 640x480 frame (1,228,800 bytes) in the same process.
// The position list is rendered once from assets/vorn.it, as the studio does when it opens.
// Then the timing of a row that a seek's music starts from (the song list's RowSeconds, asked
// by every play, seek and loop), at the song's start, middle and last order.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "baseline.h"
#include "common/screen.h"
#include "show/timeline.h"
#include "studio/studio_clock.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr uint32_t kFps = 60;

void BM_StudioReach(benchmark::State& state) {
  std::vector<uint32_t> screen(static_cast<size_t>(kWidth) * kHeight, 0u);
  ket::ResetSharedState();
  ket::Screen.ScreenWidth = kWidth;
  ket::Screen.ScreenHeight = kHeight;
  ket::Screen.ScreenBuffer = screen.data();
  ket::BuildShowTables();
  ket::SetupGlowField();
  const ket::ShowOperations show = ket::KetShow();
  auto listed = ket::SongFrames(std::string(KET_ASSET_DIR) + "/vorn.it", kFps, show.End);
  if (!std::holds_alternative<ket::SongFrameList>(listed)) {
    state.SkipWithError(std::get<std::string>(listed).c_str());
    return;
  }
  ket::StudioClock clock(show, std::move(std::get<ket::SongFrameList>(listed).Positions), kFps);
  const uint64_t target = (clock.FrameCount() - 1) * static_cast<uint64_t>(state.range(0)) / 4;
  for (auto _ : state) {
    // From the show's first frame, so that every iteration replays the whole way.
    clock.SeekFrame(0);
    benchmark::DoNotOptimize(clock.NextFrame());
    clock.SeekFrame(static_cast<int64_t>(target));
    benchmark::DoNotOptimize(clock.NextFrame());
  }
  state.counters["frames"] = static_cast<double>(target);
  ket::ReleaseShow();
  ket::ResetSharedState();
}
BENCHMARK(BM_StudioReach)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StudioRowSeconds(benchmark::State& state) {
  auto listed = ket::SongFrames(std::string(KET_ASSET_DIR) + "/vorn.it", kFps, std::nullopt);
  if (!std::holds_alternative<ket::SongFrameList>(listed)) {
    state.SkipWithError(std::get<std::string>(listed).c_str());
    return;
  }
  const ket::SongFrameList& song = std::get<ket::SongFrameList>(listed);
  const ket::MusicPosition& at =
      song.Positions[(song.Positions.size() - 1) * static_cast<size_t>(state.range(0)) / 4];
  for (auto _ : state) benchmark::DoNotOptimize(song.RowSeconds(at.MusicOrder, at.MusicRow));
  state.counters["order"] = at.MusicOrder;
}
BENCHMARK(BM_StudioRowSeconds)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

BENCHMARK(ket::bench::BM_Memcpy)->Arg(kWidth* kHeight * 4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return ket::bench::RunBenchmarks(argc, argv, {});
}
