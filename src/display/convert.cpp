#include "display/convert.h"

#include <cstring>

#include "common/depth_layout.h"
#include "common/simd.h"

namespace ket {

namespace {

// ---- reference kernels: one pixel at a time ----

template <int32_t Depth>
void RowReference(const uint32_t* source, int32_t width, uint8_t* row) {
  constexpr const DepthLayout& layout = kDepthLayout<Depth>;
  for (int32_t x = 0; x < width; ++x) {
    // Rows need not be aligned: the pixel goes out byte by byte.
    StorePixel(layout, EncodePixel(layout, source[x]), row + layout.BytesPerPixel * x);
  }
}

// The 24-bit twins below keep bytes 0-2 of each screen word: that must be the 24-bit layout.
static_assert(kDepthLayout<24>.BytesPerPixel == 3 && kDepthLayout<24>.RedMask == 0xFF0000 &&
              kDepthLayout<24>.GreenMask == 0x00FF00 && kDepthLayout<24>.BlueMask == 0x0000FF);

#if KET_X86_KERNELS

// ---- SIMD twins ----

// Eight pixels to eight 16-bit words: the packed value of each 32-bit lane is sign-extended
// from its low 16 bits first, so the signed saturating pack keeps those bits exactly. Always
// inlined, so that as the tail of a wider kernel it is VEX-encoded too: a call from AVX code
// into legacy SSE code, which GCC makes as a tail jump with no vzeroupper before it, left the
// upper register halves dirty, and on AMD's Zen 5 every legacy SSE instruction that ran
// afterwards in the process (other kernels', the C library's) then ran several times slower.
template <int32_t Depth>
__attribute__((always_inline)) inline void Row16BitSse2(const uint32_t* source, int32_t width,
                                                        uint8_t* row) {
  constexpr const DepthLayout& layout = kDepthLayout<Depth>;
  static_assert(layout.ShiftEncodes() && layout.BytesPerPixel == 2);
  const __m128i red = _mm_set1_epi32(static_cast<int>(layout.RedMask));
  const __m128i green = _mm_set1_epi32(static_cast<int>(layout.GreenMask));
  const __m128i blue = _mm_set1_epi32(static_cast<int>(layout.BlueMask));
  auto pack4 = [&](__m128i p) {
    const __m128i word =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, layout.RedShift()), red),
                                  _mm_and_si128(_mm_srli_epi32(p, layout.GreenShift()), green)),
                     _mm_and_si128(_mm_srli_epi32(p, layout.BlueShift()), blue));
    return _mm_srai_epi32(_mm_slli_epi32(word, 16), 16);
  };
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i low = pack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)));
    const __m128i high = pack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * x), _mm_packs_epi32(low, high));
  }
  RowReference<Depth>(source + x, width - x, row + 2 * x);
}

void Row15Sse2(const uint32_t* source, int32_t width, uint8_t* row) {
  Row16BitSse2<15>(source, width, row);
}

void Row16Sse2(const uint32_t* source, int32_t width, uint8_t* row) {
  Row16BitSse2<16>(source, width, row);
}

// Sixteen pixels to 48 bytes: each group of four drops its fourth bytes with a byte
// shuffle (12 bytes, then four zeros), and the four groups are shifted together. The body is
// inlined into each caller and encoded for the caller's target, which matters: on AMD's Zen 5
// the legacy (non-VEX) encoding of these instructions ran four times slower once AVX-512 code
// (glibc's memcpy included) had run in the process, while the VEX encoding of the same loop
// did not.
__attribute__((target("ssse3"), always_inline)) inline void Row24Shuffle(const uint32_t* source,
                                                                         int32_t width,
                                                                         uint8_t* row) {
  const __m128i dropFourth = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(source + x);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), dropFourth);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), dropFourth);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), dropFourth);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), dropFourth);
    __m128i* out = reinterpret_cast<__m128i*>(row + 3 * x);
    _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  RowReference<24>(source + x, width - x, row + 3 * x);
}

__attribute__((target("ssse3"))) void Row24Ssse3(const uint32_t* source, int32_t width,
                                                 uint8_t* row) {
  Row24Shuffle(source, width, row);
}

// The same loop, VEX-encoded.
__attribute__((target("avx2"))) void Row24Avx2(const uint32_t* source, int32_t width,
                                               uint8_t* row) {
  Row24Shuffle(source, width, row);
}

