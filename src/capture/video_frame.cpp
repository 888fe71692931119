// The video encoder's frames. See video_frame.h for the contract.
#include "capture/video_frame.h"

#include <algorithm>
#include <array>
#include <cstring>

#if KET_X86_KERNELS
#include <immintrin.h>
#endif

namespace ket {

namespace {

// The matrix in 16.16 fixed point, scaled for 8-bit limited range: Y from R, G, B over
// 0..255 (219/255 x Kr, Kg, Kb); Cb and Cr from B - Y' and R - Y'. In 32 bits: four pixels'
// sums times these stay below 2^31.
using Coefficients = std::array<int32_t, 9>;  // Y, Cb, Cr, each from R, G, B

constexpr int kShift = 16;

constexpr Coefficients CoefficientsFor(double kr, double kb) {
  const double kg = 1 - kr - kb;
  const double y = 219.0 / 255.0, c = 224.0 / 255.0;
  const double cb = c / (2 * (1 - kb)), cr = c / (2 * (1 - kr));
  const auto fixed = [](double v) {
    return static_cast<int32_t>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5));
  };
  return {fixed(y * kr),        fixed(y * kg),   fixed(y * kb),
          fixed(-cb * kr),      fixed(-cb * kg), fixed(cb * (1 - kb)),
          fixed(cr * (1 - kr)), fixed(-cr * kg), fixed(-cr * kb)};
}

constexpr Coefficients kBt601 = CoefficientsFor(0.299, 0.114);
constexpr Coefficients kBt709 = CoefficientsFor(0.2126, 0.0722);

// value / 2^(kShift + SumShift) + offset, rounded to nearest (a shift, not a division:
// this runs for every pixel of every frame), where the value is the sum of 2^SumShift
// pixels' products. No clamp: the coefficients keep Y within 16..235 and Cb, Cr within
// 16..240 for every R, G, B of 0..255.
template <int SumShift>
[[gnu::always_inline]] inline uint8_t Rounded(int32_t value, int32_t offset) {
  constexpr int kTotal = kShift + SumShift;
  return static_cast<uint8_t>(((value + (1 << (kTotal - 1))) >> kTotal) + offset);
}

[[gnu::always_inline]] inline int32_t Red(uint32_t p) {
  return static_cast<int32_t>(p >> 16 & 0xFF);
}
[[gnu::always_inline]] inline int32_t Green(uint32_t p) {
  return static_cast<int32_t>(p >> 8 & 0xFF);
}
[[gnu::always_inline]] inline int32_t Blue(uint32_t p) {
  return static_cast<int32_t>(p & 0xFF);
}

[[gnu::always_inline]] inline void LumaRow(const uint32_t* __restrict in, int32_t width,
                                           const int32_t* k, uint8_t* __restrict out) {
  const int32_t yr = k[0], yg = k[1], yb = k[2];
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t p = in[x];
    out[x] = Rounded<0>(yr * Red(p) + yg * Green(p) + yb * Blue(p), 16);
  }
}

// The first 2 x 2 chroma samples of the rows done by a kernel's own instructions, the rest
// left to the plain loop: how many it did.
using PairsKernel = int32_t (*)(const VideoRows& rows);

int32_t NoPairs(const VideoRows&) {
  return 0;
}

