// PresentFrame's conversion of a 640x480 frame at each depth, beside a memcpy of the same
// 1,228,800 source bytes in the same process, so each figure reads as a ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "baseline.h"
#include "common/depth_layout.h"
#include "display/convert.h"
#include "display/display.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;

// The generator is seeded with a constant, so each benchmark and each run works on the same
// pixels; the mask leaves the top byte of every word zero.
std::vector<uint32_t> RandomFrame() {
  std::mt19937 random(1);
  std::vector<uint32_t> frame(kPixels);
  for (uint32_t& p : frame) p = static_cast<uint32_t>(random()) & 0x00FFFFFFu;
  return frame;
}

// Rows padded to 4 bytes, as a locked texture gives them.
int32_t PitchOf(int32_t depth) {
  const auto bytesPerPixel = static_cast<int32_t>(ket::DepthLayoutOf(depth)->BytesPerPixel);
  // Adding 3 and clearing the low two bits rounds up to a multiple of 4. At this width 3 bytes a
  // pixel give 1920, which stays 1920; a width of 641 would turn 1923 into 1924.
  return (kWidth * bytesPerPixel + 3) & ~3;
}

void BM_ConvertFrame(benchmark::State& state) {
  const auto depth = static_cast<int32_t>(state.range(0));
  const int32_t pitch = PitchOf(depth);
  const std::vector<uint32_t> frame = RandomFrame();
  // Allocated before the loop, so the timing holds the conversion alone.
  std::vector<uint8_t> surface(static_cast<size_t>(pitch) * kHeight);
  for (auto _ : state) {
    ket::ConvertFrame(frame.data(), kWidth, kHeight, depth, surface.data(), pitch);
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  // Counts the 4-byte source words, not the bytes written, so depths with smaller pixels stay
  // comparable with each other and with the memcpy.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}
void EveryDepth(benchmark::internal::Benchmark* bench) {
  for (const ket::DepthLayout& layout : ket::kDepthLayouts) bench->Arg(layout.Depth);
}
BENCHMARK(BM_ConvertFrame)->Apply(EveryDepth);

// Every row kernel this processor runs at each depth (the plain reference first), so the
// gain of each width over the one before is visible.
void BM_RowKernel(benchmark::State& state) {
  const auto depth = static_cast<int32_t>(state.range(0));
  // The second argument is an index into this depth's own list, which RowKernelArgs keeps below
  // the list's size.
  const ket::RowKernel& kernel =
      ket::AvailableRowConverters(depth)[static_cast<size_t>(state.range(1))];
  const int32_t pitch = PitchOf(depth);
  const std::vector<uint32_t> frame = RandomFrame();
  std::vector<uint8_t> surface(static_cast<size_t>(pitch) * kHeight);
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y) {
      // The source advances in 32-bit words and the surface in bytes: row 2 starts 1280 words into
      // the frame but 2 * pitch bytes into the surface.
      kernel.Run(frame.data() + static_cast<size_t>(y) * kWidth, kWidth,
                 surface.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch));
    }
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
  // The arguments show only the index, so the label tells which kernel a row of the report belongs
  // to.
  state.SetLabel(kernel.Name);
}
// The number of kernels may differ between depths, so the pairs are built from each depth's list
// rather than from a fixed grid.
void RowKernelArgs(benchmark::internal::Benchmark* bench) {
  for (const ket::DepthLayout& layout : ket::kDepthLayouts) {
    const size_t kernels = ket::AvailableRowConverters(layout.Depth).size();
    for (size_t k = 0; k < kernels; ++k) bench->Args({layout.Depth, static_cast<int64_t>(k)});
  }
}
BENCHMARK(BM_RowKernel)->Apply(RowKernelArgs);

void BM_MemcpySameBytes(benchmark::State& state) {
  const std::vector<uint32_t> frame = RandomFrame();
  std::vector<uint32_t> copy(kPixels);
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), kPixels * 4);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace

int main(int argc, char** argv) {
  // The last entry of each list is reported as the chosen kernel, so these lines depend on the
  // lists' order and on none being empty.
  return ket::bench::RunBenchmarks(argc, argv,
                                   {{"row 15", ket::AvailableRowConverters(15).back().Name},
                                    {"row 16", ket::AvailableRowConverters(16).back().Name},
                                    {"row 24", ket::AvailableRowConverters(24).back().Name}});
}
