#include "showfx/glow_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/arith.h"
#include "common/block_walk.h"
#include "common/pixel.h"
#include "common/simd.h"
#include "showfx/glow_kernels.h"

namespace ket {
namespace {

// The path and palette constants: the single-precision ones are used exactly as a float holds
// them, the others are doubles.
constexpr double kPaletteWave = Single(1.0 / 12.0);  // 0.0833333358
constexpr double kCountWave = Single(1.0 / 44.0);    // 0.0227272734
constexpr double kCountDrift = 1.0 / 30.0;
constexpr double kPathColumnWave = Single(1.0 / 19.0);  // 0.0526315793
constexpr double kPathRowWave = Single(0.1);            // 0.100000001
constexpr double kTurn = 0.02454369260617026;           // 2 pi / 256

// Elements per grid row. The path's row factor is 120, three short of this, which shears the
// path by one cell per row.
constexpr int32_t kRowElements = kGlowColumns * kGlowChannels;
constexpr int32_t kPathRowFactor = 120;
constexpr int32_t kMaxIntensity = 255;

// Cells 0..29 rows x 40 columns of blocks; the grid has one more row and column of corners.
constexpr int32_t kBlockRows = kGlowBlockRows;
constexpr int32_t kBlockColumns = kGlowColumns - 1;

constexpr int32_t kLastTopRowCell = kGlowColumns;                    // 41
constexpr int32_t kLastInnerCell = (kBlockRows - 1) * kGlowColumns;  // 1189
constexpr int32_t kLastLiveCell = kBlockRows * kGlowColumns - 1;     // 1229
// Step 1 of the diffusion adds a fixed element further on in storage, not a neighbour.
constexpr int32_t kCellZeroPartner = 320;

// A grid element's three channels.
GlowBlockWalk::Fields Corner(const int32_t* element) {
  return {element[0], element[1], element[2]};
}

void* HeapAllocate(std::size_t bytes) {
  return std::malloc(bytes);
}

// The wave of palette entry i's green at a time, its only part that needs a sine.
int32_t PaletteWave(int32_t i, int32_t time) {
  // i >> 2 is at least i >> 5, which keeps the wave at 0 or more.
  return RealToInt32(std::sin(WrapAdd(i, time) * kPaletteWave) * (i >> 5) +
                     static_cast<double>(i >> 2));
}

// Palette entry i from its wave s.
uint32_t PaletteEntry(int32_t i, int32_t s, int32_t intensity) {
  const int32_t d = i >> 2;
  const int32_t red = std::min(255, WrapMul(d + (d * d >> 4), intensity) >> 7);
  const int32_t green = std::min(255, WrapMul(s + (s * s >> 4), intensity) >> 7);
  const int32_t blue = std::min(255, WrapMul(i, intensity) >> 7);
  return static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue);
}

// One row of a block: count pixels from the channel values v, stepping by dx.
void DrawSpan(uint32_t* out, int32_t count, const int32_t* v, const int32_t* dx,
              const uint8_t* texture, const uint32_t* shaded) {
  int32_t v0 = v[0], v1 = v[1], v2 = v[2];
  for (int32_t i = 0; i < count; ++i) {
    // (v2 >> 8) & 0xFF00 is level * 256.
    const uint32_t level256 = static_cast<uint32_t>(v2) >> 8 & 0xFF00u;
    out[i] = shaded[level256 | texture[WrappedTexelIndex(v0, v1)]];
    v0 = WrapAdd(v0, dx[0]);
    v1 = WrapAdd(v1, dx[1]);
    v2 = WrapAdd(v2, dx[2]);
  }
}

void DrawBlock(uint32_t* out, std::size_t pitch, int32_t size, GlowBlockWalk walk,
               const uint8_t* texture, const uint32_t* shaded) {
  for (int32_t j = 0; j < size; ++j, out += pitch) {
    DrawSpan(out, size, walk.Left.data(), walk.StepX.data(), texture, shaded);
    walk.NextRow();
  }
}

#if KET_X86_KERNELS
// The vector twins keep a block's walk in registers: lane i of a row holds Left + i * StepX,
// and moving on by a row adds StepY + i * StepXY to it, which is the same value modulo 2^32
// as the walk's own NextRow followed by the multiply. All adds wrap like WrapAdd.

// Eight pixels at a time, the texel index and level row worked out together; the two
// dependent loads per pixel stay scalar.
__attribute__((target("avx2"))) void DrawBlockAvx2(uint32_t* out, std::size_t pitch, int32_t size,
                                                   GlowBlockWalk walk, const uint8_t* texture,
                                                   const uint32_t* shaded) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i byteMask = _mm256_set1_epi32(0xFF), rowMask = _mm256_set1_epi32(0xFF00);
  __m256i v[kGlowChannels], rowStep[kGlowChannels], groupStep[kGlowChannels],
      groupStepStep[kGlowChannels];
  for (int k = 0; k < kGlowChannels; ++k) {
    const __m256i stepX = _mm256_set1_epi32(walk.StepX[k]);
    const __m256i stepXY = _mm256_set1_epi32(walk.StepXY[k]);
    v[k] = _mm256_add_epi32(_mm256_set1_epi32(walk.Left[k]), _mm256_mullo_epi32(lane, stepX));
    rowStep[k] =
        _mm256_add_epi32(_mm256_set1_epi32(walk.StepY[k]), _mm256_mullo_epi32(lane, stepXY));
    groupStep[k] = _mm256_slli_epi32(stepX, 3);       // 8 * StepX: the next eight pixels
    groupStepStep[k] = _mm256_slli_epi32(stepXY, 3);  // and its change per row
  }
  alignas(32) uint32_t texelIndex[8], level256[8];
  for (int32_t j = 0; j < size; ++j, out += pitch) {
    __m256i g[kGlowChannels] = {v[0], v[1], v[2]};
    for (int32_t i = 0; i < size; i += 8) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(texelIndex),
                         _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(g[1], 8), rowMask),
                                         _mm256_and_si256(_mm256_srli_epi32(g[0], 16), byteMask)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(level256),
                         _mm256_and_si256(_mm256_srli_epi32(g[2], 8), rowMask));
      for (int32_t pixel = 0; pixel < 8; ++pixel) {
        out[i + pixel] = shaded[level256[pixel] | texture[texelIndex[pixel]]];
      }
      for (int k = 0; k < kGlowChannels; ++k) g[k] = _mm256_add_epi32(g[k], groupStep[k]);
    }
    for (int k = 0; k < kGlowChannels; ++k) {
      v[k] = _mm256_add_epi32(v[k], rowStep[k]);
      groupStep[k] = _mm256_add_epi32(groupStep[k], groupStepStep[k]);
    }
  }
}

