#include "showassets/show_assets.h"

#include <array>

#include "embed/Picture01.h"
#include "embed/Picture02.h"
#include "embed/Picture03.h"
#include "embed/Picture04.h"
#include "embed/Picture05.h"
#include "embed/Picture06.h"
#include "embed/Picture07.h"
#include "embed/Picture08.h"
#include "embed/Picture09.h"
#include "embed/Picture10.h"
#include "embed/Picture11.h"
#include "embed/Picture12.h"

namespace ket {

namespace {

// Picture n of the show is entry n - 1: the order in which PrepareShow decodes them.
const std::array<std::span<const uint8_t>, kShowPictures> kPictureStreams = {
    Picture01, Picture02, Picture03, Picture04, Picture05, Picture06,
    Picture07, Picture08, Picture09, Picture10, Picture11, Picture12,
};

}  // namespace

std::span<const uint8_t> PictureStream(int n) {
  if (n < 1 || n > kShowPictures) return {};
  return kPictureStreams[static_cast<size_t>(n - 1)];
}

}  // namespace ket
