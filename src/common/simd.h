// common/simd.h — the intrinsics a SIMD kernel is written in, for the build it compiles in.
//
// Contract:
//  * Brings in cpu.h and, where KET_X86_KERNELS is defined, the x86 intrinsics
//    (<immintrin.h>), where KET_WASM_KERNELS is defined, the WebAssembly SIMD ones
//    (<wasm_simd128.h>); elsewhere nothing more than cpu.h.
//  * Only source files that hold kernels include it: the intrinsic headers are large, and
//    a header of ours that included them would hand them to every file that includes it.
#pragma once

#include "common/cpu.h"

#if KET_X86_KERNELS
#include <immintrin.h>
#endif
#if KET_WASM_KERNELS
#include <wasm_simd128.h>
#endif
