#include "showfx/blend.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "common/bands.h"
#include "common/screen.h"
#include "common/simd.h"

namespace ket {
namespace {

constexpr std::size_t kGroupBytes = 8;

void BlendReference(uint32_t keep, const uint8_t* picture, uint8_t* target, std::size_t byteCount) {
  const uint32_t show = 255 - keep;
  const std::size_t end = byteCount / kGroupBytes * kGroupBytes;
  for (std::size_t n = 0; n < end; ++n) {
    target[n] = static_cast<uint8_t>((picture[n] * show + target[n] * keep) >> 8);
  }
}

#if KET_X86_KERNELS
// Eight 16-bit lanes: p * show + t * keep is at most 255 * 255 = 65,025, so the low 16 bits
// of each product and the saturating add are exact and the shifted sum fits a byte.
inline __m128i BlendWords(__m128i picture16, __m128i target16, __m128i show, __m128i keep) {
  const __m128i sum =
      _mm_adds_epu16(_mm_mullo_epi16(picture16, show), _mm_mullo_epi16(target16, keep));
  return _mm_srli_epi16(sum, 8);
}

// One group of 8 bytes, the tail after the wider loops.
inline void BlendGroupSse2(const uint8_t* picture, uint8_t* target, __m128i show, __m128i keep) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i p =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(picture)), zero);
  const __m128i t =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(target)), zero);
  const __m128i r = BlendWords(p, t, show, keep);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(target), _mm_packus_epi16(r, r));
}

// Always inlined into the wider kernels' tails, so it is VEX-encoded there: a tail jump from
// AVX code into legacy SSE code leaves the upper register halves dirty (GCC puts no
// vzeroupper before it), which slows every later legacy SSE instruction on some processors.
__attribute__((always_inline)) inline void BlendSse2Body(uint32_t keep, const uint8_t* picture,
                                                         uint8_t* target, std::size_t byteCount) {
  const __m128i keep16 = _mm_set1_epi16(static_cast<short>(keep));
  const __m128i show16 = _mm_set1_epi16(static_cast<short>(255 - keep));
  const __m128i zero = _mm_setzero_si128();
  const std::size_t groups = byteCount / kGroupBytes;
  std::size_t n = 0;
  for (; n + 16 <= groups * kGroupBytes; n += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + n));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + n));
    const __m128i lo =
        BlendWords(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(t, zero), show16, keep16);
    const __m128i hi =
        BlendWords(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(t, zero), show16, keep16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + n), _mm_packus_epi16(lo, hi));
  }
  if (n < groups * kGroupBytes) BlendGroupSse2(picture + n, target + n, show16, keep16);
}

void BlendSse2(uint32_t keep, const uint8_t* picture, uint8_t* target, std::size_t byteCount) {
  BlendSse2Body(keep, picture, target, byteCount);
}

// Interleaving the two buffers byte by byte lets one multiply-add form both products of a
// pair. It multiplies unsigned bytes (the data, exact) by signed ones (the weights), and one
// of the weights 255 - keep and keep is always 128 or more, so that one is taken as
// weight - 256 and its stream ("base") is added back whole: with w = 255 - keep,
//   keep < 128:   p * w + t * keep = 256 * p + (p * (w - 256) + t * keep)
//   keep >= 128:  p * w + t * keep = 256 * t + (p * w + t * (keep - 256))
// The bracket lies in -32640..32385, so the multiply-add never saturates, and the result is
// base + (bracket >> 8) with an arithmetic shift. The true result is 0..254, so the high byte
// of the bracket added to the base byte modulo 256 is exact.
struct SignedWeights {
  short Pair;  // (picture weight, target weight) as the low and high byte of a word
  bool BaseIsTarget;
};

inline SignedWeights SplitWeights(uint32_t keep) {
  const int show = 255 - static_cast<int>(keep);
  const bool baseIsTarget = keep >= 128;
  const int pictureWeight = baseIsTarget ? show : show - 256;
  const int targetWeight = baseIsTarget ? static_cast<int>(keep) - 256 : static_cast<int>(keep);
  const auto pair = static_cast<uint16_t>((targetWeight & 0xFF) << 8 | (pictureWeight & 0xFF));
  return {static_cast<short>(pair), baseIsTarget};
}

