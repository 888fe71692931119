// showassets/show_assets.h — the show's embedded material, by the names the timeline uses.
//
// Contract:
//  * GreyTexture (65,536 bytes), IntensityMap (1,200 bytes) and Logo (2,560 bytes) are
//    constant arrays compiled into the program from assets/.
//  * PictureStream(n), n = 1..12: picture n's MPEG-1 stream, from assets/picture-NN.m1v,
//    ending with its sequence_end_code; an empty span for any other n. A new picture is a
//    new file under the same name (the build embeds whatever is there).
#pragma once

#include <cstdint>
#include <span>

#include "embed/GreyTexture.h"
#include "embed/IntensityMap.h"
#include "embed/Logo.h"

namespace ket {

inline constexpr int kShowPictures = 12;

std::span<const uint8_t> PictureStream(int n);

}  // namespace ket
