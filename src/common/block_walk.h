// common/block_walk.h — the one bilinear walk across a block, shared by every renderer that
// fills blocks between corner values (the grid effects, the ray tracer, the glow field).
//
// Contract:
//  * BlockWalk<N, Divide>(tl, tr, bl, br, divide) walks N fields at once from their values
//    at the block's four corners. Per field, in wrapping 32-bit arithmetic:
//      Left   = tl                        the value at the start of the current row
//      StepX  = divide(tr - tl)           the step per pixel along the current row
//      StepY  = divide(bl - tl)           Left's step per row
//      StepXY = divide(divide(br - bl) - divide(tr - tl))   StepX's step per row
//    NextRow() moves Left and StepX on by a row. A pixel's value is Left plus StepX per
//    pixel along the row, wrapping.
//  * The division rule is the walk's one parameter: ShiftDivide{s} is an arithmetic shift
//    (a block of 2^s pixels, rounding toward minus infinity, so -1 steps by -1);
//    TruncateDivide{n} divides by n >= 1 rounding toward zero.
#pragma once

#include <array>
#include <cstdint>

#include "common/arith.h"

namespace ket {

struct ShiftDivide {
  int32_t Shift;
  constexpr int32_t operator()(int32_t value) const { return value >> Shift; }
};

struct TruncateDivide {
  int32_t Size;
  constexpr int32_t operator()(int32_t value) const { return value / Size; }
};

template <int N, typename Divide>
struct BlockWalk {
  using Fields = std::array<int32_t, N>;
  Fields Left{};
  Fields StepX{};
  Fields StepY{};
  Fields StepXY{};

  constexpr BlockWalk(const Fields& tl, const Fields& tr, const Fields& bl, const Fields& br,
                      Divide divide) {
    // Unrolled, so that each field stays in a register of the renderer's loops.
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
      Left[k] = tl[k];
      StepX[k] = divide(WrapSub(tr[k], tl[k]));
      StepY[k] = divide(WrapSub(bl[k], tl[k]));
      StepXY[k] = divide(WrapSub(divide(WrapSub(br[k], bl[k])), StepX[k]));
    }
  }

  constexpr void NextRow() {
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
      Left[k] = WrapAdd(Left[k], StepY[k]);
      StepX[k] = WrapAdd(StepX[k], StepXY[k]);
    }
  }
};

}  // namespace ket
