#include "library/gridfx/grid.h"

#include <cassert>

#include "common/pixel.h"
#include "common/screen.h"

namespace ket {

namespace {

constexpr int kBlockColumns = kGridColumns - 1;  // 40 blocks of 8 pixels across
constexpr int kBlockRows = kGridRows - 1;        // 30 down

// One field's bilinear walk over a block, all in wrapping 32-bit arithmetic; >> 3 is an
// arithmetic shift, so the steps round toward minus infinity.
struct FieldWalk {
  int32_t left;  // value at the start of the current pixel row
  int32_t dy;    // left's step per row
  int32_t dx;    // value's step per pixel in the current row
  int32_t ddx;   // dx's step per row

  FieldWalk(int32_t tl, int32_t tr, int32_t bl, int32_t br)
      : left(tl),
        dy(WrapSub(bl, tl) >> 3),
        dx(WrapSub(tr, tl) >> 3),
        ddx(WrapSub(WrapSub(br, bl) >> 3, WrapSub(tr, tl) >> 3) >> 3) {}

  void NextRow() {
    left = WrapAdd(left, dy);
    dx = WrapAdd(dx, ddx);
  }
};

}  // namespace

void RenderGrid(uint32_t* target, const GridNode* nodes, const uint32_t* texture,
                const uint8_t* table) {
  const int32_t pitch = Screen.ScreenWidth;
  assert(pitch >= kGridAreaWidth);
  for (int j = 0; j < kBlockRows; ++j) {
    for (int i = 0; i < kBlockColumns; ++i) {
      const GridNode& tl = nodes[kGridColumns * j + i];
      const GridNode& tr = nodes[kGridColumns * j + i + 1];
      const GridNode& bl = nodes[kGridColumns * (j + 1) + i];
      const GridNode& br = nodes[kGridColumns * (j + 1) + i + 1];
      FieldWalk u(tl.U, tr.U, bl.U, br.U);
      FieldWalk v(tl.V, tr.V, bl.V, br.V);
      FieldWalk level(tl.Level, tr.Level, bl.Level, br.Level);
      uint32_t* out =
          target + static_cast<size_t>(kGridBlockPixels * j) * pitch + kGridBlockPixels * i;
      for (int r = 0; r < kGridBlockPixels; ++r) {
        int32_t uValue = u.left, vValue = v.left, levelValue = level.left;
        for (int c = 0; c < kGridBlockPixels; ++c) {
          const uint32_t texel = texture[WrappedTexelIndex(uValue, vValue)];
          const uint32_t shade = (static_cast<uint32_t>(levelValue) >> 16) & 255u;
          out[c] = ShadeColour(texel, shade, table);
          uValue = WrapAdd(uValue, u.dx);
          vValue = WrapAdd(vValue, v.dx);
          levelValue = WrapAdd(levelValue, level.dx);
        }
        u.NextRow();
        v.NextRow();
        level.NextRow();
        out += pitch;
      }
    }
  }
}

}  // namespace ket