__attribute__((target("avx2"))) void BlendAvx2(uint32_t keep, const uint8_t* picture,
                                               uint8_t* target, std::size_t byteCount) {
  const SignedWeights split = SplitWeights(keep);
  const __m256i weights = _mm256_set1_epi16(split.Pair);
  const std::size_t end = byteCount / kGroupBytes * kGroupBytes;
  std::size_t n = 0;
  for (; n + 32 <= end; n += 32) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picture + n));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + n));
    // Unpack and pack both work within each 128-bit half, so the byte order survives. The
    // logical shift keeps the high byte whole, and the pack of 0..255 words is exact.
    const __m256i lo =
        _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(p, t), weights), 8);
    const __m256i hi =
        _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(p, t), weights), 8);
    const __m256i base = split.BaseIsTarget ? t : p;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + n),
                        _mm256_add_epi8(base, _mm256_packus_epi16(lo, hi)));
  }
  // At most three groups of 8 remain.
  BlendSse2Body(keep, picture + n, target + n, end - n);
}

// The same multiply-add on 64 bytes per step. Each byte is blended on its own, so the
// bytes before the target's first 64-byte boundary and after its last one go through
// masked loads and stores: every full step then writes one whole cache line of the target
// (a store across two lines costs both), and nothing outside [0, end) is read or written.
__attribute__((target("avx512bw"))) inline __m512i Blend64(__m512i p, __m512i t, __m512i weights,
                                                           bool baseIsTarget) {
  const __m512i lo =
      _mm512_srli_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(p, t), weights), 8);
  const __m512i hi =
      _mm512_srli_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(p, t), weights), 8);
  return _mm512_add_epi8(baseIsTarget ? t : p, _mm512_packus_epi16(lo, hi));
}

// count (below 64) bytes at offset n.
__attribute__((target("avx512bw"))) void BlendMasked64(const uint8_t* picture, uint8_t* target,
                                                       std::size_t count, __m512i weights,
                                                       bool baseIsTarget) {
  const __mmask64 mask = (uint64_t{1} << count) - 1;
  const __m512i p = _mm512_maskz_loadu_epi8(mask, picture);
  const __m512i t = _mm512_maskz_loadu_epi8(mask, target);
  _mm512_mask_storeu_epi8(target, mask, Blend64(p, t, weights, baseIsTarget));
}

// One whole line of the target, which starts on a 64-byte boundary.
__attribute__((target("avx512bw"))) inline void BlendLine64(const uint8_t* picture, uint8_t* target,
                                                            __m512i weights, bool baseIsTarget) {
  const __m512i p = _mm512_loadu_si512(picture);
  const __m512i t = _mm512_load_si512(target);
  _mm512_store_si512(target, Blend64(p, t, weights, baseIsTarget));
}

__attribute__((target("avx512bw"))) void BlendAvx512(uint32_t keep, const uint8_t* picture,
                                                     uint8_t* target, std::size_t byteCount) {
  const SignedWeights split = SplitWeights(keep);
  const __m512i weights = _mm512_set1_epi16(split.Pair);
  const std::size_t end = byteCount / kGroupBytes * kGroupBytes;
  const std::size_t head = std::min(end, (64 - reinterpret_cast<std::uintptr_t>(target) % 64) % 64);
  if (head > 0) BlendMasked64(picture, target, head, weights, split.BaseIsTarget);
  std::size_t n = head;
  // Moving lines between the caches bounds this loop, not its arithmetic (a one-permute
  // VBMI form of Blend64 measured no faster). Four lines per step, with the picture's lines
  // requested 1 KB ahead (the target's arrive on their own), measured 10-15% faster than one
  // line per step over a cache-resident 640x480 screen. The address ahead is computed as an
  // integer: it may lie past the picture, which a prefetch may name (it never faults) but a
  // pointer may not.
  constexpr std::size_t kLinesPerStep = 4;
  constexpr std::size_t kPrefetchAhead = 1024;
  const std::uintptr_t pictureAddress = reinterpret_cast<std::uintptr_t>(picture);
  for (; n + 64 * kLinesPerStep <= end; n += 64 * kLinesPerStep) {
#pragma GCC unroll 4
    for (std::size_t line = 0; line < kLinesPerStep; ++line) {
      _mm_prefetch(reinterpret_cast<const char*>(pictureAddress + n + 64 * line + kPrefetchAhead),
                   _MM_HINT_T0);
      BlendLine64(picture + n + 64 * line, target + n + 64 * line, weights, split.BaseIsTarget);
    }
  }
  for (; n + 64 <= end; n += 64) BlendLine64(picture + n, target + n, weights, split.BaseIsTarget);
  if (n < end) BlendMasked64(picture + n, target + n, end - n, weights, split.BaseIsTarget);
}

