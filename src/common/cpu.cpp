// Processor features. See cpu.h for the contract.
#include "common/cpu.h"

namespace ket {

namespace {

struct Features {
  bool Ssse3 = false;
  bool Avx2 = false;
  bool Avx512bw = false;
  bool Avx512vbmi = false;
};

Features Probe() {
  Features features;
#if KET_X86_KERNELS
  __builtin_cpu_init();  // needed when called from start-up code before main
  features.Ssse3 = __builtin_cpu_supports("ssse3");
  features.Avx2 = __builtin_cpu_supports("avx2");
  features.Avx512bw = __builtin_cpu_supports("avx512bw");
  features.Avx512vbmi = features.Avx512bw && __builtin_cpu_supports("avx512vbmi");
#endif
  return features;
}

}  // namespace

bool CpuHas(CpuFeature feature) {
  static const Features features = Probe();
  switch (feature) {
    case CpuFeature::None:
      return true;
    case CpuFeature::Sse2:
#if KET_X86_KERNELS
      return true;
#else
      return false;
#endif
    case CpuFeature::Ssse3:
      return features.Ssse3;
    case CpuFeature::Avx2:
      return features.Avx2;
    case CpuFeature::Avx512bw:
      return features.Avx512bw;
    case CpuFeature::Avx512vbmi:
      return features.Avx512vbmi;
  }
  return false;
}

}  // namespace ket
