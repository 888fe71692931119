// Rasterizer throughput at 640x480: textured and flat triangles of a few sizes in pixels
// per second, a full arrow-burst frame, and a memcpy of the whole target in the same run
// so every figure reads as a ratio to plain memory traffic.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/screen.h"
#include "library/raster/raster.h"

namespace {

using ket::PolyVertex;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;

struct Setup {
  std::vector<uint32_t> target = std::vector<uint32_t>(kPixels, 0x00203040);
  std::vector<uint32_t> texture = std::vector<uint32_t>(65536);

  Setup() {
    for (size_t i = 0; i < texture.size(); ++i) {
      texture[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
    }
    ket::Screen.ScreenWidth = kWidth;
    ket::Screen.ScreenHeight = kHeight;
    ket::Screen.ScreenBuffer = target.data();
    ket::ResetEdgeTables();
  }
};

// A right triangle with both legs `size` pixels long, texture stretched over it.
struct Triangle {
  PolyVertex a, b, c;
};
Triangle RightTriangle(int32_t size) {
  const int32_t x = 40, y = 20;
  return {{x, y, 100, 0, 0}, {x + size, y, 200, 255 << 16, 0}, {x, y + size, 300, 0, 255 << 16}};
}

// Pixels a triangle covers, counted by drawing it once onto a blank target.
int64_t CoveredPixels(const Triangle& t) {
  std::vector<uint32_t> blank(kPixels, 0);
  ket::FillFlatAdd(t.a, t.b, t.c, blank.data(), 0x00FFFFFF, 256);
  int64_t covered = 0;
  for (uint32_t p : blank) covered += p != 0;
  return covered;
}

template <class Draw>
void RunTriangles(benchmark::State& state, Draw draw) {
  Setup setup;
  const Triangle t = RightTriangle(static_cast<int32_t>(state.range(0)));
  const int64_t covered = CoveredPixels(t);
  for (auto _ : state) {
    draw(t, setup.target.data(), setup.texture.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * covered);
  state.counters["pixels"] = static_cast<double>(covered);
}

void BM_FillTextured(benchmark::State& state) {
  RunTriangles(state, [](const Triangle& t, uint32_t* target, const uint32_t* texture) {
    ket::FillTextured(t.a, t.b, t.c, target, texture);
  });
}
void BM_FillTexturedDepth(benchmark::State& state) {
  RunTriangles(state, [](const Triangle& t, uint32_t* target, const uint32_t* texture) {
    ket::FillTexturedDepth(t.a, t.b, t.c, target, texture);
  });
}
void BM_FillTexturedAddScaled(benchmark::State& state) {
  RunTriangles(state, [](const Triangle& t, uint32_t* target, const uint32_t* texture) {
    ket::FillTexturedAddScaled(t.a, t.b, t.c, target, texture, 200);
  });
}
void BM_FillFlatAdd(benchmark::State& state) {
  RunTriangles(state, [](const Triangle& t, uint32_t* target, const uint32_t*) {
    ket::FillFlatAdd(t.a, t.b, t.c, target, 0x00102030, 256);
  });
}
void BM_FillFlatBlend(benchmark::State& state) {
  RunTriangles(state, [](const Triangle& t, uint32_t* target, const uint32_t*) {
    ket::FillFlatBlend(t.a, t.b, t.c, target, 0x00102030, 100);
  });
}
BENCHMARK(BM_FillTextured)->Arg(16)->Arg(64)->Arg(256)->Arg(440);
BENCHMARK(BM_FillTexturedDepth)->Arg(16)->Arg(64)->Arg(256)->Arg(440);
BENCHMARK(BM_FillTexturedAddScaled)->Arg(16)->Arg(64)->Arg(256)->Arg(440);
BENCHMARK(BM_FillFlatAdd)->Arg(16)->Arg(64)->Arg(256)->Arg(440);
BENCHMARK(BM_FillFlatBlend)->Arg(16)->Arg(64)->Arg(256)->Arg(440);

// Sixteen arrows: 96 triangles, the spring stepping once per frame.
void BM_DrawArrowBurstFrame640(benchmark::State& state) {
  Setup setup;
  ket::RasterScene = ket::RasterSceneState{};
  ket::RasterScene.ArrowCount = 16;
  ket::RasterScene.SteerAngle = 0.5f;
  int32_t time = 0;
  for (auto _ : state) {
    ket::DrawArrowBurst(kWidth / 2, kHeight / 2, time, 200, setup.target.data());
    time += 16;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}
BENCHMARK(BM_DrawArrowBurstFrame640);

// The same target bytes copied: the ceiling a span loop that only writes could reach.
void BM_MemcpyTarget640(benchmark::State& state) {
  std::vector<uint32_t> from(kPixels, 0x00203040), to(kPixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPixels * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPixels * sizeof(uint32_t)));
}
BENCHMARK(BM_MemcpyTarget640);

}  // namespace

BENCHMARK_MAIN();
