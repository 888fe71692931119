// Processor features. See cpu.h for the contract.
#include "common/cpu.h"

#include <cstdio>
#include <cstring>

#if KET_X86_KERNELS
#include <cpuid.h>
#endif

namespace ket {

namespace {

// Asks the processor which instructions it runs and what it is called, and answers from stored
// results. CpuHas and CpuModel each keep theirs in a function-local static, so the probing happens
// once, on the first call, even if threads arrive together. Without KET_X86_KERNELS the probed
// flags stay false and the model stays "unknown".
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
  // Tied to Avx512bw, so a kernel that needs only Avx512vbmi may use both sets.
  features.Avx512vbmi = features.Avx512bw && __builtin_cpu_supports("avx512vbmi");
#endif
  return features;
}

struct Model {
  char Name[128] = "unknown";
};

// The brand string, then the vendor, family and model numbers in brackets: a virtual
// machine may give a brand string of its own, and the numbers still tell the design.
Model AskModel() {
  Model model;
#if KET_X86_KERNELS
  unsigned int words[12] = {};
  // The brand string fills three leaves, the last being 0x80000004; a processor that stops short
  // of it keeps the default name.
  if (static_cast<unsigned int>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000004u) return model;
  for (unsigned int leaf = 0; leaf < 3; ++leaf) {
    __get_cpuid(0x80000002u + leaf, &words[4 * leaf], &words[4 * leaf + 1], &words[4 * leaf + 2],
                &words[4 * leaf + 3]);
  }
  // The 49th byte stays zero and ends the string even when the brand fills all 48.
  char brand[49] = {};
  std::memcpy(brand, words, 48);
  const char* start = brand;
  while (*start == ' ') ++start;
  std::size_t length = std::strlen(start);
  while (length > 0 && start[length - 1] == ' ') --length;
  unsigned int top = 0, vendor[3] = {}, signature = 0, unused = 0;
  // The vendor text lies in EBX, EDX, ECX, but the call returns EBX, ECX, EDX, so the last two
  // indexes are swapped.
  __get_cpuid(0, &top, &vendor[0], &vendor[2], &vendor[1]);
  __get_cpuid(1, &signature, &unused, &unused, &unused);
  char vendorName[13] = {};
  std::memcpy(vendorName, vendor, 12);
  unsigned int family = (signature >> 8) & 0xF;
  unsigned int number = (signature >> 4) & 0xF;
  // The extended fields count only for certain base families. Signature 0x906EA has family 6, low
  // model 14 and extended model 9, so the number becomes 0x9E, or 158.
  if (family == 0xF) family += (signature >> 20) & 0xFF;
  if (family >= 6) number |= ((signature >> 16) & 0xF) << 4;
  std::snprintf(model.Name, sizeof(model.Name), "%.*s (%s, family %u, model %u)",
                static_cast<int>(length), start, vendorName, family, number);
#endif
  return model;
}

}  // namespace

const char* CpuModel() {
  static const Model model = AskModel();
  return model.Name;
}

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
    case CpuFeature::Simd128:
#if KET_WASM_KERNELS
      return true;
#else
      return false;
#endif
  }
  // Reached only by a value outside the enumeration, which counts as not supported.
  return false;
}

}  // namespace ket