// GCC 12's AVX-512 headers start many results from a deliberately undefined register, which
// its uninitialised-use warnings flag once the intrinsics are inlined here.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen pixels per step: a whole row of a 16x16 block, or two rows of an 8x8 one (lanes
// 8-15 one row below lanes 0-7). Where the loads are gathers: a texel is one byte and a
// gather loads 32-bit words, so each texel comes from the aligned word that holds it
// (index & ~3, never past the texture's last byte), shifted down by 8 * (index & 3).
struct LaneWalk {
  __m512i Start, RowStep;
};

// Lane i is column i % Size of row i / Size within the step: its value is Left + row * StepY
// + column * (StepX + row * StepXY), and a step moves every lane on by RowsPerStep rows.
template <int RowsPerStep>
__attribute__((target("avx512f"))) inline LaneWalk StartLanes(int32_t left, int32_t stepX,
                                                              int32_t stepY, int32_t stepXY) {
  const __m512i index = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i column = RowsPerStep == 2 ? _mm512_and_si512(index, _mm512_set1_epi32(7)) : index;
  const __m512i row = RowsPerStep == 2 ? _mm512_srli_epi32(index, 3) : _mm512_setzero_si512();
  const __m512i x = _mm512_set1_epi32(stepX), y = _mm512_set1_epi32(stepY),
                xy = _mm512_set1_epi32(stepXY);
  const __m512i rowStepX = _mm512_add_epi32(x, _mm512_mullo_epi32(row, xy));
  const __m512i start =
      _mm512_add_epi32(_mm512_add_epi32(_mm512_set1_epi32(left), _mm512_mullo_epi32(row, y)),
                       _mm512_mullo_epi32(column, rowStepX));
  const __m512i perRow = _mm512_add_epi32(y, _mm512_mullo_epi32(column, xy));
  return {start, RowsPerStep == 2 ? _mm512_add_epi32(perRow, perRow) : perRow};
}

// The sixteen pixels of a step looked up one by one from general registers. On AMD's Zen
// processors a 16-lane gather fetches about one element per cycle, while the scalar loads
// run several per cycle, so moving the indices out of the vectors and loading each pixel on
// its own is faster than two gathers. Those moves, not the loads, bound the loop (with no
// lookups at all it takes seven tenths of its time), so each lane holds both of a
// pixel's indices, the texel's in bits 0-15 and the level's row in bits 16-31, and one
// 64-bit move brings two pixels, which shifts and masks take apart in general registers.
// Going through memory instead is slower, as loads of single lanes cannot be forwarded from
// the wide store just before them.
template <int RowsPerStep>
__attribute__((target("avx512f"))) inline void LookUpPair(uint32_t* out, std::size_t pitch,
                                                          int pixel, uint64_t pair,
                                                          const uint8_t* texture,
                                                          const uint32_t* shaded) {
  // With two rows per step, lanes 8-15 belong to the row below.
  uint32_t* target = RowsPerStep == 2 && pixel >= 8 ? out + pitch + (pixel - 8) : out + pixel;
  const auto first = static_cast<uint32_t>(pair), second = static_cast<uint32_t>(pair >> 32);
  target[0] = shaded[(first >> 16) | texture[first & 0xFFFF]];
  target[1] = shaded[(second >> 16) | texture[second & 0xFFFF]];
}

