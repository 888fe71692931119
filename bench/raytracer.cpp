// The traced frame at both screen sizes and the three-sphere sampler per ray, each beside a
// memcpy of the bytes it writes, so the figures read as ratios.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/screen.h"
#include "library/raytracer/raytracer.h"

namespace {

using ket::RayTracer;
using ket::Screen;

// Points the global ray tracer and screen at one benchmark's buffers. RayTracer keeps raw pointers
// into these vectors, so the object must outlive each frame rendered with it.
struct FrameSetUp {
  std::vector<uint32_t> texture = std::vector<uint32_t>(256 * 256);
  std::vector<uint8_t> shade = std::vector<uint8_t>(256 * 256);
  std::vector<uint32_t> target;

  FrameSetUp(int32_t width, int32_t height) {
    // The product wraps at 32 bits and the mask keeps the low 24. The multiplier is odd, so all
    // 65,536 texels differ; texel 1 is 0x3779B1.
    for (uint32_t i = 0; i < texture.size(); ++i) texture[i] = i * 2654435761u & 0xFFFFFFu;
    // Column times row over 255, so entries stay within 0 to 255: column 200 of row 128 gives
    // 25600 / 255 = 100.
    for (uint32_t i = 0; i < shade.size(); ++i)
      shade[i] = static_cast<uint8_t>((i & 255) * (i >> 8) / 255);
    // The frame's bands reach a few rows past the last one; they are clipped, not stored.
    target.assign(static_cast<size_t>(width) * height, 0);
    // The reset comes first so that the pointers set below are not lost to it.
    ket::ResetRayTracer();
    RayTracer.TraceTexture = texture.data();
    RayTracer.ShadeTable = shade.data();
    Screen.ScreenWidth = width;
    Screen.ScreenHeight = height;
  }
};

void BM_RenderTracedFrame(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  FrameSetUp setup(width, height);
  int32_t time = 0;
  // Read after the set-up's reset, so the difference taken after the loop counts the timed frames'
  // rays alone.
  const uint64_t rays_before = RayTracer.RaysTraced;
  for (auto _ : state) {
    ket::RenderTracedFrame(setup.target.data(), 0.3f, -0.2f, 0.1f, time);
    time += 17;  // about one frame at 60 Hz, in milliseconds
    benchmark::DoNotOptimize(setup.target.data());
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["rays/frame"] = static_cast<double>(RayTracer.RaysTraced - rays_before) / frames;
  // Widened to 64 bits before multiplying: at 1,228,800 bytes a frame, 32 bits would overflow
  // after 1,747 frames.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_RenderTracedFrame)->Args({320, 240})->Args({640, 480})->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0) * state.range(1) * 4);
  // Both buffers are written here, which keeps first-touch page faults out of the timed copies.
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyFrame)->Args({320, 240})->Args({640, 480})->Unit(benchmark::kMillisecond);

// One ray per pixel of a 320x240 view looking down -z, so all three spheres are met.
constexpr int kRays = 320 * 240;

// Row by row, so pixel (column, row) is at row * 320 + column. Directions are not normalised: the
// centre is (0, 0, -256), while the top left corner has length of about 325.
std::vector<ket::Vector3> ViewDirections() {
  std::vector<ket::Vector3> directions;
  directions.reserve(kRays);
  for (int row = 0; row < 240; ++row) {
    for (int column = 0; column < 320; ++column) {
      directions.push_back(
          {static_cast<float>(column - 160), static_cast<float>(row - 120), -256.0f});
    }
  }
  return directions;
}

void BM_TraceThreeSpheres(benchmark::State& state) {
  const std::vector<ket::Vector3> directions = ViewDirections();
  std::vector<ket::TraceSample> samples(kRays);
  const ket::Vector3 eye{0, 0, 0};
  for (auto _ : state) {
    // One iteration is a whole view of 76,800 rays, so the reported time is per view, not per ray.
    for (int i = 0; i < kRays; ++i) samples[i] = ket::TraceThreeSpheres(directions[i], eye);
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRays);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRays *
                          sizeof(ket::TraceSample));
}
BENCHMARK(BM_TraceThreeSpheres)->Unit(benchmark::kMillisecond);

void BM_MemcpyThreeSphereSamples(benchmark::State& state) {
  const size_t bytes = kRays * sizeof(ket::TraceSample);
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  // An item is one ray's sample here too, so items per second compare directly with the tracer's.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRays);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyThreeSphereSamples)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
