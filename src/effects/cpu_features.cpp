/*
 * Answers from the GNU processor probes on x86-64; each query initialises the probe data itself,
 * so they can be called in any order.
 */
#include "effects/cpu_features.h"

namespace ket {

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
bool CpuHasAvx2() {
  __builtin_cpu_init();  // needed when called from start-up code before main
  return __builtin_cpu_supports("avx2");
}
bool CpuHasAvx512bw() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw");
}
bool CpuHasAvx512vbmi() {
  __builtin_cpu_init();
  // VBMI kernels may then use BW instructions too.
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
}
#else
bool CpuHasAvx2() {
  return false;
}
bool CpuHasAvx512bw() {
  return false;
}
#endif

}  // namespace ket