// Lanes 4 * Quarter .. 4 * Quarter + 3.
template <int RowsPerStep, int Quarter>
__attribute__((target("avx512f"))) inline void LookUpQuarter(uint32_t* out, std::size_t pitch,
                                                             __m512i indices,
                                                             const uint8_t* texture,
                                                             const uint32_t* shaded) {
  const __m128i lanes = _mm512_extracti32x4_epi32(indices, Quarter);
  LookUpPair<RowsPerStep>(out, pitch, 4 * Quarter, static_cast<uint64_t>(_mm_cvtsi128_si64(lanes)),
                          texture, shaded);
  LookUpPair<RowsPerStep>(out, pitch, 4 * Quarter + 2,
                          static_cast<uint64_t>(_mm_extract_epi64(lanes, 1)), texture, shaded);
}

template <int RowsPerStep>
__attribute__((target("avx512f"))) inline void LookUpLanes(uint32_t* out, std::size_t pitch,
                                                           __m512i indices, const uint8_t* texture,
                                                           const uint32_t* shaded) {
  LookUpQuarter<RowsPerStep, 0>(out, pitch, indices, texture, shaded);
  LookUpQuarter<RowsPerStep, 1>(out, pitch, indices, texture, shaded);
  LookUpQuarter<RowsPerStep, 2>(out, pitch, indices, texture, shaded);
  LookUpQuarter<RowsPerStep, 3>(out, pitch, indices, texture, shaded);
}

// Gathers: both loads of all sixteen lanes by two gather instructions. Otherwise the lanes
// are looked up one by one (LookUpLanes).
template <int RowsPerStep, bool Gathers>
__attribute__((target("avx512f"))) inline void DrawLanes(uint32_t* out, std::size_t pitch,
                                                         int32_t size, const GlowBlockWalk& walk,
                                                         const uint8_t* texture,
                                                         const uint32_t* shaded) {
  const LaneWalk w0 =
      StartLanes<RowsPerStep>(walk.Left[0], walk.StepX[0], walk.StepY[0], walk.StepXY[0]);
  const LaneWalk w1 =
      StartLanes<RowsPerStep>(walk.Left[1], walk.StepX[1], walk.StepY[1], walk.StepXY[1]);
  const LaneWalk w2 =
      StartLanes<RowsPerStep>(walk.Left[2], walk.StepX[2], walk.StepY[2], walk.StepXY[2]);
  __m512i v0 = w0.Start, v1 = w1.Start, v2 = w2.Start;
  const __m512i byteMask = _mm512_set1_epi32(0xFF), rowMask = _mm512_set1_epi32(0xFF00);
  const __m512i wordMask = _mm512_set1_epi32(~3), shiftMask = _mm512_set1_epi32(0x18);
  for (int32_t j = 0; j < size; j += RowsPerStep, out += RowsPerStep * pitch) {
    // Bits 16-23 of v0 and, moved to 8-15, of v1; 0xEA is (a & b) | c.
    const __m512i texelIndex =
        _mm512_ternarylogic_epi32(_mm512_srli_epi32(v0, 16), byteMask,
                                  _mm512_and_si512(_mm512_srli_epi32(v1, 8), rowMask), 0xEA);
    const __m512i level256 = _mm512_and_si512(_mm512_srli_epi32(v2, 8), rowMask);
    if constexpr (Gathers) {
      const __m512i word =
          _mm512_i32gather_epi32(_mm512_and_si512(texelIndex, wordMask), texture, 1);
      const __m512i byteShift = _mm512_and_si512(_mm512_srli_epi32(v0, 13), shiftMask);
      const __m512i shadedIndex =
          _mm512_ternarylogic_epi32(_mm512_srlv_epi32(word, byteShift), byteMask, level256, 0xEA);
      const __m512i colours = _mm512_i32gather_epi32(shadedIndex, shaded, 4);
      if (RowsPerStep == 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(colours));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + pitch),
                            _mm512_extracti64x4_epi64(colours, 1));
      } else {
        _mm512_storeu_si512(out, colours);
      }
    } else {
      // The level's row moved up to bits 16-31 beside the texel index.
      LookUpLanes<RowsPerStep>(out, pitch,
                               _mm512_or_si512(texelIndex, _mm512_slli_epi32(level256, 16)),
                               texture, shaded);
    }
    v0 = _mm512_add_epi32(v0, w0.RowStep);
    v1 = _mm512_add_epi32(v1, w1.RowStep);
    v2 = _mm512_add_epi32(v2, w2.RowStep);
  }
}

