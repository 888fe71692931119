// bench/baseline.h — the memcpy every benchmark program runs beside its subject, so each
// figure reads as a ratio to moving the same bytes in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/cpu.h"

namespace ket::bench {

inline void SetBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Copies state.range(0) bytes per iteration.
inline void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> in(bytes, 1), out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes);
}

// The processor's model and, per kernel list, the kernel this processor runs, added to the
// context Google Benchmark prints before the figures; then the benchmarks run. Each
// program's main is this, so every figure names where it was measured.
inline int RunBenchmarks(int argc, char** argv,
                         std::initializer_list<std::pair<const char*, const char*>> chosen) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("cpu_model", CpuModel());
  for (const auto& [list, kernel] : chosen) {
    benchmark::AddCustomContext(std::string("kernel ") + list, kernel);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace ket::bench
