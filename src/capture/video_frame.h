// capture/video_frame.h — the show's frame made into the frame the video encoder takes:
// scaled by a whole number with nearest neighbours, placed on black, and converted.
//
// Contract:
//  * VideoFrameLayout: the show's frame size, where it goes in the video's frame
//    (VideoPicture, capture/options.h) and the pixels the encoder takes: planar YUV 4:2:0 or
//    4:4:4 (Y, then Cb, then Cr, as ffmpeg's yuv420p and yuv444p), limited range with the
//    BT.601 or BT.709 matrix; or packed RGB (rgb24).
//  * VideoFrameBytes(layout): the size of one such frame.
//  * MakeVideoFrame(layout, pixels, out): out becomes the video frame of the show's frame,
//    SourceWidth x SourceHeight words 0x00RRGGBB row after row (the top byte is ignored),
//    as a 32-bit surface holds them. Each of the show's pixels is a Scale x Scale block;
//    the rest is black (Y 16, Cb and Cr 128; RGB 0). Y, Cb and Cr are rounded to nearest from
//    Y = 16 + 219 Y', Cb = 128 + 224 (B - Y') / (2 (1 - Kb)), Cr = 128 + 224 (R - Y') /
//    (2 (1 - Kr)) with Y' = Kr R + (1 - Kr - Kb) G + Kb B on 0..1. A 4:2:0 chroma sample is
//    that of the mean of its 2 x 2 pixels, which at an even scale (with even offsets) are
//    one pixel of the show's, so its colour edges stay exact. Width, height and offsets
//    are even for 4:2:0.
//  * The rows are converted by a kernel chosen once (common/cpu.h): the plain loops, or the
//    same loops compiled for AVX2 where the processor has it; every kernel gives exactly
//    the reference's bytes. AvailableVideoRowKernels() lists them and MakeVideoFrameWith
//    runs one, for the test that holds each to the reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/options.h"
#include "common/cpu.h"

namespace ket {

enum class VideoPixels { Yuv420, Yuv444, Rgb };
enum class YuvMatrix { Bt601, Bt709 };

struct VideoFrameLayout {
  int32_t SourceWidth = 0, SourceHeight = 0;
  VideoPicture Picture;
  VideoPixels Pixels = VideoPixels::Yuv420;
  YuvMatrix Matrix = YuvMatrix::Bt601;
};

size_t VideoFrameBytes(const VideoFrameLayout& layout);

void MakeVideoFrame(const VideoFrameLayout& layout, const uint32_t* pixels,
                    std::vector<uint8_t>& out);

// One or two of the show's rows as Y, and their chroma: with Below, the 2 x 2 means of the
// two rows (Width / 2 samples), without it one sample per pixel of Above.
struct VideoRows {
  const uint32_t* Above = nullptr;
  const uint32_t* Below = nullptr;
  int32_t Width = 0;
  const int32_t* Matrix = nullptr;  // the matrix's nine fixed-point coefficients
  uint8_t *YAbove = nullptr, *YBelow = nullptr, *Cb = nullptr, *Cr = nullptr;
};
using VideoRowKernel = void (*)(const VideoRows& rows);

std::span<const Kernel<VideoRowKernel>> AvailableVideoRowKernels();
void MakeVideoFrameWith(const Kernel<VideoRowKernel>& kernel, const VideoFrameLayout& layout,
                        const uint32_t* pixels, std::vector<uint8_t>& out);

}  // namespace ket
