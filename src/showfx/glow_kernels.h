// showfx/glow_kernels.h — the inner kernels of GlowField::Render, exposed so tests can hold
// each SIMD kernel to its plain loop and the benchmark can time them. Scenes use
// showfx/glow_field.h; nothing here is needed to draw the field.
//
// Contract:
//  * A span kernel draws count pixels (a multiple of 8) from the channel values v[0..2],
//    adding dx[k] to channel k after each pixel (wrapping modulo 2^32). Pixel colour is
//    shaded[((v[2] >> 16) & 255) * 256 + texture[WrappedTexelIndex(v[0], v[1])]].
//  * A shading kernel fills shaded[level * 256 + entry] = ShadeColour(palette[entry], level,
//    shade) for all 256 levels and 256 palette entries (65,536 colours).
//  * Each list starts with the plain loop, followed by every SIMD kernel this processor runs;
//    Render uses the last one. Every kernel in a list gives the same bytes.
#pragma once

#include <cstdint>
#include <span>

#include "common/cpu.h"

namespace ket {

using GlowSpanFn = void (*)(uint32_t* out, int32_t count, const int32_t* v, const int32_t* dx,
                            const uint8_t* texture, const uint32_t* shaded);
using GlowSpanKernel = Kernel<GlowSpanFn>;
std::span<const GlowSpanKernel> AvailableGlowSpanKernels();
const GlowSpanKernel& ChosenGlowSpanKernel();

using GlowShadingFn = void (*)(const uint32_t* palette, const uint8_t* shade, uint32_t* shaded);
using GlowShadingKernel = Kernel<GlowShadingFn>;
std::span<const GlowShadingKernel> AvailableGlowShadingKernels();
const GlowShadingKernel& ChosenGlowShadingKernel();

}  // namespace ket