// Byte indexes for Row24Vbmi: output byte b of the 64-byte store s (s = 0, 1, 2) is byte
// b' = 64 s + b of the packed row, channel b' % 3 of pixel b' / 3, which sits at byte
// 4 (b' / 3) + b' % 3 of the 256 source bytes; its index counts from register s, so each
// store's bytes come from source registers s and s + 1 (a 128-byte two-register permute).
struct Pack24Indexes {
  alignas(64) uint8_t Bytes[3][64];
};

constexpr Pack24Indexes MakePack24Indexes() {
  Pack24Indexes indexes{};
  for (int s = 0; s < 3; ++s) {
    for (int b = 0; b < 64; ++b) {
      const int packed = 64 * s + b;
      indexes.Bytes[s][b] = static_cast<uint8_t>(4 * (packed / 3) + packed % 3 - 64 * s);
    }
  }
  return indexes;
}

constexpr Pack24Indexes kPack24 = MakePack24Indexes();

// Sixteen pixels to sixteen words: each channel's bits masked in place and or-ed together,
// so every 32-bit lane holds a clean 0..65535 and the unsigned saturating pack keeps it
// exactly. The pack works within 128-bit halves; a fixed permute puts the halves in order.
template <int32_t Depth>
__attribute__((target("avx2"))) inline __m256i Pack8(__m256i p) {
  constexpr const DepthLayout& layout = kDepthLayout<Depth>;
  static_assert(layout.ShiftEncodes() && layout.BytesPerPixel == 2);
  const __m256i red = _mm256_set1_epi32(static_cast<int>(layout.RedMask));
  const __m256i green = _mm256_set1_epi32(static_cast<int>(layout.GreenMask));
  const __m256i blue = _mm256_set1_epi32(static_cast<int>(layout.BlueMask));
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(p, layout.RedShift()), red),
                      _mm256_and_si256(_mm256_srli_epi32(p, layout.GreenShift()), green)),
      _mm256_and_si256(_mm256_srli_epi32(p, layout.BlueShift()), blue));
}

template <int32_t Depth>
__attribute__((target("avx2"))) void Row16BitAvx2(const uint32_t* source, int32_t width,
                                                  uint8_t* row) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i* in = reinterpret_cast<const __m256i*>(source + x);
    const __m256i words = _mm256_packus_epi32(Pack8<Depth>(_mm256_loadu_si256(in)),
                                              Pack8<Depth>(_mm256_loadu_si256(in + 1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 2 * x),
                        _mm256_permute4x64_epi64(words, 0xD8));
  }
  // The tail ends in the plain kernel, legacy code: the upper halves must be clean before
  // it (see Row16BitSse2). Said here, because GCC leaves out its own vzeroupper before a
  // call into a function it can see keeps every vector register untouched.
  _mm256_zeroupper();
  Row16BitSse2<Depth>(source + x, width - x, row + 2 * x);
}

__attribute__((target("avx2"))) void Row15Avx2(const uint32_t* source, int32_t width,
                                               uint8_t* row) {
  Row16BitAvx2<15>(source, width, row);
}

__attribute__((target("avx2"))) void Row16Avx2(const uint32_t* source, int32_t width,
                                               uint8_t* row) {
  Row16BitAvx2<16>(source, width, row);
}

// GCC 12's AVX-512 headers start many results from a deliberately undefined register, which
// its uninitialised-use warnings flag once the intrinsics are inlined here.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Thirty-two pixels to thirty-two words. The source is first masked to the five (or six)
// bits each channel keeps, so no shifted copy carries a dropped bit into bit 15; two bitwise
// selects (vpternlogd 0xE4: c ? a : b, per bit) then take bits 10-14 (or 11-15) from the red
// shift, the middle bits from the green shift and bits 0-4 from the blue shift. Bits 16-31
// of each lane are never stored: one word permute takes the low word of all 32 lanes.
template <int32_t Depth>
__attribute__((target("avx512bw"))) inline __m512i Pack16(__m512i p) {
  constexpr const DepthLayout& layout = kDepthLayout<Depth>;
  static_assert(layout.ShiftEncodes() && layout.BytesPerPixel == 2);
  // The source bits that reach a field: 0x00F8F8F8 at 15 bits, 0x00F8FCF8 at 16.
  constexpr uint32_t kKept = layout.RedMask << layout.RedShift() |
                             layout.GreenMask << layout.GreenShift() |
                             layout.BlueMask << layout.BlueShift();
  const __m512i q = _mm512_and_si512(p, _mm512_set1_epi32(static_cast<int>(kKept)));
  const __m512i redGreen = _mm512_ternarylogic_epi32(
      _mm512_srli_epi32(q, layout.RedShift()), _mm512_srli_epi32(q, layout.GreenShift()),
      _mm512_set1_epi32(static_cast<int>(layout.RedMask)), 0xE4);
  return _mm512_ternarylogic_epi32(
      redGreen, _mm512_srli_epi32(q, layout.BlueShift()),
      _mm512_set1_epi32(static_cast<int>(layout.RedMask | layout.GreenMask)), 0xE4);
}

