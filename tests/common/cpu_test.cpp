// The processor probe and the kernel lists every subsystem declares its SIMD kernels with.
#include "common/cpu.h"

#include <gtest/gtest.h>

#include <string>

namespace ket {
namespace {

using Fn = int (*)();
int Plain() {
  return 0;
}
int Twin() {
  return 1;
}
int Wide() {
  return 2;
}

TEST(Cpu, FeaturesAgreeWithTheCompilersOwnProbe) {
  EXPECT_TRUE(CpuHas(CpuFeature::None));
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  EXPECT_TRUE(CpuHas(CpuFeature::Sse2));
  EXPECT_EQ(CpuHas(CpuFeature::Ssse3), __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(CpuHas(CpuFeature::Avx2), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(CpuHas(CpuFeature::Avx512bw), __builtin_cpu_supports("avx512bw") != 0);
  EXPECT_EQ(CpuHas(CpuFeature::Avx512vbmi),
            __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0);
#else
  EXPECT_FALSE(CpuHas(CpuFeature::Avx2));
#endif
}

// The model line the benchmarks print: on x86 it names the vendor the compiler's own probe
// sees and the family number, so figures from two machines can be told apart.
TEST(Cpu, TheModelNamesTheVendorAndFamily) {
  const std::string model = CpuModel();
  EXPECT_FALSE(model.empty());
  EXPECT_EQ(CpuModel(), CpuModel());  // asked once
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  EXPECT_NE(model.find(", family "), std::string::npos) << model;
  if (__builtin_cpu_is("amd")) {
    EXPECT_NE(model.find("(AuthenticAMD, "), std::string::npos) << model;
  }
  if (__builtin_cpu_is("intel")) {
    EXPECT_NE(model.find("(GenuineIntel, "), std::string::npos) << model;
  }
#else
  EXPECT_EQ(model, "unknown");
#endif
}

TEST(Cpu, AListKeepsTheReferenceFirstAndOnlyKernelsTheProcessorRuns) {
  const KernelList<Fn> none(Plain, {});
  ASSERT_EQ(none.Available().size(), 1u);
  EXPECT_EQ(std::string(none.Chosen().Name), "reference");
  EXPECT_EQ(none.Chosen().Run(), 0);

  const KernelList<Fn> list(
      Plain, {{"twin", Twin, CpuFeature::None}, {"wide", Wide, CpuFeature::Avx512vbmi}});
  const auto kernels = list.Available();
  ASSERT_EQ(kernels.size(), CpuHas(CpuFeature::Avx512vbmi) ? 3u : 2u);
  EXPECT_EQ(kernels[0].Run(), 0);
  EXPECT_EQ(kernels[1].Run(), 1);
  EXPECT_EQ(list.Chosen().Run(), CpuHas(CpuFeature::Avx512vbmi) ? 2 : 1);
}

}  // namespace
}  // namespace ket
