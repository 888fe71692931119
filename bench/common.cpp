// Baseline figures for the conversion every subsystem leans on, beside a memcpy of the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/arith.h"

namespace {

// Both benchmarks use this count, so each pass reads 76800 * 8 = 614,400 source bytes and the two
// rates compare directly.
constexpr size_t kCount = 76800;

void BM_RealToInt32(benchmark::State& state) {
  std::vector<double> in(kCount);
  std::vector<int32_t> out(kCount);
  // The inputs run from -400,000,000 up to about 548,135,725, so both signs occur and every value
  // fits in an int32_t.
  for (size_t i = 0; i < kCount; ++i) in[i] = static_cast<double>(i) * 12345.678 - 4e8;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) out[i] = ket::RealToInt32(in[i]);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the 8-byte doubles read, not the 4-byte results written, to match the memcpy below.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCount * sizeof(double)));
}
BENCHMARK(BM_RealToInt32);

void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<double> in(kCount, 1.0), out(kCount);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), kCount * sizeof(double));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCount * sizeof(double)));
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace

BENCHMARK_MAIN();
