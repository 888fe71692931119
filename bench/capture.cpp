// The video's frame made from the show's 640x480 frame, for each quality and at the upload
// scales, beside a memcpy of the bytes each one writes, in the same process. Then the whole
// show captured to nothing (--null) and to the default video, beside a memcpy of every
// frame the video's pipe carries; the video's figure counts ffmpeg's processor time too
// (ffmpeg_cpu_s). Pinned to two cores as the README measures it:
//   taskset -c 0,1 build/bin/bench_capture --benchmark_filter=WholeShow
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "baseline.h"
#include "capture/capture.h"
#include "capture/outputs.h"
#include "capture/video_frame.h"
#include "show/timeline.h"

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

// A presented 640x480 surface of each depth read back as 8-bit RGB (the PNG outputs' step),
// and as the words the video converts.
void BM_SurfaceToRgb(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const int32_t pitch = 640 * (depth == 32 ? 4 : depth == 24 ? 3 : 2);
  std::mt19937 random(2);
  std::vector<uint8_t> surface(static_cast<size_t>(pitch) * 480);
  for (uint8_t& b : surface) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> rgb;
  for (auto _ : state) {
    ket::SurfaceToRgb(depth, surface.data(), pitch, 640, 480, rgb);
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
  ket::bench::SetBytes(state, rgb.size());
}
BENCHMARK(BM_SurfaceToRgb)->ArgName("depth")->Arg(15)->Arg(16)->Arg(24)->Arg(32);

void BM_SurfaceToWords(benchmark::State& state) {
  std::vector<uint8_t> surface(640 * 4 * 480, 7);
  std::vector<uint32_t> words;
  for (auto _ : state) {
    ket::SurfaceToWords(32, surface.data(), 640 * 4, 640, 480, words);
    benchmark::DoNotOptimize(words.data());
    benchmark::ClobberMemory();
  }
  ket::bench::SetBytes(state, words.size() * 4);
}
BENCHMARK(BM_SurfaceToWords);

void BM_MemcpySameBytes(benchmark::State& state) {
  ket::bench::BM_Memcpy(state);
}
// The bytes of the upload frame at scales 1, 2, 3 and 4, of 4:4:4 and of RGB at scale 1
// (also the RGB read back from a surface), and of a 640x480 surface's words.
BENCHMARK(BM_MemcpySameBytes)
    ->Arg(640 * 480 * 3 / 2)
    ->Arg(1280 * 960 * 3 / 2)
    ->Arg(1920 * 1440 * 3 / 2)
    ->Arg(2560 * 1920 * 3 / 2)
    ->Arg(640 * 480 * 3)
    ->Arg(640 * 480 * 4);

// The processor seconds of the children waited for so far (ffmpeg's runs).
double ChildrenCpuSeconds() {
#if !defined(_WIN32)
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#else
  return 0;
#endif
}

// Argument: 0 --null, 1 the default video (640x480, upload).
void BM_WholeShow(benchmark::State& state) {
  ket::CaptureOptions options;
  options.Module = KET_ASSET_DIR "/vorn.it";
  options.Progress = false;
  const bool video = state.range(0) == 1;
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "bench-capture.mp4";
  options.Mode = video ? ket::CaptureOutput::Video : ket::CaptureOutput::Null;
  options.Video = out.string();
  uint64_t frames = 0;
  const double before = ChildrenCpuSeconds();
  for (auto _ : state) {
    const ket::CaptureResult result = ket::CaptureShow(ket::KetShow(), options);
    if (result.Error) {
      state.SkipWithError(result.Error->c_str());
      break;
    }
    frames = result.Frames;
  }
  std::filesystem::remove(out);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["ffmpeg_cpu_s"] =
      benchmark::Counter(ChildrenCpuSeconds() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeShow)
    ->ArgName("video")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Every 640x480 4:2:0 frame of the show (5,756 at 60 per second), copied once.
void BM_MemcpyTheShowsFrames(benchmark::State& state) {
  constexpr size_t kFrameBytes = 640 * 480 * 3 / 2;
  constexpr int kFrames = 5756;
  const std::vector<uint8_t> in(kFrameBytes, 1);
  std::vector<uint8_t> frame(kFrameBytes);
  for (auto _ : state) {
    for (int n = 0; n < kFrames; ++n) {
      std::memcpy(frame.data(), in.data(), kFrameBytes);
      benchmark::DoNotOptimize(frame.data());
      benchmark::ClobberMemory();
    }
  }
  ket::bench::SetBytes(state, kFrameBytes * kFrames);
}
BENCHMARK(BM_MemcpyTheShowsFrames)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return ket::bench::RunBenchmarks(argc, argv, {});
}