template <int32_t Depth>
__attribute__((target("avx512bw"))) void Row16BitAvx512(const uint32_t* source, int32_t width,
                                                        uint8_t* row) {
  const __m512i lowWords =
      _mm512_setr_epi32(0x00020000, 0x00060004, 0x000A0008, 0x000E000C, 0x00120010, 0x00160014,
                        0x001A0018, 0x001E001C, 0x00220020, 0x00260024, 0x002A0028, 0x002E002C,
                        0x00320030, 0x00360034, 0x003A0038, 0x003E003C);
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m512i low = Pack16<Depth>(_mm512_loadu_si512(source + x));
    const __m512i high = Pack16<Depth>(_mm512_loadu_si512(source + x + 16));
    _mm512_storeu_si512(row + 2 * x, _mm512_permutex2var_epi16(low, lowWords, high));
  }
  Row16BitAvx2<Depth>(source + x, width - x, row + 2 * x);
}

__attribute__((target("avx512bw"))) void Row15Avx512(const uint32_t* source, int32_t width,
                                                     uint8_t* row) {
  Row16BitAvx512<15>(source, width, row);
}

__attribute__((target("avx512bw"))) void Row16Avx512(const uint32_t* source, int32_t width,
                                                     uint8_t* row) {
  Row16BitAvx512<16>(source, width, row);
}

// Sixty-four pixels (four registers) to 192 bytes (three stores), each store one two-register
// byte permute.
__attribute__((target("avx512bw,avx512vbmi"))) void Row24Vbmi(const uint32_t* source, int32_t width,
                                                              uint8_t* row) {
  const __m512i index0 = _mm512_load_si512(kPack24.Bytes[0]);
  const __m512i index1 = _mm512_load_si512(kPack24.Bytes[1]);
  const __m512i index2 = _mm512_load_si512(kPack24.Bytes[2]);
  int32_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const __m512i a = _mm512_loadu_si512(source + x);
    const __m512i b = _mm512_loadu_si512(source + x + 16);
    const __m512i c = _mm512_loadu_si512(source + x + 32);
    const __m512i d = _mm512_loadu_si512(source + x + 48);
    uint8_t* out = row + 3 * x;
    _mm512_storeu_si512(out, _mm512_permutex2var_epi8(a, index0, b));
    _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi8(b, index1, c));
    _mm512_storeu_si512(out + 128, _mm512_permutex2var_epi8(c, index2, d));
  }
  _mm256_zeroupper();  // before the plain kernel's legacy code, as in Row16BitAvx2
  Row24Shuffle(source + x, width - x, row + 3 * x);
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

#if KET_WASM_KERNELS

// ---- WebAssembly SIMD twins ----

// Eight pixels to eight 16-bit words: each channel's bits masked in place and or-ed together,
// so every 32-bit lane holds a clean 0..65535 and the unsigned saturating narrow keeps it.
template <int32_t Depth>
void Row16BitSimd128(const uint32_t* source, int32_t width, uint8_t* row) {
  constexpr const DepthLayout& layout = kDepthLayout<Depth>;
  static_assert(layout.ShiftEncodes() && layout.BytesPerPixel == 2);
  const v128_t red = wasm_i32x4_splat(static_cast<int32_t>(layout.RedMask));
  const v128_t green = wasm_i32x4_splat(static_cast<int32_t>(layout.GreenMask));
  const v128_t blue = wasm_i32x4_splat(static_cast<int32_t>(layout.BlueMask));
  auto pack4 = [&](v128_t p) {
    return wasm_v128_or(wasm_v128_or(wasm_v128_and(wasm_u32x4_shr(p, layout.RedShift()), red),
                                     wasm_v128_and(wasm_u32x4_shr(p, layout.GreenShift()), green)),
                        wasm_v128_and(wasm_u32x4_shr(p, layout.BlueShift()), blue));
  };
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const v128_t low = pack4(wasm_v128_load(source + x));
    const v128_t high = pack4(wasm_v128_load(source + x + 4));
    wasm_v128_store(row + 2 * x, wasm_u16x8_narrow_i32x4(low, high));
  }
  RowReference<Depth>(source + x, width - x, row + 2 * x);
}

void Row15Simd128(const uint32_t* source, int32_t width, uint8_t* row) {
  Row16BitSimd128<15>(source, width, row);
}

