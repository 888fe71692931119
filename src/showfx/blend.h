// showfx/blend.h — the two whole-buffer primitives of frame composition.
//
// Contract:
//  * BlendPicture(keep, picture, target, byteCount): both buffers are plain bytes. For each
//    n in [0, byteCount / 8 * 8):
//        target[n] = (picture[n] * (255 - keep) + target[n] * keep) >> 8
//    keep is the weight of what the target already holds; the weights add up to 255 and the
//    sum is divided by 256, so no result exceeds 254 and keep = 0 does not copy the picture
//    exactly (255 becomes 254). The fourth byte of each pixel is blended like the others.
//    Work goes in groups of 8 bytes: bytes past the last whole group are left untouched.
//    keep is 0..255; a larger keep counts as 255. Both buffers hold at least byteCount bytes,
//    need no alignment, and either the same buffer or no overlap at all.
//  * The shipped path is SIMD (SSE2 on every x86-64; AVX2 or AVX-512BW where the processor has
//    them; WebAssembly SIMD in the browser build), chosen once when the program starts. Every
//    kernel gives exactly the bytes of the plain loop.
//  * BlendDoubledPicture(keep, picture, pictureWidth, target, byteCount) is BlendPicture from
//    the picture at twice its size, read straight from the picture: the doubled picture is
//    2 * pictureWidth pixels a row, each picture pixel a 2x2 square, so byte n of it is byte
//    n % 4 of picture pixel (n / 4 / (4 * pictureWidth)) * pictureWidth + (n / 4) %
//    (2 * pictureWidth) / 2. The target bytes are exactly those BlendPicture gives with a
//    doubled copy of the picture; byteCount is at most the doubled picture's bytes, and the
//    picture is read no further than the row holding the last blended byte needs. Does
//    nothing when pictureWidth is 0 or less.
//  * ClearScreenBuffer(): sets every pixel of Screen.ScreenBuffer (ScreenWidth x ScreenHeight
//    words) to 0. Does nothing while there is no buffer. The two-argument form clears
//    pixelCount words of any buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/cpu.h"

namespace ket {

void BlendPicture(uint32_t keep, const void* picture, void* target, std::size_t byteCount);
void BlendDoubledPicture(uint32_t keep, const uint32_t* picture, int32_t pictureWidth, void* target,
                         std::size_t byteCount);

void ClearScreenBuffer();
void ClearScreenBuffer(uint32_t* buffer, std::size_t pixelCount);

// The kernels behind BlendPicture, exposed so a test can hold each one to the plain loop and
// the benchmark can time them side by side. keep must already be 0..255.
using BlendKernelFn = void (*)(uint32_t keep, const uint8_t* picture, uint8_t* target,
                               std::size_t byteCount);
using BlendKernel = Kernel<BlendKernelFn>;

// The plain loop first, then every SIMD kernel this processor can run.
std::span<const BlendKernel> AvailableBlendKernels();
// The kernel BlendPicture uses on this processor.
const BlendKernel& ChosenBlendKernel();

}  // namespace ket
