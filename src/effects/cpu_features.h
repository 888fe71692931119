// effects/cpu_features.h — which vector extensions this processor and operating system run.
//
// Contract:
//  * CpuHasAvx2() / CpuHasAvx512bw() / CpuHasAvx512vbmi(): true when the instructions exist and the
//  operating
//    system saves the wide registers. False on processors other than x86-64 and on compilers
//    without the GNU probes, so callers fall back to their plain or SSE2 kernels.
//  * Cheap enough to call while choosing a kernel; kernels are chosen once, not per call.
#pragma once

namespace ket {

bool CpuHasAvx2();
bool CpuHasAvx512bw();
bool CpuHasAvx512vbmi();

}  // namespace ket
