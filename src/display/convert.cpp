#include "display/convert.h"

#include <cstring>

#include "common/cpu.h"

#if KET_X86_KERNELS
#include <immintrin.h>
#endif

namespace ket {

namespace {

// Each channel keeps its top bits; the dropped low bits are not rounded.
constexpr uint16_t ToXrgb1555(uint32_t p) {
  return static_cast<uint16_t>(((p >> 9) & 0x7C00u) | ((p >> 6) & 0x03E0u) | ((p >> 3) & 0x001Fu));
}

constexpr uint16_t ToRgb565(uint32_t p) {
  return static_cast<uint16_t>(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu));
}

// ---- reference kernels: one pixel at a time ----

void Row15(const uint32_t* source, int32_t width, uint8_t* row) {
  for (int32_t x = 0; x < width; ++x) {
    const uint16_t word = ToXrgb1555(source[x]);
    std::memcpy(row + 2 * x, &word, sizeof(word));  // rows need not be aligned
  }
}

void Row16(const uint32_t* source, int32_t width, uint8_t* row) {
  for (int32_t x = 0; x < width; ++x) {
    const uint16_t word = ToRgb565(source[x]);
    std::memcpy(row + 2 * x, &word, sizeof(word));
  }
}

void Row24(const uint32_t* source, int32_t width, uint8_t* row) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t p = source[x];
    row[3 * x + 0] = static_cast<uint8_t>(p);
    row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
    row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
  }
}

#if KET_X86_KERNELS

// ---- SIMD twins ----

// Eight pixels to eight 16-bit words: the packed value of each 32-bit lane is sign-extended
// from its low 16 bits first, so the signed saturating pack keeps those bits exactly.
template <int RedShift, uint32_t RedMask, int GreenShift, uint32_t GreenMask>
void Row16BitSse2(const uint32_t* source, int32_t width, uint8_t* row) {
  const __m128i red = _mm_set1_epi32(static_cast<int>(RedMask));
  const __m128i green = _mm_set1_epi32(static_cast<int>(GreenMask));
  const __m128i blue = _mm_set1_epi32(0x001F);
  auto pack4 = [&](__m128i p) {
    const __m128i word =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, RedShift), red),
                                  _mm_and_si128(_mm_srli_epi32(p, GreenShift), green)),
                     _mm_and_si128(_mm_srli_epi32(p, 3), blue));
    return _mm_srai_epi32(_mm_slli_epi32(word, 16), 16);
  };
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i low = pack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)));
    const __m128i high = pack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * x), _mm_packs_epi32(low, high));
  }
  if (RedShift == 9) {
    Row15(source + x, width - x, row + 2 * x);
  } else {
    Row16(source + x, width - x, row + 2 * x);
  }
}

void Row15Sse2(const uint32_t* source, int32_t width, uint8_t* row) {
  Row16BitSse2<9, 0x7C00, 6, 0x03E0>(source, width, row);
}

void Row16Sse2(const uint32_t* source, int32_t width, uint8_t* row) {
  Row16BitSse2<8, 0xF800, 5, 0x07E0>(source, width, row);
}

// Sixteen pixels to 48 bytes: each group of four drops its fourth bytes with a byte
// shuffle (12 bytes, then four zeros), and the four groups are shifted together.
__attribute__((target("ssse3"))) void Row24Ssse3(const uint32_t* source, int32_t width,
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
  Row24(source + x, width - x, row + 3 * x);
}

#endif

// Built once; function-local statics are safe from other files' start-up order.
const KernelList<RowConverter>* Kernels(int32_t depth) {
  static const KernelList<RowConverter> row15(Row15, {
#if KET_X86_KERNELS
    {"sse2", Row15Sse2, CpuFeature::Sse2},
#endif
  });
  static const KernelList<RowConverter> row16(Row16, {
#if KET_X86_KERNELS
    {"sse2", Row16Sse2, CpuFeature::Sse2},
#endif
  });
  static const KernelList<RowConverter> row24(Row24, {
#if KET_X86_KERNELS
    {"ssse3", Row24Ssse3, CpuFeature::Ssse3},
#endif
  });
  switch (depth) {
    case 15:
      return &row15;
    case 16:
      return &row16;
    case 24:
      return &row24;
    default:
      return nullptr;
  }
}

// The processor is asked once, at start-up.
[[maybe_unused]] const bool kProbedAtStartUp = Kernels(15) != nullptr;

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
