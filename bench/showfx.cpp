// Frame composition costs, each beside a memcpy of the same bytes in the same process, so
// the figures read as ratios: the picture blend over one 320x240 and one 640x480 buffer, and
// the glow field's Update and Render per frame at both screen sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "baseline.h"
#include "showfx/blend.h"
#include "showfx/glow_field.h"
#include "showfx/glow_kernels.h"
#include "showfx/tables.h"

namespace {

std::vector<uint8_t> PatternBytes(std::size_t bytes, uint32_t seed) {
  std::vector<uint8_t> out(bytes);
  uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

void SetPerByte(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_BlendPicture(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto picture = PatternBytes(bytes, 1);
  auto target = PatternBytes(bytes, 2);
  for (auto _ : state) {
    ket::BlendPicture(128, picture.data(), target.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPerByte(state, bytes);
  state.SetLabel(ket::ChosenBlendKernel().Name);
}
BENCHMARK(BM_BlendPicture)->Arg(307200)->Arg(1228800);

// A 320x240 picture blended at twice its size over a 640x480 screen (1,228,800 bytes), as
// the show composes the larger modes; compare with BlendPicture over the same bytes.
void BM_BlendDoubledPicture(benchmark::State& state) {
  constexpr std::size_t kBytes = 640 * 480 * 4;
  const auto picture = PatternBytes(kBytes / 4, 1);
  auto target = PatternBytes(kBytes, 2);
  for (auto _ : state) {
    ket::BlendDoubledPicture(128, reinterpret_cast<const uint32_t*>(picture.data()), 320,
                             target.data(), kBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPerByte(state, kBytes);
  state.SetLabel(ket::ChosenBlendKernel().Name);
}
BENCHMARK(BM_BlendDoubledPicture);

// Every kernel, so the gain of each SIMD width over the plain loop is visible.
void BM_BlendKernel(benchmark::State& state) {
  const auto& kernel = ket::AvailableBlendKernels()[static_cast<std::size_t>(state.range(1))];
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto picture = PatternBytes(bytes, 1);
  auto target = PatternBytes(bytes, 2);
  for (auto _ : state) {
    kernel.Run(128, picture.data(), target.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPerByte(state, bytes);
  state.SetLabel(kernel.Name);
}
void KernelArgs(benchmark::internal::Benchmark* bench) {
  for (std::size_t k = 0; k < ket::AvailableBlendKernels().size(); ++k) {
    bench->Args({307200, static_cast<int64_t>(k)});
  }
}
BENCHMARK(BM_BlendKernel)->Apply(KernelArgs);

void BM_MemcpySameBytes(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto source = PatternBytes(bytes, 1);
  auto target = PatternBytes(bytes, 2);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPerByte(state, bytes);
}
BENCHMARK(BM_MemcpySameBytes)->Arg(307200)->Arg(1228800);

// A field that has run for a while at full intensity, with the real shade table and a grey
// texture, the state the show renders from in its busiest orders.
struct GlowScene {
  GlowScene() : shade(ket::kLookupTableBytes), texture(PatternBytes(ket::kLookupTableBytes, 3)) {
    ket::BuildShadeTable(shade.data());
    if (!field.Setup()) std::abort();
    field.Shade = shade.data();
    field.Texture = texture.data();
    for (int32_t time = 0; time < 60; ++time) field.Update(time, 255);
  }
  std::vector<uint8_t> shade;
  std::vector<uint8_t> texture;
  ket::GlowField field;
};

void BM_GlowUpdate(benchmark::State& state) {
  GlowScene scene;
  int32_t time = 60;
  int64_t sources = 0;
  for (auto _ : state) {
    // Times walk on, so the source count varies as it does in the show.
    sources += ket::GlowSourceCount(time, 255);
    scene.field.Update(time++ % 6000, 255);
    benchmark::DoNotOptimize(scene.field.Grid);
  }
  state.counters["sources"] =
      benchmark::Counter(static_cast<double>(sources), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GlowUpdate);

void BM_GlowRender(benchmark::State& state) {
  GlowScene scene;
  const auto width = static_cast<int32_t>(state.range(0));
  const std::size_t pixels = static_cast<std::size_t>(width) * (width * 3 / 4);
  std::vector<uint32_t> target(pixels);
  scene.field.Width = width;
  for (auto _ : state) {
    scene.field.Render(target.data());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPerByte(state, pixels * sizeof(uint32_t));
  // Pixels per second, inverted: the time per pixel (printed with its unit, e.g. "1.1ns").
  state.counters["per_pixel"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(pixels),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GlowRender)->Arg(320)->Arg(640);

// Render's block loop by each block kernel over the same field and shaded table, so a kernel
// slower than a simpler one on this processor shows (Render uses the chosen one).
void BM_GlowBlockKernel(benchmark::State& state) {
  const auto& kernel = ket::AvailableGlowBlockKernels()[static_cast<std::size_t>(state.range(0))];
  GlowScene scene;
  constexpr int32_t kWidth = 640, kBlock = 16, kShift = 4;
  std::vector<uint32_t> shaded(256 * 256), target(static_cast<std::size_t>(kWidth) * 480);
  ket::ChosenGlowShadingKernel().Run(scene.field.Palette, scene.shade.data(), shaded.data(),
                                     ket::kAllGlowLevels);
  const int32_t* grid = scene.field.Grid;
  const auto corner = [](const int32_t* e) { return ket::GlowBlockWalk::Fields{e[0], e[1], e[2]}; };
  for (auto _ : state) {
    for (int32_t r = 0; r < ket::kGlowRows - 1; ++r) {
      for (int32_t c = 0; c < ket::kGlowColumns - 1; ++c) {
        const int32_t* tl = grid + (r * ket::kGlowColumns + c) * ket::kGlowChannels;
        const int32_t* bl = tl + ket::kGlowColumns * ket::kGlowChannels;
        const ket::GlowBlockWalk walk(corner(tl), corner(tl + 3), corner(bl), corner(bl + 3),
                                      ket::ShiftDivide{kShift});
        kernel.Run(target.data() + static_cast<std::size_t>(r * kBlock * kWidth + c * kBlock),
                   kWidth, kBlock, walk, scene.texture.data(), shaded.data());
      }
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPerByte(state, target.size() * sizeof(uint32_t));
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(target.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(kernel.Name);
}
BENCHMARK(BM_GlowBlockKernel)
    ->DenseRange(0, static_cast<int>(ket::AvailableGlowBlockKernels().size()) - 1);

// Render's fixed cost: shading the 256-colour palette at all 256 levels, by each kernel.
void BM_GlowShading(benchmark::State& state) {
  const auto& kernel = ket::AvailableGlowShadingKernels()[static_cast<std::size_t>(state.range(0))];
  GlowScene scene;
  std::vector<uint32_t> shaded(256 * 256);
  for (auto _ : state) {
    kernel.Run(scene.field.Palette, scene.shade.data(), shaded.data(), ket::kAllGlowLevels);
    benchmark::DoNotOptimize(shaded.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kernel.Name);
}
BENCHMARK(BM_GlowShading)
    ->DenseRange(0, static_cast<int>(ket::AvailableGlowShadingKernels().size()) - 1);

// What the show pays for the field in one frame: Update (independent of the screen size)
// followed by Render.
void BM_GlowFrame(benchmark::State& state) {
  GlowScene scene;
  const auto width = static_cast<int32_t>(state.range(0));
  const std::size_t pixels = static_cast<std::size_t>(width) * (width * 3 / 4);
  std::vector<uint32_t> target(pixels);
  scene.field.Width = width;
  int32_t time = 60;
  for (auto _ : state) {
    scene.field.Update(time++ % 6000, 255);
    scene.field.Render(target.data());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPerByte(state, pixels * sizeof(uint32_t));
}
BENCHMARK(BM_GlowFrame)->Arg(320)->Arg(640);

}  // namespace

int main(int argc, char** argv) {
  return ket::bench::RunBenchmarks(argc, argv,
                                   {{"blend", ket::ChosenBlendKernel().Name},
                                    {"glow block", ket::ChosenGlowBlockKernel().Name},
                                    {"glow shading", ket::ChosenGlowShadingKernel().Name}});
}