template <bool Gathers>
__attribute__((target("avx512f"))) void DrawBlockAvx512(uint32_t* out, std::size_t pitch,
                                                        int32_t size, GlowBlockWalk walk,
                                                        const uint8_t* texture,
                                                        const uint32_t* shaded) {
  if (size == 8) {
    DrawLanes<2, Gathers>(out, pitch, size, walk, texture, shaded);
  } else {
    DrawLanes<1, Gathers>(out, pitch, size, walk, texture, shaded);
  }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

#if KET_WASM_KERNELS
// Four pixels per vector: the walk in lanes as in the x86 kernels (lane i holds Left + i *
// StepX, and a row moves it on by StepY + i * StepXY). WebAssembly has no gather, so the two
// dependent loads of each pixel are scalar; the lanes hand them finished addresses (memory
// addresses are 32-bit here): the texel's, and that of the shaded table's row for the
// pixel's level. Each pixel's two addresses are paired in one 64-bit lane, so one lane read
// gives both (two 32-bit lane reads cost twice as much under V8), and a block's row is
// unrolled whole, Size being a constant: together a quarter faster than four pixels per
// loop step with two reads each.
template <int32_t Size>
void DrawSizedBlockSimd128(uint32_t* out, std::size_t pitch, GlowBlockWalk walk,
                           const uint8_t* texture, const uint32_t* shaded) {
  const v128_t lane = wasm_i32x4_make(0, 1, 2, 3);
  const v128_t byteMask = wasm_i32x4_splat(0xFF), rowMask = wasm_i32x4_splat(0xFF00);
  const v128_t levelMask = wasm_i32x4_splat(0xFF << 10);  // level * 256 * sizeof(uint32_t)
  const v128_t textureAt =
      wasm_i32x4_splat(static_cast<int32_t>(reinterpret_cast<uintptr_t>(texture)));
  const v128_t shadedAt =
      wasm_i32x4_splat(static_cast<int32_t>(reinterpret_cast<uintptr_t>(shaded)));
  v128_t v[kGlowChannels], rowStep[kGlowChannels], groupStep[kGlowChannels],
      groupStepStep[kGlowChannels];
  for (int k = 0; k < kGlowChannels; ++k) {
    const v128_t stepX = wasm_i32x4_splat(walk.StepX[k]);
    const v128_t stepXY = wasm_i32x4_splat(walk.StepXY[k]);
    v[k] = wasm_i32x4_add(wasm_i32x4_splat(walk.Left[k]), wasm_i32x4_mul(lane, stepX));
    rowStep[k] = wasm_i32x4_add(wasm_i32x4_splat(walk.StepY[k]), wasm_i32x4_mul(lane, stepXY));
    groupStep[k] = wasm_i32x4_shl(stepX, 2);       // 4 * StepX: the next four pixels
    groupStepStep[k] = wasm_i32x4_shl(stepXY, 2);  // and its change per row
  }
  // The texel's address in the low half, its level row's in the high half.
  const auto lookUp = [](uint64_t addresses) {
    const auto texelAt = static_cast<uint32_t>(addresses);
    const auto rowAt = static_cast<uint32_t>(addresses >> 32);
    return reinterpret_cast<const uint32_t*>(rowAt)[*reinterpret_cast<const uint8_t*>(texelAt)];
  };
  for (int32_t j = 0; j < Size; ++j, out += pitch) {
    v128_t g[kGlowChannels] = {v[0], v[1], v[2]};
#pragma clang loop unroll(full)
    for (int32_t i = 0; i < Size; i += 4) {
      // Bits 16-23 of channel 0 are the texel's column, of channel 1 its row, of channel 2
      // the level.
      const v128_t texel = wasm_v128_or(wasm_v128_and(wasm_u32x4_shr(g[0], 16), byteMask),
                                        wasm_v128_and(wasm_u32x4_shr(g[1], 8), rowMask));
      const v128_t texelAt = wasm_i32x4_add(textureAt, texel);
      const v128_t rowAt =
          wasm_i32x4_add(shadedAt, wasm_v128_and(wasm_u32x4_shr(g[2], 6), levelMask));
      const v128_t first = wasm_i32x4_shuffle(texelAt, rowAt, 0, 4, 1, 5);   // pixels 0, 1
      const v128_t second = wasm_i32x4_shuffle(texelAt, rowAt, 2, 6, 3, 7);  // pixels 2, 3
      out[i] = lookUp(wasm_u64x2_extract_lane(first, 0));
      out[i + 1] = lookUp(wasm_u64x2_extract_lane(first, 1));
      out[i + 2] = lookUp(wasm_u64x2_extract_lane(second, 0));
      out[i + 3] = lookUp(wasm_u64x2_extract_lane(second, 1));
      for (int k = 0; k < kGlowChannels; ++k) g[k] = wasm_i32x4_add(g[k], groupStep[k]);
    }
    for (int k = 0; k < kGlowChannels; ++k) {
      v[k] = wasm_i32x4_add(v[k], rowStep[k]);
      groupStep[k] = wasm_i32x4_add(groupStep[k], groupStepStep[k]);
    }
  }
}

void DrawBlockSimd128(uint32_t* out, std::size_t pitch, int32_t size, GlowBlockWalk walk,
                      const uint8_t* texture, const uint32_t* shaded) {
  if (size == 8) {
    DrawSizedBlockSimd128<8>(out, pitch, walk, texture, shaded);
  } else {
    DrawSizedBlockSimd128<16>(out, pitch, walk, texture, shaded);
  }
}
#endif

// Level k of a range, wrapping past 255 to 0.
uint32_t LevelOf(GlowLevels levels, int32_t k) {
  return static_cast<uint32_t>(levels.First + k) & 255u;
}

void ShadePalette(const uint32_t* palette, const uint8_t* shade, uint32_t* shaded,
                  GlowLevels levels) {
  for (int32_t k = 0; k < levels.Count; ++k) {
    const uint32_t level = LevelOf(levels, k);
    uint32_t* row = shaded + level * kGlowPaletteSize;
    for (int32_t entry = 0; entry < kGlowPaletteSize; ++entry) {
      row[entry] = ShadeColour(palette[entry], level, shade);
    }
  }
}

#if KET_X86_KERNELS
// A 256-byte shade row fits in four registers, and two 128-byte table permutes plus a blend
// on bit 7 look up 64 bytes at once. The blue, green and red bytes of 64 palette entries are
// then interleaved into 32-bit colours by unpacking, which works within 128-bit lanes: the
// channel bytes are stored in the order that makes the colours come out in entry order
// (byte 16 * lane + 4 * quarter + r holds entry 16 * quarter + 4 * lane + r).
__attribute__((target("avx512bw,avx512vbmi"))) void ShadePaletteVbmi(const uint32_t* palette,
                                                                     const uint8_t* shade,
                                                                     uint32_t* shaded,
                                                                     GlowLevels levels) {
  alignas(64) uint8_t channel[3][kGlowPaletteSize];  // blue, green, red
  for (int32_t chunk = 0; chunk < 4; ++chunk) {
    for (int32_t lane = 0; lane < 4; ++lane) {
      for (int32_t quarter = 0; quarter < 4; ++quarter) {
        for (int32_t r = 0; r < 4; ++r) {
          const uint32_t colour = palette[64 * chunk + 16 * quarter + 4 * lane + r];
          const int32_t position = 64 * chunk + 16 * lane + 4 * quarter + r;
          channel[0][position] = static_cast<uint8_t>(colour);
          channel[1][position] = static_cast<uint8_t>(colour >> 8);
          channel[2][position] = static_cast<uint8_t>(colour >> 16);
        }
      }
    }
  }
  const __m512i zero = _mm512_setzero_si512();
  for (int32_t n = 0; n < levels.Count; ++n) {
    const uint32_t level = LevelOf(levels, n);
    const uint8_t* shadeRow = shade + level * 256;
    const __m512i row0 = _mm512_loadu_si512(shadeRow), row1 = _mm512_loadu_si512(shadeRow + 64),
                  row2 = _mm512_loadu_si512(shadeRow + 128),
                  row3 = _mm512_loadu_si512(shadeRow + 192);
    uint32_t* out = shaded + level * kGlowPaletteSize;
    for (int32_t chunk = 0; chunk < 4; ++chunk) {
      __m512i looked[3];
      for (int32_t k = 0; k < 3; ++k) {
        const __m512i index = _mm512_load_si512(channel[k] + 64 * chunk);
        looked[k] = _mm512_mask_blend_epi8(_mm512_movepi8_mask(index),
                                           _mm512_permutex2var_epi8(row0, index, row1),
                                           _mm512_permutex2var_epi8(row2, index, row3));
      }
      const __m512i blueGreenLo = _mm512_unpacklo_epi8(looked[0], looked[1]);
      const __m512i blueGreenHi = _mm512_unpackhi_epi8(looked[0], looked[1]);
      const __m512i redLo = _mm512_unpacklo_epi8(looked[2], zero);
      const __m512i redHi = _mm512_unpackhi_epi8(looked[2], zero);
      uint32_t* chunkOut = out + 64 * chunk;
      _mm512_storeu_si512(chunkOut, _mm512_unpacklo_epi16(blueGreenLo, redLo));
      _mm512_storeu_si512(chunkOut + 16, _mm512_unpackhi_epi16(blueGreenLo, redLo));
      _mm512_storeu_si512(chunkOut + 32, _mm512_unpacklo_epi16(blueGreenHi, redHi));
      _mm512_storeu_si512(chunkOut + 48, _mm512_unpackhi_epi16(blueGreenHi, redHi));
    }
  }
}
#endif

// Built once; function-local statics are safe from other files' start-up order.
const KernelList<GlowShadingFn>& Shadings() {
  static const KernelList<GlowShadingFn> list(ShadePalette, {
#if KET_X86_KERNELS
    {"avx512vbmi", ShadePaletteVbmi, CpuFeature::Avx512vbmi},
#endif
  });
  return list;
}
[[maybe_unused]] const bool kShadingsProbedAtStartUp = !Shadings().Available().empty();

const KernelList<GlowBlockFn>& Blocks() {
  static const KernelList<GlowBlockFn> list(DrawBlock, {
#if KET_X86_KERNELS
    {"avx2", DrawBlockAvx2, CpuFeature::Avx2},
        {"avx512gather", DrawBlockAvx512<true>, CpuFeature::Avx512bw},
        {"avx512", DrawBlockAvx512<false>, CpuFeature::Avx512bw},
#endif
#if KET_WASM_KERNELS
        {"simd128", DrawBlockSimd128, CpuFeature::Simd128},
#endif
  });
  return list;
}
[[maybe_unused]] const bool kBlocksProbedAtStartUp = !Blocks().Available().empty();

// How far the walk's values can stray from their block's corners. For corners a (top left),
// b (top right), c (bottom left), d (bottom right) and n = 8 or 16 pixels a side, the walk
// gives pixel (i, j), 0 <= i, j < n, the value
//   f(i, j) = a + j * SY + i * (SX + j * SXY),
//   SX = floor((b - a) / n), SY = floor((c - a) / n), SXY = floor((floor((d - c) / n) - SX) / n),
// exactly as long as no difference wraps: when every corner lies in [lo, hi] and hi - lo <
// 2^31, b - a, c - a and d - c fit 32 bits, and so does floor((d - c) / n) - SX. The walk's
// wrapping sums then equal f modulo 2^32, which leaves bits 16-23, the level, as they are:
// the level is floor(f / 65536) modulo 256. Writing each floor as its quotient less some e in
// [0, 1) (e1 for SX, e2 for SY, e3 for floor((d - c) / n), e4 for SXY):
//   f(i, j) = g(i, j) - i * e1 - j * e2 + i * j * ((e1 - e3) / n - e4),
// where g is the bilinear blend of the corners at (i / n, j / n), a weighted mean of them and
// so within [lo, hi]. With i, j <= n - 1, the first two error terms lie in (-2(n - 1), 0] and
// the last in (-(n - 1)^2 (1 + 1 / n), (n - 1)^2 / n): for n = 16, f lies in (lo - 269.1,
// hi + 14.1); for n = 8 in (lo - 69.2, hi + 6.2). Both blocks' values lie in [lo - kDipBelow,
// hi + kRiseAbove].
constexpr int64_t kDipBelow = 270;
constexpr int64_t kRiseAbove = 15;
constexpr int64_t kLevelUnit = int64_t{1} << 16;

int64_t FloorDivide(int64_t value, int64_t divisor) {
  return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace

GlowLevels GlowLevelsOfRows(const int32_t* grid, int32_t firstRow, int32_t endRow) {
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, kBlockRows);
  if (firstRow >= endRow) return {0, 0};
  // Channel 2 of every corner of the rows' blocks: grid rows firstRow..endRow, all columns.
  const int32_t* level = grid + firstRow * kRowElements + 2;
  const int32_t* const end = grid + (endRow + 1) * kRowElements;
  int32_t lo = *level, hi = *level;
  for (; level < end; level += kGlowChannels) {
    lo = std::min(lo, *level);
    hi = std::max(hi, *level);
  }
  if (int64_t{hi} - lo >= int64_t{1} << 31) return kAllGlowLevels;
  const int64_t first = FloorDivide(lo - kDipBelow, kLevelUnit);
  const int64_t last = FloorDivide(hi + kRiseAbove, kLevelUnit);
  if (last - first >= 255) return kAllGlowLevels;
  return {static_cast<int32_t>(first & 255), static_cast<int32_t>(last - first + 1)};
}

std::span<const GlowBlockKernel> AvailableGlowBlockKernels() {
  return Blocks().Available();
}

std::span<const GlowShadingKernel> AvailableGlowShadingKernels() {
  return Shadings().Available();
}

const GlowShadingKernel& ChosenGlowShadingKernel() {
  return Shadings().Chosen();
}

const GlowBlockKernel& ChosenGlowBlockKernel() {
  return Blocks().Chosen();
}

int32_t GlowSourceCount(int32_t time, int32_t intensity) {
  const double a = time;
  const int32_t count =
      RealToInt32(intensity + WrapSub(intensity, 1) *
                                  std::sin((a + 130.0 * std::cos(a * kCountWave)) * kCountDrift));
  return std::max(count, 0);
}

GlowSource GlowSourceAt(int32_t time, int32_t k) {
  const double u = WrapAdd(time, k);
  const double v = WrapSub(time, k);
  const int32_t w = WrapAdd(WrapAdd(time, 128), WrapMul(10, k));
  // One truncation of the whole sum: the element may land in any channel. 3 * [1, 39] plus
  // 120 * [1, 29] keeps it in 123..3597.
  const int32_t element = RealToInt32(3.0 * (19.0 * std::cos(u * kPathColumnWave) + 20.0) +
                                      kPathRowFactor * (14.0 * std::sin(u * kPathRowWave) + 15.0));
  const int32_t turn = RealToInt32(127.0 * std::cos(v * kTurn) + w);
  // 32000 * sin + 32500 lies in 500..64500; shifted by 8 the value stays below 2^24.
  const int32_t value = WrapShl(RealToInt32(32000.0 * std::sin(turn * kTurn) + 32500.0), 8);
  return {element, value};
}

GlowField::~GlowField() {
  Release();
}

void GlowField::Release() {
  std::free(Grid);
  std::free(Palette);
  for (uint32_t*& table : ShadedPalette) {
    std::free(table);
    table = nullptr;
  }
  Grid = nullptr;
  Palette = nullptr;
}

bool GlowField::Setup(BlockAllocator allocate) {
  if (allocate == nullptr) allocate = HeapAllocate;
  Release();
  constexpr std::size_t kGridBytes = kGlowElements * sizeof(int32_t);
  constexpr std::size_t kPaletteBytes = kGlowPaletteSize * sizeof(uint32_t);
  constexpr std::size_t kShadedPaletteBytes = 256 * kGlowPaletteSize * sizeof(uint32_t);
  Grid = static_cast<int32_t*>(allocate(kGridBytes));
  Palette = static_cast<uint32_t*>(allocate(kPaletteBytes));
  bool allocated = Grid != nullptr && Palette != nullptr;
  for (uint32_t*& table : ShadedPalette) {
    table = static_cast<uint32_t*>(allocate(kShadedPaletteBytes));
    allocated = allocated && table != nullptr;
  }
  if (!allocated) {
    Release();
    return false;
  }
  ShadedFrame.fill(0);
  Frame = 1;  // every table out of date
  std::memset(Grid, 0, kGridBytes);
  // The palette has no colours until the first Update; black keeps an early Render defined.
  std::memset(Palette, 0, kPaletteBytes);
  return true;
}

void GlowField::Update(int32_t time, int32_t intensity) {
  if (Grid == nullptr || Palette == nullptr) return;
  // Intensity is a level of 0..255; outside it the source count grows with the value (about
  // 1.4 billion sources for INT32_MAX), so it is clamped here, at the field's entry.
  intensity = std::clamp(intensity, 0, kMaxIntensity);
  if (!PaletteWavesKnown || time != PaletteWavesTime) {
    for (int32_t i = 1; i < kGlowPaletteSize; ++i) {
      PaletteWaves[static_cast<std::size_t>(i)] = PaletteWave(i, time);
    }
    PaletteWavesTime = time;
    PaletteWavesKnown = true;
  }
  Palette[0] = 0;
  for (int32_t i = 1; i < kGlowPaletteSize; ++i) {
    Palette[i] = PaletteEntry(i, PaletteWaves[static_cast<std::size_t>(i)], intensity);
  }

  const int32_t count = GlowSourceCount(time, intensity);
  if (time != SourcesTime) {
    SourcesTime = time;
    SourcesKnown = 0;
  }
  for (int32_t k = 0; k < count; ++k) {
    GlowSource source;
    if (k < SourcesKnown) {
      source = Sources[static_cast<std::size_t>(k)];
    } else {
      source = GlowSourceAt(time, k);
      if (k == SourcesKnown && k < kRememberedSources) {
        Sources[static_cast<std::size_t>(k)] = source;
        ++SourcesKnown;
      }
    }
    Grid[source.Element] = source.Value;
  }

  for (int32_t channel = 0; channel < kGlowChannels; ++channel) Diffuse(channel);
}

void GlowField::Diffuse(int32_t channel) {
  if (Grid == nullptr || channel < 0 || channel >= kGlowChannels) return;
  int32_t* const base = Grid + channel;
  // Cell n of this channel; the passes update in place, so cells n - 1 and n - 41 already
  // hold their new values when cell n is computed.
  const auto cell = [base](int32_t n) -> int32_t& { return base[n * kGlowChannels]; };

  base[0] = static_cast<int32_t>(
      (static_cast<uint32_t>(base[0]) + static_cast<uint32_t>(base[kCellZeroPartner])) >> 2);
  for (int32_t n = 1; n <= kLastTopRowCell; ++n) {
    cell(n) = WrapAdd(WrapAdd(cell(n - 1), cell(n + 1)), cell(n + kGlowColumns)) >> 2;
  }
  for (int32_t n = kLastTopRowCell + 1; n <= kLastInnerCell; ++n) {
    cell(n) = WrapAdd(WrapAdd(cell(n - kGlowColumns), cell(n - 1)),
                      WrapAdd(cell(n + 1), cell(n + kGlowColumns))) >>
              2;
  }
  // Three terms still divided by 4: the bottom row drains.
  for (int32_t n = kLastInnerCell + 1; n <= kLastLiveCell; ++n) {
    cell(n) = WrapAdd(WrapAdd(cell(n - kGlowColumns), cell(n - 1)), cell(n + 1)) >> 2;
  }
}

int32_t GlowField::BlockSize() const {
  return Width == 320 ? 8 : 16;
}

bool GlowField::CanRender(const uint32_t* target) const {
  return Grid != nullptr && Palette != nullptr && Shade != nullptr && Texture != nullptr &&
         target != nullptr && Width >= kBlockColumns * BlockSize();
}

void GlowField::Render(uint32_t* target) const {
  if (!CanRender(target)) return;
  PrepareRender();
  RenderRows(target, 0, kBlockRows);
}

void GlowField::PrepareRender() const {
  // Palette and Shade may change between frames, so every table is shaded again on its
  // first use after this. A wrap of the count after 2^32 frames would at worst shade a
  // table once more.
  if (++Frame == 0) Frame = 1;
}

void GlowField::RenderRows(uint32_t* target, int32_t firstRow, int32_t endRow,
                           int32_t table) const {
  if (!CanRender(target)) return;
  if (table < 0 || table >= kGlowShadingTables) table = 0;
  uint32_t* const shaded = ShadedPalette[static_cast<std::size_t>(table)];
  // Every pixel is ShadeColour(Palette[texel], level, Shade). The 65,536 (level, texel) pairs
  // are far fewer than the pixels of a frame, so they are shaded once a frame and each pixel
  // then costs one texel load and one load from the table. Each thread drawing rows shades
  // its own copy: rewriting one shared table every frame would move all of it from one
  // core's cache to the other's twice a frame, which costs more than shading it again.
  uint32_t& shadedFrame = ShadedFrame[static_cast<std::size_t>(table)];
  if (shadedFrame != Frame) {
    // Only the levels this frame's blocks can draw, over the whole grid, as this table may
    // serve any of the rows: often a fraction of the 256.
    ChosenGlowShadingKernel().Run(Palette, Shade, shaded, GlowLevelsOfRows(Grid, 0, kBlockRows));
    shadedFrame = Frame;
  }
  const int32_t block = BlockSize();
  const int32_t shift = block == 8 ? 3 : 4;
  const std::size_t pitch = static_cast<std::size_t>(Width);
  const GlowBlockFn drawBlock = ChosenGlowBlockKernel().Run;

  for (int32_t r = std::max(firstRow, 0); r < std::min(endRow, kBlockRows); ++r) {
    for (int32_t c = 0; c < kBlockColumns; ++c) {
      const int32_t* tl = Grid + (r * kGlowColumns + c) * kGlowChannels;
      const int32_t* tr = tl + kGlowChannels;
      const int32_t* bl = tl + kRowElements;
      const int32_t* br = bl + kGlowChannels;
      // The three channels, 16.16, stepped across the block by arithmetic shifts.
      const GlowBlockWalk walk(Corner(tl), Corner(tr), Corner(bl), Corner(br), ShiftDivide{shift});
      drawBlock(target + static_cast<std::size_t>(r * block) * pitch +
                    static_cast<std::size_t>(c * block),
                pitch, block, walk, Texture, shaded);
    }
  }
}

}  // namespace ket
