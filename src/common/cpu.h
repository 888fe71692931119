// common/cpu.h — what this processor runs, asked once, and the one way a subsystem lists
// its SIMD kernels.
//
// Contract:
//  * CpuHas(feature) tells whether the processor and the operating system run the
//    feature's instructions. Sse2 is part of every x86-64 processor and needs no probe (it
//    is true wherever the compiler targets it); the wider features are probed once, on the
//    first call, and cached; all are false on other processors. CpuFeature::None is true.
//  * Kernel<Fn> names one kernel: its name (for tests and benchmarks), its function and
//    the feature it needs.
//  * CpuModel() is the processor's name as it gives it (its brand string, spaces trimmed)
//    followed by its vendor, family and model numbers, or "unknown" where it cannot be
//    asked; benchmarks print it beside their figures.
//  * KET_X86_KERNELS is defined where x86 SIMD kernels compile, KET_WASM_KERNELS where
//    WebAssembly SIMD (wasm_simd128) kernels do; each subsystem puts its SIMD kernels inside
//    them, and takes their intrinsics from common/simd.h. Simd128 is true wherever the
//    build targets WebAssembly SIMD: a module built so cannot load in an engine without it,
//    so there is nothing to probe.
//  * KernelList<Fn>(reference, {simd...}) holds the plain reference kernel ("reference",
//    always present, first) followed by those SIMD kernels, in the order given, whose
//    feature the processor runs. Available() lists them, so that a test can hold each one
//    to the reference; Chosen() is the last, the widest this processor runs. A subsystem
//    keeps its list in a function-local static, so it is built once and is safe to use
//    from other files' start-up code.
#pragma once

// Defined where the x86 SIMD kernels compile: x86-64 with GNU-style target attributes.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define KET_X86_KERNELS 1
#endif

// Defined where the WebAssembly SIMD kernels compile: a WebAssembly build with -msimd128.
#if defined(__wasm_simd128__)
#define KET_WASM_KERNELS 1
#endif

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace ket {

enum class CpuFeature { None, Sse2, Ssse3, Avx2, Avx512bw, Avx512vbmi, Simd128 };

bool CpuHas(CpuFeature feature);
const char* CpuModel();

template <typename Fn>
struct Kernel {
  const char* Name = nullptr;
  Fn Run = nullptr;
  CpuFeature Needs = CpuFeature::None;
};

template <typename Fn>
class KernelList {
 public:
  static constexpr std::size_t kCapacity = 4;

  KernelList(Fn reference, std::initializer_list<Kernel<Fn>> simd) {
    kernels_[count_++] = Kernel<Fn>{"reference", reference, CpuFeature::None};
    for (const Kernel<Fn>& kernel : simd) {
      if (count_ < kCapacity && CpuHas(kernel.Needs)) kernels_[count_++] = kernel;
    }
  }
  std::span<const Kernel<Fn>> Available() const { return {kernels_.data(), count_}; }
  const Kernel<Fn>& Chosen() const { return kernels_[count_ - 1]; }

 private:
  std::array<Kernel<Fn>, kCapacity> kernels_{};
  std::size_t count_ = 0;
};

}  // namespace ket
