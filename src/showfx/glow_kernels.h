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
//    shade) for all 256 levels and 256 palette entries (65,536 colours).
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

using GlowShadingFn = void (*)(const uint32_t* palette, const uint8_t* shade, uint32_t* shaded);
using GlowShadingKernel = Kernel<GlowShadingFn>;
std::span<const GlowShadingKernel> AvailableGlowShadingKernels();
const GlowShadingKernel& ChosenGlowShadingKernel();

}  // namespace ket
