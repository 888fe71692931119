// Draws one triangle with any filler from arbitrary bytes: vertex fields of any value,
// either target size, any level or colour. The fillers clip every span and row to the
// target, so nothing may be read or written outside it or the edge tables, and the
// tables must be empty again afterwards.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/screen.h"
#include "library/raster/raster.h"

namespace {

int32_t Take(const uint8_t*& data, size_t& size) {
  uint32_t word = 0;
  const size_t n = size < 4 ? size : 4;
  std::memcpy(&word, data, n);
  data += n;
  size -= n;
  return static_cast<int32_t>(word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ket;
  static std::vector<uint32_t> target(kDepthBufferPixels);
  static std::vector<uint32_t> texture(65536, 0x00406080);
  const int32_t control = Take(data, size);
  const bool large = (control & 1) != 0;
  Screen.ScreenWidth = large ? 640 : 320;
  Screen.ScreenHeight = large ? 480 : 240;
  static int32_t resetHeight = 0;
  if (resetHeight != Screen.ScreenHeight) {
    ResetEdgeTables();
    resetHeight = Screen.ScreenHeight;
  }
  std::array<PolyVertex, 3> t{};
  for (PolyVertex& corner : t) {
    corner = {Take(data, size), Take(data, size), Take(data, size), Take(data, size),
              Take(data, size)};
  }
  const int32_t level = Take(data, size);
  const auto colour = static_cast<uint32_t>(Take(data, size));
  uint32_t* pixels = target.data();
  const uint32_t* tex = texture.data();
  switch ((static_cast<uint32_t>(control) >> 1) % 10) {
    case 0:
      FillTextured(t[0], t[1], t[2], pixels, tex);
      break;
    case 1:
      FillTexturedDepth(t[0], t[1], t[2], pixels, tex);
      break;
    case 2:
      FillTexturedDepthLit(t[0], t[1], t[2], pixels, tex, level);
      break;
    case 3:
      FillTexturedDepthHalf(t[0], t[1], t[2], pixels, tex);
      break;
    case 4:
      FillTexturedHalf(t[0], t[1], t[2], pixels, tex);
      break;
    case 5:
      FillTexturedSub(t[0], t[1], t[2], pixels, tex);
      break;
    case 6:
      FillTexturedAdd(t[0], t[1], t[2], pixels, tex);
      break;
    case 7:
      FillTexturedAddScaled(t[0], t[1], t[2], pixels, tex, level);
      break;
    case 8:
      FillFlatBlend(t[0], t[1], t[2], pixels, colour, level);
      break;
    default:
      FillFlatAdd(t[0], t[1], t[2], pixels, colour, level);
      break;
  }
  for (size_t y = 0; y < kEdgeTableRows; ++y) {
    if (Raster.LeftX[y] != kEmptyLeftX || Raster.RightX[y] != kEmptyRightX) std::abort();
  }
  return 0;
}
