// One frame of the show at 640x480 in its busiest orders (6 to 9: glow field, loudness
// flash and a row fade), followed by PresentFrame's conversion and the clear, beside a
// memcpy of the 1,228,800-byte ScreenBuffer in the same process, so the figure reads as a
// ratio. The frame's last argument is the threads its bands run on (common/bands.h): 1 is
// the frame on one core, 2 shares it with the helper where the machine has a second core.
// Times are wall-clock (UseRealTime), since the processor time would count both threads. The
// pictures are the embedded ones, decoded as PrepareShow does. Also the start-up work of
// PrepareShow: the two lookup tables and the twelve picture decodes, together and apart.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "baseline.h"
#include "common/bands.h"
#include "common/depth_layout.h"
#include "common/screen.h"
#include "display/convert.h"
#include "display/display.h"
#include "show/timeline.h"
#include "showfx/blend.h"
#include "showfx/glow_kernels.h"
#include "showfx/tables.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;

class ShowAt640 {
 public:
  ShowAt640() : screen_(kPixels, 0u) {
    ket::ResetSharedState();
    ket::Screen.ScreenWidth = kWidth;
    ket::Screen.ScreenHeight = kHeight;
    ket::Screen.ScreenBuffer = screen_.data();
    ket::BuildShowTables();
    ket::DecodeShowPictures();
    ket::SetupGlowField();
    ket::PrepareScreenPictures();
  }
  ~ShowAt640() {
    ket::ReleaseShow();
    ket::ResetSharedState();
  }

  // The music position of frame n: orders 6 to 9 in turn, the rows and the level moving.
  static void Position(uint64_t n) {
    ket::Show.MusicOrder = 6 + static_cast<int32_t>((n / 128) % 4);
    ket::Show.MusicRow = static_cast<int32_t>(n % 128);
    ket::Show.MusicTime = static_cast<int32_t>(40000 + 16 * (n % 100000));
    ket::Show.MusicVU = static_cast<float>(n % 7) * 0.07f;  // keep 0 to 180: the flash shows
  }

 private:
  std::vector<uint32_t> screen_;
};

// Lets the band helper in for the benchmark's second argument being 2, and out again after.
class BandThreadsFor {
 public:
  BandThreadsFor(benchmark::State& state, int arg) {
    const bool helper = state.range(arg) == 2;
    ket::AllowBandHelper(helper);
    if (helper && ket::BandThreads() < 2) state.SkipWithError("one core: no band helper");
  }
  ~BandThreadsFor() { ket::AllowBandHelper(true); }
  BandThreadsFor(const BandThreadsFor&) = delete;
  BandThreadsFor& operator=(const BandThreadsFor&) = delete;
};

void BM_ComposePresentClear(benchmark::State& state) {
  const BandThreadsFor threads(state, 1);
  const auto depth = static_cast<int32_t>(state.range(0));
  const auto bytesPerPixel = static_cast<int32_t>(ket::DepthLayoutOf(depth)->BytesPerPixel);
  const int32_t pitch = (kWidth * bytesPerPixel + 3) & ~3;
  std::vector<uint8_t> surface(static_cast<size_t>(pitch) * kHeight);
  ShowAt640 show;
  uint64_t frame = 0;
  for (auto _ : state) {
    ShowAt640::Position(frame++);
    ket::ComposeFrame();
    ket::ConvertFrame(ket::Screen.ScreenBuffer, kWidth, kHeight, depth, surface.data(), pitch);
    ket::ClearScreenBuffer();
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}
BENCHMARK(BM_ComposePresentClear)
    ->ArgsProduct({{32, 24, 16, 15}, {1, 2}})
    ->ArgNames({"depth", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// ComposeFrame alone, to see where the time goes.
void BM_ComposeFrame(benchmark::State& state) {
  const BandThreadsFor threads(state, 0);
  ShowAt640 show;
  uint64_t frame = 0;
  for (auto _ : state) {
    ShowAt640::Position(frame++);
    ket::ComposeFrame();
    benchmark::DoNotOptimize(ket::Screen.ScreenBuffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}
BENCHMARK(BM_ComposeFrame)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_MemcpyScreenBuffer(benchmark::State& state) {
  const std::vector<uint32_t> from(kPixels, 0x00123456u);
  std::vector<uint32_t> to(kPixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPixels * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}
BENCHMARK(BM_MemcpyScreenBuffer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Times one start-up step that fills the picture table, releasing the show after each pass
// (untimed) so every pass allocates as the show does.
template <typename Step>
void TimeStartUpStep(benchmark::State& state, Step step) {
  ket::ResetSharedState();
  for (auto _ : state) {
    step();
    benchmark::DoNotOptimize(ket::Screen.PictureTable.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    ket::ReleaseShow();
    state.ResumeTiming();
  }
  ket::ResetSharedState();
}

// PrepareShow's start-up work that does not depend on the display: BuildShowTables then
// DecodeShowPictures.
void BM_PrepareShowWork(benchmark::State& state) {
  TimeStartUpStep(state, [] {
    ket::BuildShowTables();
    ket::DecodeShowPictures();
  });
}
BENCHMARK(BM_PrepareShowWork)->Unit(benchmark::kMicrosecond);

// The two parts apart: the tables (into blocks allocated once) and the twelve decodes.
void BM_ShowTables(benchmark::State& state) {
  std::vector<uint8_t> contrast(ket::kLookupTableBytes), shade(ket::kLookupTableBytes);
  for (auto _ : state) {
    ket::BuildContrastTable(contrast.data());
    ket::BuildShadeTable(shade.data());
    benchmark::DoNotOptimize(contrast.data());
    benchmark::DoNotOptimize(shade.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShowTables)->Unit(benchmark::kMicrosecond);

void BM_ShowDecodes(benchmark::State& state) {
  TimeStartUpStep(state, ket::DecodeShowPictures);
}
BENCHMARK(BM_ShowDecodes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return ket::bench::RunBenchmarks(argc, argv,
                                   {{"row 15", ket::AvailableRowConverters(15).back().Name},
                                    {"row 16", ket::AvailableRowConverters(16).back().Name},
                                    {"row 24", ket::AvailableRowConverters(24).back().Name},
                                    {"blend", ket::ChosenBlendKernel().Name},
                                    {"glow block", ket::ChosenGlowBlockKernel().Name},
                                    {"glow shading", ket::ChosenGlowShadingKernel().Name}});
}
