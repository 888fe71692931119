// display/convert.h — the row kernels behind ConvertFrame (display/display.h).
//
// Contract:
//  * ReferenceRowConverter(depth) is the plain per-pixel kernel of a depth in the table of
//    common/depth_layout.h (EncodePixel and StorePixel, the layouts of ConvertFrame);
//    FastRowConverter(depth) is the one ConvertFrame uses: a SIMD twin where the processor has one
//    (chosen once, at start-up), else the reference. Both write exactly width pixels and nothing
//    after them, to rows with any alignment, and agree bit for bit. The screen word's layout
//    (IsScreenWord, 32) is a plain copy and has no kernel; a depth outside the table gives null.
//  * AvailableRowConverters(depth) lists the reference first, then every SIMD kernel this
//    processor runs for that depth (empty for depths without kernels); FastRowConverter
//    is the last of them.
#pragma once

#include <cstdint>
#include <span>

#include "common/cpu.h"

namespace ket {

using RowConverter = void (*)(const uint32_t* source, int32_t width, uint8_t* row);

RowConverter ReferenceRowConverter(int32_t depth);
RowConverter FastRowConverter(int32_t depth);
using RowKernel = Kernel<RowConverter>;
std::span<const RowKernel> AvailableRowConverters(int32_t depth);

}  // namespace ket