void Row16Simd128(const uint32_t* source, int32_t width, uint8_t* row) {
  Row16BitSimd128<16>(source, width, row);
}

// Sixteen pixels (four vectors) to 48 bytes (three stores): each store is one two-vector byte
// shuffle that keeps bytes 0-2 of every pixel, in order, from the vectors it straddles.
void Row24Simd128(const uint32_t* source, int32_t width, uint8_t* row) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const v128_t a = wasm_v128_load(source + x);
    const v128_t b = wasm_v128_load(source + x + 4);
    const v128_t c = wasm_v128_load(source + x + 8);
    const v128_t d = wasm_v128_load(source + x + 12);
    uint8_t* out = row + 3 * x;
    // Indexes 16-31 name the second vector's bytes.
    wasm_v128_store(
        out, wasm_i8x16_shuffle(a, b, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20));
    wasm_v128_store(out + 16, wasm_i8x16_shuffle(b, c, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20,
                                                 21, 22, 24, 25));
    wasm_v128_store(out + 32, wasm_i8x16_shuffle(c, d, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24,
                                                 25, 26, 28, 29, 30));
  }
  RowReference<24>(source + x, width - x, row + 3 * x);
}

#endif

// Each layout's kernels, the reference first, built once (function-local statics are safe
// from other files' start-up order). A layout without SIMD twins has the reference alone.
template <int32_t Depth>
const KernelList<RowConverter>& RowKernels() {
  static const KernelList<RowConverter> list(RowReference<Depth>, {});
  return list;
}

template <>
const KernelList<RowConverter>& RowKernels<15>() {
  static const KernelList<RowConverter> list(RowReference<15>, {
#if KET_X86_KERNELS
    {"sse2", Row15Sse2, CpuFeature::Sse2}, {"avx2", Row15Avx2, CpuFeature::Avx2},
        {"avx512bw", Row15Avx512, CpuFeature::Avx512bw},
#endif
#if KET_WASM_KERNELS
        {"simd128", Row15Simd128, CpuFeature::Simd128},
#endif
  });
  return list;
}

template <>
const KernelList<RowConverter>& RowKernels<16>() {
  static const KernelList<RowConverter> list(RowReference<16>, {
#if KET_X86_KERNELS
    {"sse2", Row16Sse2, CpuFeature::Sse2}, {"avx2", Row16Avx2, CpuFeature::Avx2},
        {"avx512bw", Row16Avx512, CpuFeature::Avx512bw},
#endif
#if KET_WASM_KERNELS
        {"simd128", Row16Simd128, CpuFeature::Simd128},
#endif
  });
  return list;
}

template <>
const KernelList<RowConverter>& RowKernels<24>() {
  static const KernelList<RowConverter> list(RowReference<24>, {
#if KET_X86_KERNELS
    {"ssse3", Row24Ssse3, CpuFeature::Ssse3}, {"avx2", Row24Avx2, CpuFeature::Avx2},
        {"avx512vbmi", Row24Vbmi, CpuFeature::Avx512vbmi},
#endif
#if KET_WASM_KERNELS
        {"simd128", Row24Simd128, CpuFeature::Simd128},
#endif
  });
  return list;
}

// The depth's kernels; none for the screen word, which is copied, nor for a depth outside
// the table.
const KernelList<RowConverter>* Kernels(int32_t depth) {
  using List = const KernelList<RowConverter>*;
  return VisitDepth(
      depth,
      []<class D>(D) -> List {
        if constexpr (D::Layout.IsScreenWord()) {
          return nullptr;
        } else {
          return &RowKernels<D::Depth>();
        }
      },
      []() -> List { return nullptr; });
}

// The processor is asked once, at start-up, and every list is built then.
[[maybe_unused]] const bool kProbedAtStartUp = [] {
  for (const DepthLayout& layout : kDepthLayouts) Kernels(layout.Depth);
  return true;
}();

}  // namespace

std::span<const RowKernel> AvailableRowConverters(int32_t depth) {
  const KernelList<RowConverter>* list = Kernels(depth);
  return list != nullptr ? list->Available() : std::span<const RowKernel>();
}

RowConverter ReferenceRowConverter(int32_t depth) {
  const KernelList<RowConverter>* list = Kernels(depth);
  return list != nullptr ? list->Available().front().Run : nullptr;
}

RowConverter FastRowConverter(int32_t depth) {
  const KernelList<RowConverter>* list = Kernels(depth);
  return list != nullptr ? list->Chosen().Run : nullptr;
}

}  // namespace ket