#endif

#if KET_WASM_KERNELS
// Each 16-bit lane holds two bytes, blended apart: the even byte masked down, the odd one
// shifted down. p * show + t * keep is at most 255 * 255 = 65,025, so the wrapping 16-bit
// multiplies and add are exact; the even result is the sum shifted down by 8 and the odd one
// the sum's high byte left in place, so an or puts both back where they came from. Plain
// 16-bit operations only: the engines turn WebAssembly's widening byte multiplies and the
// narrowing into several instructions each.
inline v128_t BlendLanes(v128_t p, v128_t t, v128_t show, v128_t keep) {
  const v128_t low = wasm_i16x8_splat(0x00FF);
  const v128_t even = wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(wasm_v128_and(p, low), show),
                                                    wasm_i16x8_mul(wasm_v128_and(t, low), keep)),
                                     8);
  const v128_t odd = wasm_v128_andnot(wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_shr(p, 8), show),
                                                     wasm_i16x8_mul(wasm_u16x8_shr(t, 8), keep)),
                                      low);
  return wasm_v128_or(even, odd);
}

void BlendSimd128(uint32_t keep, const uint8_t* picture, uint8_t* target, std::size_t byteCount) {
  const v128_t keep16 = wasm_i16x8_splat(static_cast<int16_t>(keep));
  const v128_t show16 = wasm_i16x8_splat(static_cast<int16_t>(255 - keep));
  const std::size_t end = byteCount / kGroupBytes * kGroupBytes;
  std::size_t n = 0;
  // Two vectors a step: the loads of the second overlap the arithmetic of the first.
  for (; n + 32 <= end; n += 32) {
    const v128_t p0 = wasm_v128_load(picture + n), p1 = wasm_v128_load(picture + n + 16);
    const v128_t t0 = wasm_v128_load(target + n), t1 = wasm_v128_load(target + n + 16);
    wasm_v128_store(target + n, BlendLanes(p0, t0, show16, keep16));
    wasm_v128_store(target + n + 16, BlendLanes(p1, t1, show16, keep16));
  }
  if (n + 16 <= end) {
    wasm_v128_store(target + n, BlendLanes(wasm_v128_load(picture + n), wasm_v128_load(target + n),
                                           show16, keep16));
    n += 16;
  }
  // At most one group of 8 remains: half a vector in, half a vector out.
  if (n < end) {
    const v128_t r = BlendLanes(wasm_v128_load64_zero(picture + n),
                                wasm_v128_load64_zero(target + n), show16, keep16);
    wasm_v128_store64_lane(target + n, r, 0);
  }
}
#endif

// Built once; a function-local static keeps a blend called from another file's start-up
// code safe from initialisation order.
const KernelList<BlendKernelFn>& Kernels() {
  static const KernelList<BlendKernelFn> list(BlendReference, {
#if KET_X86_KERNELS
    {"sse2", BlendSse2, CpuFeature::Sse2}, {"avx2", BlendAvx2, CpuFeature::Avx2},
        {"avx512bw", BlendAvx512, CpuFeature::Avx512bw},
#endif
#if KET_WASM_KERNELS
        {"simd128", BlendSimd128, CpuFeature::Simd128},
#endif
  });
  return list;
}

// Probe while the program starts rather than inside the first frame.
[[maybe_unused]] const bool kProbedAtStartUp = !Kernels().Available().empty();

}  // namespace

const BlendKernel& ChosenBlendKernel() {
  return Kernels().Chosen();
}

void BlendPicture(uint32_t keep, const void* picture, void* target, std::size_t byteCount) {
  ChosenBlendKernel().Run(std::min(keep, 255u), static_cast<const uint8_t*>(picture),
                          static_cast<uint8_t*>(target), byteCount);
}

