// capture/video_frame.h — the show's RGB frame made into the frame the video encoder takes:
// scaled by a whole number with nearest neighbours, placed on black, and converted.
//
// Contract:
//  * VideoFrameLayout: the show's frame size, where it goes in the video's frame
//    (VideoPicture, capture/options.h) and the pixels the encoder takes: planar YUV 4:2:0 or
//    4:4:4 (Y, then Cb, then Cr, as ffmpeg's yuv420p and yuv444p), limited range with the
//    BT.601 or BT.709 matrix; or packed RGB (rgb24).
//  * VideoFrameBytes(layout): the size of one such frame.
//  * MakeVideoFrame(layout, rgb, out): out becomes the video frame of the show's packed
//    8-bit RGB frame. Each of the show's pixels is a Scale x Scale block; the rest is black
//    (Y 16, Cb and Cr 128; RGB 0). Y, Cb and Cr are rounded to nearest from
//    Y = 16 + 219 Y', Cb = 128 + 224 (B - Y') / (2 (1 - Kb)), Cr = 128 + 224 (R - Y') /
//    (2 (1 - Kr)) with Y' = Kr R + (1 - Kr - Kb) G + Kb B on 0..1. A 4:2:0 chroma sample is
//    that of the mean of its 2 x 2 pixels, which at an even scale (with even offsets) are
//    one pixel of the show's, so its colour edges stay exact. Width, height and offsets
//    are even for 4:2:0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/options.h"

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

void MakeVideoFrame(const VideoFrameLayout& layout, const uint8_t* rgb, std::vector<uint8_t>& out);

}  // namespace ket
