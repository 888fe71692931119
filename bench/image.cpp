// Image library figures, each beside a memcpy of the bytes it writes, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "baseline.h"
#include "library/image/filters.h"
#include "library/image/light_rays.h"

namespace {

constexpr int32_t kPictureWidth = 640;
constexpr int32_t kPictureHeight = 480;
constexpr int32_t kPictureCount = kPictureWidth * kPictureHeight;

using ket::bench::BM_Memcpy;
using ket::bench::SetBytes;
// The two output sizes used below: a 320x240 frame of 307,200 bytes and a 640x480 one of
// 1,228,800.
BENCHMARK(BM_Memcpy)->Arg(320 * 240 * 4)->Arg(kPictureCount * 4);

// One frame: CastRays then ExpandToColour, into a W x H 32-bit frame.
void BM_LightRaysFrame(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0));
  // Keeps the frame at 4:3, so 320 gives 240 and 640 gives 480.
  const int32_t height = width * 3 / 4;
  const int32_t dense = static_cast<int32_t>(state.range(1));
  std::vector<uint8_t> mask(64000, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Sets a disc of ones with radius 40 around (160, 100) in a 320x200 mask. The edge is
      // excluded: at y = 100, x = 199 gives 1521 and is set, while x = 200 gives 1600 and is not.
      mask[static_cast<size_t>(y * 320 + x)] = (x - 160) * (x - 160) + (y - 100) * (y - 100) < 1600;
    }
  }
  ket::LightRays rays;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // One zeroed byte per pixel. Prepare takes no arguments, so the buffer, its size and the mask
  // are all assigned before it is called.
  rays.Pixels = static_cast<uint8_t*>(std::calloc(pixels, 1));
  rays.BufferWidth = width;
  rays.BufferHeight = height;
  rays.Mask = mask.data();
  rays.Prepare();
  std::vector<uint32_t> frame(pixels);
  for (auto _ : state) {
    rays.CastRays(dense);
    rays.ExpandToColour(frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  // Counts only the 32-bit frame, not the 8-bit ray buffer, so width 320 compares with the smaller
  // memcpy and 640 with the larger.
  SetBytes(state, pixels * 4);
}
// The first argument is the frame width, the second the dense flag handed to CastRays.
BENCHMARK(BM_LightRaysFrame)->Args({320, 0})->Args({320, 1})->Args({640, 0})->Args({640, 1});

std::vector<uint32_t> MakePicture() {
  std::vector<uint32_t> picture(kPictureCount);
  uint32_t state = 1;
  for (uint32_t& p : picture) {
    // The arithmetic wraps modulo 2^32 from a fixed seed, so every filter starts from the same
    // picture. The shift drops the low bits and leaves the top byte clear: the first state,
    // 1015568748, gives pixel 3967065.
    state = state * 1664525u + 1013904223u;
    p = state >> 8;
  }
  return picture;
}

std::vector<uint8_t> MakeTable() {
  std::vector<uint8_t> table(65536);
  // The cast keeps only the low byte, so the values wrap: i = 300 gives 2100 >> 3 = 262, stored as
  // 6.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>((i * 7) >> 3);
  return table;
}

// Filter is a template parameter, so the lambda can be inlined into the timed loop. Each lambda
// takes the same three pointers and leaves unused ones unnamed.
template <typename Filter>
void RunFilter(benchmark::State& state, Filter filter) {
  std::vector<uint32_t> picture = MakePicture();
  std::vector<uint32_t> copy(picture.size());
  const std::vector<uint8_t> table = MakeTable();
  for (auto _ : state) {
    // The picture is not restored between passes, so a filter working in place gets its own last
    // output as input. Restoring it here would add a copy to the measured time.
    filter(picture.data(), copy.data(), table.data());
    benchmark::DoNotOptimize(picture.data());
    benchmark::DoNotOptimize(copy.data());
  }
  SetBytes(state, kPictureCount * 4);
}

void BM_ScaleChannels(benchmark::State& state) {
  RunFilter(state, [](uint32_t* p, uint32_t*, const uint8_t*) {
    ket::ScaleChannels(p, kPictureCount, 1.01f, 0.99f, 1.0f);
  });
}
void BM_SquareChannels(benchmark::State& state) {
  RunFilter(state, [](uint32_t* p, uint32_t*, const uint8_t*) {
    ket::SquareChannels(p, kPictureCount, 255, 1.5f);
  });
}
void BM_MapChannels(benchmark::State& state) {
  RunFilter(state, [](uint32_t* p, uint32_t*, const uint8_t* t) {
    ket::MapChannels(p, kPictureCount, 17, 0.5f, t);
  });
}
void BM_MapChannelsCopy(benchmark::State& state) {
  RunFilter(state, [](uint32_t* p, uint32_t* d, const uint8_t* t) {
    ket::MapChannelsCopy(p, d, kPictureCount, 17, 0.5f, t);
  });
}
void BM_MapScaleChannels(benchmark::State& state) {
  RunFilter(state, [](uint32_t* p, uint32_t* d, const uint8_t* t) {
    ket::MapScaleChannels(p, d, kPictureCount, 17, -3, 1.1f, 0.9f, 1.0f, t);
  });
}
void BM_SmoothChannels(benchmark::State& state) {
  RunFilter(state, [](uint32_t* p, uint32_t*, const uint8_t*) {
    ket::SmoothChannels(p, kPictureWidth, kPictureHeight);
  });
}
void BM_SmoothChannelsWrapped(benchmark::State& state) {
  RunFilter(state, [](uint32_t* p, uint32_t*, const uint8_t*) {
    ket::SmoothChannelsWrapped(p, kPictureWidth, kPictureHeight);
  });
}
BENCHMARK(BM_ScaleChannels);
BENCHMARK(BM_SquareChannels);
BENCHMARK(BM_MapChannels);
BENCHMARK(BM_MapChannelsCopy);
BENCHMARK(BM_MapScaleChannels);
BENCHMARK(BM_SmoothChannels);
BENCHMARK(BM_SmoothChannelsWrapped);

}  // namespace

BENCHMARK_MAIN();
