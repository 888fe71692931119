// library/raster/edge_walk.h — helpers the rasterizer's sources share; not for scenes.
//
// Contract:
//  * EdgeRows(height): the rows of a target that tall the tables serve, capped at the table
//    size (never negative).
//  * DivTrunc(n, d): 32-bit signed division truncating toward zero, d != 0; the one
//    quotient that does not fit (INT32_MIN / -1) wraps to INT32_MIN instead of trapping.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/arith.h"
#include "library/raster/raster.h"

namespace ket::raster_detail {

inline int32_t EdgeRows(int32_t height) {
  return std::clamp(height, 0, kEdgeTableRows);
}

inline int32_t DivTrunc(int32_t n, int32_t d) {
  if (d == -1) return WrapSub(0, n);
  return n / d;
}

}  // namespace ket::raster_detail
