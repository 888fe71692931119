// common/arith.h — the arithmetic rules every subsystem shares.
//
// Contract:
//  * RealToInt32(x): a real becomes a 32-bit integer by truncating toward zero to a 64-bit
//    integer and keeping its low 32 bits, so large values wrap modulo 2^32. Not-a-number,
//    the infinities and values outside the 64-bit range give 0 (what the x87 "integer
//    indefinite" 0x8000000000000000 leaves in its low half). This is the one conversion;
//    no subsystem writes its own.
//  * Single(x): a constant the design calls single-precision, used as a double exactly as
//    the float holds it (Single(0.1) != 0.1).
//  * WrapAdd / WrapSub / WrapMul / WrapShl: 32-bit signed arithmetic that wraps modulo 2^32
//    instead of being undefined, for the places where a value is allowed to wrap.
//  * Fixed16: 16.16 fixed point in a 32-bit signed integer, value = raw / 65536.
#pragma once

#include <cmath>
#include <cstdint>

namespace ket {

// 16.16 fixed point: real value = raw / 65536. Positions, texture coordinates, levels.
using Fixed16 = int32_t;
inline constexpr int32_t kFixed16One = 1 << 16;

inline int32_t RealToInt32(double x) {
  // 2^63 is the first magnitude that no int64 holds; NaN fails the comparison too.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(x > -kLimit && x < kLimit)) return 0;
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x))));
}

constexpr double Single(double x) {
  return static_cast<double>(static_cast<float>(x));
}

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t WrapShl(int32_t a, int n) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}

}  // namespace ket
