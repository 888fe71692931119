// The video's frame made from the show's 640x480 RGB frame, for each quality and at the
// upload scales, beside a memcpy of the bytes each one writes, in the same process.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "baseline.h"
#include "capture/outputs.h"
#include "capture/video_frame.h"

namespace {

std::vector<uint32_t> RandomFrame() {
  std::mt19937 random(1);
  std::vector<uint32_t> frame(640 * 480);
  for (uint32_t& word : frame) word = static_cast<uint32_t>(random()) & 0xFFFFFF;
  return frame;
}

// Arguments: the quality (0 upload, 1 archive, 2 lossless) and the scale.
ket::VideoFrameLayout LayoutFor(const benchmark::State& state) {
  ket::CaptureOptions options;
  options.Quality = static_cast<ket::VideoQuality>(state.range(0));
  options.Scale = static_cast<int32_t>(state.range(1));
  return ket::VideoLayoutFor(options);
}

void BM_MakeVideoFrame(benchmark::State& state) {
  const ket::VideoFrameLayout layout = LayoutFor(state);
  const std::vector<uint32_t> show = RandomFrame();
  std::vector<uint8_t> frame;
  for (auto _ : state) {
    ket::MakeVideoFrame(layout, show.data(), frame);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  ket::bench::SetBytes(state, ket::VideoFrameBytes(layout));
}
BENCHMARK(BM_MakeVideoFrame)
    ->ArgNames({"quality", "scale"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({2, 1});

void BM_MemcpySameBytes(benchmark::State& state) {
  ket::bench::BM_Memcpy(state);
}
// The bytes of the upload frame at scales 1, 2, 3 and 4, of 4:4:4 and of RGB at scale 1.
BENCHMARK(BM_MemcpySameBytes)
    ->Arg(640 * 480 * 3 / 2)
    ->Arg(1280 * 960 * 3 / 2)
    ->Arg(1920 * 1440 * 3 / 2)
    ->Arg(2560 * 1920 * 3 / 2)
    ->Arg(640 * 480 * 3);

}  // namespace

int main(int argc, char** argv) {
  return ket::bench::RunBenchmarks(argc, argv, {});
}
