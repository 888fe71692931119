// showfx/glow_kernels.h — the inner kernels of GlowField::Render, exposed so tests can hold
// each SIMD kernel to its plain loop and the benchmark can time them. Scenes use
// showfx/glow_field.h; nothing here is needed to draw the field.
//
// Contract:
//  * A block kernel draws a size x size block (size 8 or 16) whose top-left pixel is out,
//    rows pitch pixels apart, from the three channels' walk (common/block_walk.h): pixel i of
//    row j takes the row's Left + i * StepX per channel (wrapping modulo 2^32), and the walk
//    moves on by NextRow after each row. With channel values v, the pixel's colour is
//    shaded[((v[2] >> 16) & 255) * 256 + texture[WrappedTexelIndex(v[0], v[1])]].
//  * A shading kernel fills shaded[level * 256 + entry] = ShadeColour(palette[entry], level,
//    shade) for the 256 palette entries of each level of a GlowLevels range: levels
//    (First + k) & 255 for k in [0, Count), a range that may wrap past 255 to 0. kAllGlowLevels
//    is the whole 65,536-colour table; rows outside the range are left as they were.
//  * GlowLevelsOfRows(grid, firstRow, endRow): a range holding every level the walk gives a
//    pixel of block rows [firstRow, endRow) of a GlowField's Grid (their corners are grid
//    rows firstRow..endRow), for 8x8 and 16x16 blocks alike; the whole table when no shorter
//    range is sure to hold them. An empty range of rows gives Count 0.
//  * Each list starts with the plain loop, followed by every SIMD kernel this processor runs;
//    Render uses the last one. Every kernel in a list gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/block_walk.h"
#include "common/cpu.h"
#include "showfx/glow_field.h"

namespace ket {

using GlowBlockWalk = BlockWalk<kGlowChannels, ShiftDivide>;
using GlowBlockFn = void (*)(uint32_t* out, std::size_t pitch, int32_t size, GlowBlockWalk walk,
                             const uint8_t* texture, const uint32_t* shaded);
using GlowBlockKernel = Kernel<GlowBlockFn>;
std::span<const GlowBlockKernel> AvailableGlowBlockKernels();
const GlowBlockKernel& ChosenGlowBlockKernel();

struct GlowLevels {
  int32_t First = 0;
  int32_t Count = 256;
};
inline constexpr GlowLevels kAllGlowLevels{};
GlowLevels GlowLevelsOfRows(const int32_t* grid, int32_t firstRow, int32_t endRow);

using GlowShadingFn = void (*)(const uint32_t* palette, const uint8_t* shade, uint32_t* shaded,
                               GlowLevels levels);
using GlowShadingKernel = Kernel<GlowShadingFn>;
std::span<const GlowShadingKernel> AvailableGlowShadingKernels();
const GlowShadingKernel& ChosenGlowShadingKernel();

}  // namespace ket