namespace {

// count picture pixels, each written twice.
void DoublePixels(const uint32_t* picture, std::size_t count, uint32_t* doubled) {
  std::size_t i = 0;
#if KET_X86_KERNELS
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(doubled + 2 * i), _mm_unpacklo_epi32(p, p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(doubled + 2 * i + 4), _mm_unpackhi_epi32(p, p));
  }
#endif
#if KET_WASM_KERNELS
  for (; i + 4 <= count; i += 4) {
    const v128_t p = wasm_v128_load(picture + i);
    wasm_v128_store(doubled + 2 * i, wasm_i32x4_shuffle(p, p, 0, 0, 1, 1));
    wasm_v128_store(doubled + 2 * i + 4, wasm_i32x4_shuffle(p, p, 2, 2, 3, 3));
  }
#endif
  for (; i < count; ++i) doubled[2 * i] = doubled[2 * i + 1] = picture[i];
}

}  // namespace

void BlendDoubledPicture(uint32_t keep, const uint32_t* picture, int32_t pictureWidth, void* target,
                         std::size_t byteCount) {
  if (pictureWidth <= 0) return;
  // A stretch of a doubled row is widened into this small block, which stays in the nearest
  // cache, and blended into both target rows it covers by the same kernel BlendPicture uses,
  // so each target byte meets the very bytes a doubled copy would give it. Reading the
  // picture instead of a copy four times its size is what makes this worth it.
  constexpr std::size_t kStretchPixels = 1024;  // doubled pixels; even
  alignas(64) uint32_t doubled[kStretchPixels];
  const BlendKernelFn blend = ChosenBlendKernel().Run;
  keep = std::min(keep, 255u);
  auto* const out = static_cast<uint8_t*>(target);
  const auto width = static_cast<std::size_t>(pictureWidth);
  const std::size_t rowBytes = 2 * width * sizeof(uint32_t);  // one doubled row
  // Every piece below starts and ends on a multiple of 8 bytes, so the kernel's whole groups
  // of 8 are those of one call over [0, end).
  const std::size_t end = byteCount / kGroupBytes * kGroupBytes;
  for (std::size_t row = 0; row * 2 * rowBytes < end; ++row) {
    const uint32_t* source = picture + row * width;
    for (std::size_t x = 0; x < 2 * width; x += kStretchPixels) {
      const std::size_t top = row * 2 * rowBytes + x * sizeof(uint32_t);
      if (top >= end) return;
      const std::size_t pixels = std::min(kStretchPixels, 2 * width - x);
      DoublePixels(source + x / 2, pixels / 2, doubled);
      const auto* bytes = reinterpret_cast<const uint8_t*>(doubled);
      blend(keep, bytes, out + top, std::min(pixels * sizeof(uint32_t), end - top));
      const std::size_t bottom = top + rowBytes;
      if (bottom < end) {
        blend(keep, bytes, out + bottom, std::min(pixels * sizeof(uint32_t), end - bottom));
      }
    }
  }
}

std::span<const BlendKernel> AvailableBlendKernels() {
  return Kernels().Available();
}

void ClearScreenBuffer(uint32_t* buffer, std::size_t pixelCount) {
  if (buffer == nullptr) return;
  // In two halves on two cores (common/bands.h), as the frame's bands are drawn, so each core
  // clears the half of the frame it draws next and the lines stay in its cache.
  constexpr std::size_t kHalfFrameMinimum = 1 << 16;
  const std::size_t halves = pixelCount >= 2 * kHalfFrameMinimum ? 2 : 1;
  RunBands(static_cast<int32_t>(halves), [&](int32_t half) {
    const std::size_t first = pixelCount * static_cast<std::size_t>(half) / halves;
    const std::size_t end = pixelCount * static_cast<std::size_t>(half + 1) / halves;
    std::memset(buffer + first, 0, (end - first) * sizeof(uint32_t));
  });
}

void ClearScreenBuffer() {
  if (Screen.ScreenWidth <= 0 || Screen.ScreenHeight <= 0) return;
  ClearScreenBuffer(Screen.ScreenBuffer, static_cast<std::size_t>(Screen.ScreenWidth) *
                                             static_cast<std::size_t>(Screen.ScreenHeight));
}

}  // namespace ket