// The rows' conversion: plain loops over words, which the compiler vectorises but for the
// 2 x 2 sums, whose pairs of words it leaves scalar; `Pairs` may do those first.
template <PairsKernel Pairs>
[[gnu::always_inline]] inline void ConvertRows(const VideoRows& rows) {
  const int32_t* k = rows.Matrix;
  const int32_t cbr = k[3], cbg = k[4], cbb = k[5], crr = k[6], crg = k[7], crb = k[8];
  uint8_t* __restrict cb = rows.Cb;
  uint8_t* __restrict cr = rows.Cr;
  const uint32_t* __restrict above = rows.Above;
  const int32_t width = rows.Width;  // a local: the byte stores could alias the struct's
  LumaRow(above, width, k, rows.YAbove);
  if (rows.Below == nullptr) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t r = Red(above[x]), g = Green(above[x]), b = Blue(above[x]);
      cb[x] = Rounded<0>(cbr * r + cbg * g + cbb * b, 128);
      cr[x] = Rounded<0>(crr * r + crg * g + crb * b, 128);
    }
    return;
  }
  const uint32_t* __restrict below = rows.Below;
  LumaRow(below, width, k, rows.YBelow);
  for (int32_t x = Pairs(rows); x < width / 2; ++x) {
    const uint32_t a0 = above[2 * x], a1 = above[2 * x + 1];
    const uint32_t b0 = below[2 * x], b1 = below[2 * x + 1];
    const int32_t r = Red(a0) + Red(a1) + Red(b0) + Red(b1);
    const int32_t g = Green(a0) + Green(a1) + Green(b0) + Green(b1);
    const int32_t b = Blue(a0) + Blue(a1) + Blue(b0) + Blue(b1);
    cb[x] = Rounded<2>(cbr * r + cbg * g + cbb * b, 128);
    cr[x] = Rounded<2>(crr * r + crg * g + crb * b, 128);
  }
}

void ConvertRowsReference(const VideoRows& rows) {
  ConvertRows<NoPairs>(rows);
}

#if KET_X86_KERNELS
// Eight samples a step: the channel of 16 pixels of each row, the rows added, then
// neighbours added by a horizontal add (which works within each 128-bit half, so the
// halves' order is put right after it). The same integer sums, products and shifts as the
// plain loop; the packs saturate nothing, as every result lies in 16..240.
#define KET_AVX2 __attribute__((target("avx2")))

KET_AVX2 inline __m256i Load8(const uint32_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

// One channel (at `shift`) of 16 pixels in each of two rows as the eight sums of 2 x 2.
KET_AVX2 inline __m256i ChannelSums(__m256i a0, __m256i a1, __m256i b0, __m256i b1, int shift) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i low = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(a0, shift), byte),
                                       _mm256_and_si256(_mm256_srli_epi32(b0, shift), byte));
  const __m256i high = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(a1, shift), byte),
                                        _mm256_and_si256(_mm256_srli_epi32(b1, shift), byte));
  return _mm256_permute4x64_epi64(_mm256_hadd_epi32(low, high), 0xD8);
}

// Rounded<2>(m[0] r + m[1] g + m[2] b, 128) in each lane.
KET_AVX2 inline __m256i ChromaOfSums(__m256i r, __m256i g, __m256i b, const int32_t* m) {
  __m256i sum = _mm256_mullo_epi32(r, _mm256_set1_epi32(m[0]));
  sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(g, _mm256_set1_epi32(m[1])));
  sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(b, _mm256_set1_epi32(m[2])));
  sum = _mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kShift + 2 - 1)));
  return _mm256_add_epi32(_mm256_srai_epi32(sum, kShift + 2), _mm256_set1_epi32(128));
}

KET_AVX2 int32_t PairsAvx2(const VideoRows& rows) {
  const int32_t samples = rows.Width / 2 / 8 * 8;
  for (int32_t x = 0; x < samples; x += 8) {
    const __m256i a0 = Load8(rows.Above + 2 * x), a1 = Load8(rows.Above + 2 * x + 8);
    const __m256i b0 = Load8(rows.Below + 2 * x), b1 = Load8(rows.Below + 2 * x + 8);
    const __m256i r = ChannelSums(a0, a1, b0, b1, 16);
    const __m256i g = ChannelSums(a0, a1, b0, b1, 8);
    const __m256i b = ChannelSums(a0, a1, b0, b1, 0);
    // Cb 0-3, Cr 0-3 | Cb 4-7, Cr 4-7 as words, then Cb 0-7 | Cr 0-7 as bytes.
    const __m256i words =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(ChromaOfSums(r, g, b, rows.Matrix + 3),
                                                     ChromaOfSums(r, g, b, rows.Matrix + 6)),
                                 0xD8);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows.Cb + x), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows.Cr + x), _mm256_extracti128_si256(bytes, 1));
  }
  return samples;
}

