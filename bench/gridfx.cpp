// Grid effect figures, each beside a memcpy of the bytes it writes, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "baseline.h"
#include "common/screen.h"
#include "library/gridfx/grid.h"

namespace {

constexpr size_t kFrameBytes = 320 * 240 * 4;
constexpr size_t kNodeBytes = ket::kGridNodes * sizeof(ket::GridNode);

using ket::bench::BM_Memcpy;
using ket::bench::SetBytes;
// One memcpy size for each kind of output below: the node array the generators fill and the
// 307,200-byte frame RenderGrid fills.
BENCHMARK(BM_Memcpy)->Arg(kNodeBytes)->Arg(kFrameBytes);

// One vector per grid node, stored row by row and not normalised: i = 20, j = 15 gives (0, 0, 20).
std::vector<ket::Vector3> Directions() {
  std::vector<ket::Vector3> directions(ket::kGridNodes);
  for (int j = 0; j < ket::kGridRows; ++j) {
    for (int i = 0; i < ket::kGridColumns; ++i) {
      directions[static_cast<size_t>(j * ket::kGridColumns + i)] = {
          static_cast<float>(i - 20), static_cast<float>(15 - j), 20.0f};
    }
  }
  return directions;
}

void BM_RenderGrid(benchmark::State& state) {
  // RenderGrid is passed no size, so these globals have to agree with the 320 * 240 words
  // allocated for frame.
  ket::Screen.ScreenWidth = 320;
  ket::Screen.ScreenHeight = 240;
  std::vector<uint32_t> texture(65536), frame(320 * 240);
  // The product is cut to 32 bits before the shift, which leaves the top byte of each texel clear.
  for (size_t i = 0; i < texture.size(); ++i)
    texture[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
  std::vector<uint8_t> table(65536);
  // Low index byte times high index byte over 255: row 0 is all zero, row 255 returns the low byte
  // unchanged, and the largest result, 255 * 255 / 255 = 255, still fits a byte.
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<uint8_t>((i & 255) * (i >> 8) / 255);
  std::vector<ket::GridNode> nodes(ket::kGridNodes);
  // The temporary vector lives until this call returns, so its pointer stays valid. Mapping once
  // before the loop keeps it out of the timing.
  ket::MapTunnel(0.3f, 0.2f, 0.1f, Directions().data(), nodes.data());
  for (auto _ : state) {
    ket::RenderGrid(frame.data(), nodes.data(), texture.data(), table.data());
    benchmark::DoNotOptimize(frame.data());
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_RenderGrid);

template <void (*kMap)(float, float, float, const ket::Vector3*, ket::GridNode*)>
void BM_Generator(benchmark::State& state) {
  const std::vector<ket::Vector3> directions = Directions();
  std::vector<ket::GridNode> nodes(ket::kGridNodes);
  float angle = 0.0f;
  for (auto _ : state) {
    kMap(angle, 0.5f * angle, 0.2f, directions.data(), nodes.data());
    // Moves the angles on so that successive passes get different inputs: (0, 0), then (0.01,
    // 0.005).
    angle += 0.01f;
    benchmark::DoNotOptimize(nodes.data());
  }
  SetBytes(state, kNodeBytes);
}
BENCHMARK(BM_Generator<ket::MapPlanes>)->Name("BM_MapPlanes");
BENCHMARK(BM_Generator<ket::MapSphere>)->Name("BM_MapSphere");
BENCHMARK(BM_Generator<ket::MapTunnel>)->Name("BM_MapTunnel");

}  // namespace

BENCHMARK_MAIN();
