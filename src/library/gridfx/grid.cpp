/*
 * Fills the 320 x 240 area block by block, each block being spanned by four neighbouring nodes. A
 * walk built from those corners supplies the left-edge values and horizontal steps for one pixel
 * row at a time; each pixel then fetches a texel and has ShadeColour apply the level. The
 * raw-pointer form wraps its buffer in a Target and forwards to the other form.
 */
#include "library/gridfx/grid.h"

#include <cassert>

#include "common/block_walk.h"
#include "common/pixel.h"
#include "common/screen.h"
#include "common/target.h"

namespace ket {

namespace {

constexpr int kBlockColumns = kGridColumns - 1;  // 40 blocks of 8 pixels across
constexpr int kBlockRows = kGridRows - 1;        // 30 down

// U, V and level, stepped across an 8 x 8 block by arithmetic shifts.
using GridWalk = BlockWalk<3, ShiftDivide>;
constexpr ShiftDivide kGridDivide{3};

GridWalk::Fields Fields(const GridNode& node) {
  return {node.U, node.V, node.Level};
}

}  // namespace

void RenderGrid(const Target& target, const GridNode* nodes, const uint32_t* texture,
                const uint8_t* table) {
  // The area is drawn whole or not at all: a smaller target cannot hold it.
  if (target.width < kGridAreaWidth || target.height < kGridAreaHeight) return;
  const int32_t pitch = target.pitch;
  for (int j = 0; j < kBlockRows; ++j) {
    for (int i = 0; i < kBlockColumns; ++i) {
      // Adjacent blocks share the nodes on their common edge. The last block (i = 39, j = 29)
      // reaches index 41 * 30 + 40 = 1270, the final node.
      const GridNode& tl = nodes[kGridColumns * j + i];
      const GridNode& tr = nodes[kGridColumns * j + i + 1];
      const GridNode& bl = nodes[kGridColumns * (j + 1) + i];
      const GridNode& br = nodes[kGridColumns * (j + 1) + i + 1];
      GridWalk walk(Fields(tl), Fields(tr), Fields(bl), Fields(br), kGridDivide);
      uint32_t* out = target.Row(kGridBlockPixels * j) + kGridBlockPixels * i;
      for (int r = 0; r < kGridBlockPixels; ++r) {
        int32_t uValue = walk.Left[0], vValue = walk.Left[1], levelValue = walk.Left[2];
        const int32_t du = walk.StepX[0], dv = walk.StepX[1], dLevel = walk.StepX[2];
        for (int c = 0; c < kGridBlockPixels; ++c) {
          const uint32_t texel = texture[WrappedTexelIndex(uValue, vValue)];
          // The unsigned cast keeps a negative level's bit pattern: raw -65536 is 0xFFFF0000 and
          // gives shade 255.
          const uint32_t shade = (static_cast<uint32_t>(levelValue) >> 16) & 255u;
          out[c] = ShadeColour(texel, shade, table);
          uValue = WrapAdd(uValue, du);
          vValue = WrapAdd(vValue, dv);
          levelValue = WrapAdd(levelValue, dLevel);
        }
        // Left and StepX are read again at the top of each row, so the walk advances only once the
        // row is drawn.
        walk.NextRow();
        out += pitch;
      }
    }
  }
}

void RenderGrid(uint32_t* target, const GridNode* nodes, const uint32_t* texture,
                const uint8_t* table) {
  assert(Screen.ScreenWidth >= kGridAreaWidth);
  RenderGrid(Target{target, kGridAreaWidth, kGridAreaHeight, Screen.ScreenWidth}, nodes, texture,
             table);
}

}  // namespace ket
