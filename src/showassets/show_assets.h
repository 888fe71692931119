// showassets/show_assets.h — the show's embedded material, by the names the timeline uses.
//
// Contract:
//  * GreyTexture (65,536 bytes), IntensityMap (1,200 bytes) and Logo (2,560 bytes) are
//    constant arrays compiled into the program from assets/.
//  * PictureStream(n), n = 1..12: picture n's MPEG-1 stream, from assets/picture-NN.m1v,
//    ending with its sequence_end_code; an empty span for any other n. A new picture is a
//    new file under the same name (the build embeds whatever is there).
//  * kPictureWidth x kPictureHeight (320 x 240) is the size every picture is coded at, so
//    whoever decodes one (the timeline, the gallery) decodes it at this size.
#pragma once

#include <cstdint>
#include <span>

#include "embed/GreyTexture.h"
#include "embed/IntensityMap.h"
#include "embed/Logo.h"

namespace ket {

inline constexpr int kShowPictures = 12;
inline constexpr int32_t kPictureWidth = 320;
inline constexpr int32_t kPictureHeight = 240;

std::span<const uint8_t> PictureStream(int n);

}  // namespace ket