KET_AVX2 void ConvertRowsAvx2(const VideoRows& rows) {
  ConvertRows<PairsAvx2>(rows);
}
#undef KET_AVX2
#endif

const KernelList<VideoRowKernel>& RowKernels() {
  static const KernelList<VideoRowKernel> kernels(ConvertRowsReference, {
#if KET_X86_KERNELS
    {"avx2", ConvertRowsAvx2, CpuFeature::Avx2},
#endif
  });
  return kernels;
}

// `count` samples, each `repeat` times, at `at`, and that run copied into the `rows` - 1
// rows below it, `stride` apart.
void Put(const uint8_t* samples, int32_t count, int32_t repeat, int32_t rows, uint8_t* at,
         size_t stride) {
  const auto run = static_cast<size_t>(count) * static_cast<size_t>(repeat);
  if (repeat == 1) {
    std::memcpy(at, samples, run);
  } else {
    uint8_t* p = at;
    for (int32_t x = 0; x < count; ++x, p += repeat) {
      for (int32_t k = 0; k < repeat; ++k) p[k] = samples[x];
    }
  }
  for (int32_t k = 1; k < rows; ++k) std::memcpy(at + stride * static_cast<size_t>(k), at, run);
}

}  // namespace

size_t VideoFrameBytes(const VideoFrameLayout& layout) {
  const size_t pixels =
      static_cast<size_t>(layout.Picture.Width) * static_cast<size_t>(layout.Picture.Height);
  switch (layout.Pixels) {
    case VideoPixels::Yuv420:
      return pixels + pixels / 2;
    case VideoPixels::Yuv444:
    case VideoPixels::Rgb:
      break;
  }
  return pixels * 3;
}

std::span<const Kernel<VideoRowKernel>> AvailableVideoRowKernels() {
  return RowKernels().Available();
}

void MakeVideoFrame(const VideoFrameLayout& layout, const uint32_t* pixels,
                    std::vector<uint8_t>& out) {
  MakeVideoFrameWith(RowKernels().Chosen(), layout, pixels, out);
}

void MakeVideoFrameWith(const Kernel<VideoRowKernel>& kernel, const VideoFrameLayout& layout,
                        const uint32_t* pixels, std::vector<uint8_t>& out) {
  out.resize(VideoFrameBytes(layout));
  const VideoPicture& picture = layout.Picture;
  const int32_t sw = layout.SourceWidth, sh = layout.SourceHeight, scale = picture.Scale;
  const auto width = static_cast<size_t>(picture.Width);
  const auto row = [&](int32_t y) {
    return pixels + static_cast<size_t>(y) * static_cast<size_t>(sw);
  };
  // Black first only where the show's frame leaves a border.
  const bool border = picture.Left != 0 || picture.Top != 0 || sw * scale != picture.Width ||
                      sh * scale != picture.Height;
  if (layout.Pixels == VideoPixels::Rgb) {
    if (border) std::memset(out.data(), 0, out.size());
    const size_t stride = width * 3;
    for (int32_t y = 0; y < sh; ++y) {
      uint8_t* at = out.data() + stride * static_cast<size_t>(picture.Top + y * scale) +
                    static_cast<size_t>(picture.Left) * 3;
      uint8_t* p = at;
      for (int32_t x = 0; x < sw && scale == 1; ++x, p += 3) {
        const uint32_t c = row(y)[x];
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
      }
      for (int32_t x = 0; x < sw && scale > 1; ++x) {
        const uint32_t c = row(y)[x];
        for (int32_t k = 0; k < scale; ++k, p += 3) {
          p[0] = static_cast<uint8_t>(c >> 16);
          p[1] = static_cast<uint8_t>(c >> 8);
          p[2] = static_cast<uint8_t>(c);
        }
      }
      for (int32_t k = 1; k < scale; ++k) {
        std::memcpy(at + stride * static_cast<size_t>(k), at, static_cast<size_t>(p - at));
      }
    }
    return;
  }
  const bool yuv420 = layout.Pixels == VideoPixels::Yuv420;
  const size_t pixelCount = width * static_cast<size_t>(picture.Height);
  uint8_t* const y = out.data();
  uint8_t* const cb = y + pixelCount;
  uint8_t* const cr = cb + (yuv420 ? pixelCount / 4 : pixelCount);
  if (border) {
    std::memset(y, 16, pixelCount);
    std::memset(cb, 128, out.size() - pixelCount);
  }
  const size_t chromaWidth = yuv420 ? width / 2 : width;
  const int32_t chromaLeft = yuv420 ? picture.Left / 2 : picture.Left;
  const int32_t chromaTop = yuv420 ? picture.Top / 2 : picture.Top;
  const auto lumaAt = [&](int32_t line) {
    return y + width * static_cast<size_t>(line) + static_cast<size_t>(picture.Left);
  };
  const auto chromaAt = [&](uint8_t* plane, int32_t line) {
    return plane + chromaWidth * static_cast<size_t>(chromaTop + line) +
           static_cast<size_t>(chromaLeft);
  };
  const int32_t* matrix = (layout.Matrix == YuvMatrix::Bt709 ? kBt709 : kBt601).data();

  if (yuv420 && scale == 1) {
    // Two of the show's rows make two rows of Y and one of chroma, straight into the planes.
    for (int32_t line = 0; line < sh / 2; ++line) {
      kernel.Run({row(2 * line), row(2 * line + 1), sw, matrix, lumaAt(picture.Top + 2 * line),
                  lumaAt(picture.Top + 2 * line + 1), chromaAt(cb, line), chromaAt(cr, line)});
    }
    return;
  }
  // Otherwise each of the show's rows is converted once, a sample per pixel, and spread
  // over its block.
  const auto samples = static_cast<size_t>(sw);
  std::vector<uint8_t> made(samples * 3);
  uint8_t* const madeY = made.data();
  uint8_t* const madeCb = madeY + samples;
  uint8_t* const madeCr = madeCb + samples;
  // 4:4:4 takes a chroma sample per pixel; so does 4:2:0 at an even scale, each 2 x 2 block
  // within one of the show's pixels.
  const bool chromaPerPixel = !yuv420 || scale % 2 == 0;
  const int32_t chromaScale = yuv420 ? scale / 2 : scale;
  for (int32_t line = 0; line < sh; ++line) {
    kernel.Run({row(line), nullptr, sw, matrix, madeY, nullptr, madeCb, madeCr});
    Put(madeY, sw, scale, scale, lumaAt(picture.Top + line * scale), width);
    if (!chromaPerPixel) continue;
    for (const auto& [from, plane] : {std::pair{madeCb, cb}, std::pair{madeCr, cr}}) {
      Put(from, sw, chromaScale, chromaScale, chromaAt(plane, line * chromaScale), chromaWidth);
    }
  }
  if (chromaPerPixel) return;
  // At an odd scale a 4:2:0 sample can straddle two of the show's pixels in each direction:
  // the mean of the four it covers, as the 2 x 2 kernel takes them from two rows of the
  // pixels gathered in pairs.
  const int32_t chromaSamples = sw * scale / 2, chromaRows = sh * scale / 2;
  std::vector<uint32_t> pairs(static_cast<size_t>(chromaSamples) * 4);
  std::vector<uint8_t> unusedLuma(static_cast<size_t>(chromaSamples) * 4);
  uint32_t* const above = pairs.data();
  uint32_t* const below = above + 2 * chromaSamples;
  for (int32_t line = 0; line < chromaRows; ++line) {
    const uint32_t* row0 = row(2 * line / scale);
    const uint32_t* row1 = row((2 * line + 1) / scale);
    for (int32_t x = 0; x < chromaSamples; ++x) {
      const int32_t c0 = 2 * x / scale, c1 = (2 * x + 1) / scale;
      above[2 * x] = row0[c0];
      above[2 * x + 1] = row0[c1];
      below[2 * x] = row1[c0];
      below[2 * x + 1] = row1[c1];
    }
    kernel.Run({above, below, 2 * chromaSamples, matrix, unusedLuma.data(),
                unusedLuma.data() + 2 * chromaSamples, chromaAt(cb, line), chromaAt(cr, line)});
  }
}

}  // namespace ket
