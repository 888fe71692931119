// showfx/glow_field.h — the show's procedural background: a coarse grid of 16.16 cells that
// heat sources stir and a four-neighbour average spreads, drawn through a palette, a grey
// texture and the shade table.
//
// Contract:
//  * Grid: 31 rows of 41 cells, row after row (cell n = 41 * row + column, 1,271 cells), each
//    cell three interleaved 32-bit signed channels (element 3n + k is channel k of cell n,
//    3,813 elements). Values are 16.16 fixed point (value = raw / 65536); Render uses bits
//    16-23. Rows 0-29 are the live field; row 30 only supplies the lower corners of the last
//    band of blocks, and its first cell (1230) is the diffusion's neighbour below cell 1189
//    and after cell 1229. Nothing writes row 30 after Setup. The owner may read and rewrite
//    Grid directly between Update and Render (the show mixes a map into channel 0).
//  * Palette: 256 colours 0x00RRGGBB, rebuilt from (time, intensity) by every Update.
//  * Shade (a 256x256 shade table, row = level) and Texture (256x256 grey bytes, texel
//    (u, v) at v * 256 + u) are not owned; Width is the target's row pitch in pixels. The
//    owner sets all three after Setup and before the first Render.
//  * Setup() allocates Grid, Palette and Render's private shading table and zeroes the grid
//    (row 30 included) and the palette. It returns false, and leaves Grid and Palette null,
//    when an allocation fails; Setup again replaces the blocks.
//  * Update(time, intensity): time in tenths of a second, intensity 0..255 (0 gives an
//    all-black palette and no source; values outside are clamped to 0..255 first).
//    Rebuilds the palette, writes GlowSourceCount sources along the looping path, then
//    Diffuse(0), Diffuse(1), Diffuse(2).
//  * Diffuse(channel): four in-place passes over one channel: cell 0 from itself and the
//    element 320 places on; cells 1-41 from left, right and below; 42-1189 from all four
//    neighbours; 1190-1229 from above, left and right. Every sum is divided by 4, so the
//    field drains along the top and bottom rows. Neighbours follow storage order across row
//    ends (column 40's right neighbour is column 0 of the next row).
//  * Render(target): 8x8 blocks when Width is 320 (a 320x240 area), otherwise 16x16 blocks
//    (640x480), starting at the top-left pixel; every pixel of the area is overwritten with
//    ShadeColour(Palette[Texture[texel(channel 0, channel 1)]], channel 2, Shade). Corners
//    are interpolated incrementally, one addition per channel per pixel; an interpolated
//    value may dip below zero, and its byte then wraps (to 255 for -1 .. -65536). Render
//    never changes Grid or Palette, but it rebuilds a private table of the 65,536 shaded
//    (level, texel) colours on every call, so one field must not render on two threads at
//    once.
//  * Render in parts, to share a frame between threads: PrepareRender() marks the shaded
//    tables out of date; RenderRows(target, first, end, table) then draws block rows
//    [first, end) of the 30 (clipped to 0..kGlowBlockRows), each BlockSize() pixels high,
//    through private table `table` (0..kGlowShadingTables - 1, 0 outside), which the first
//    call to use it after PrepareRender rebuilds from Palette and Shade. Render(target) is
//    PrepareRender followed by RenderRows over every row through table 0, and any split of
//    the rows gives the same pixels. Several threads may run RenderRows at once, on rows
//    that do not overlap and each through its own table (a band's BandWorker(), so that
//    each core shades into and reads from a table in its own cache), from PrepareRender
//    until the next one; Grid, Palette and Shade must not change in between (a table is
//    shaded only at the levels the grid's blocks can draw).
//  * Nothing reads or writes outside the grid for any time, intensity or grid contents.
//    Update, Diffuse and Render do nothing until Setup has succeeded; Diffuse ignores a
//    channel outside 0..2; Render does nothing while Shade, Texture or target is null or
//    when Width is narrower than the area it would draw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ket {

inline constexpr int32_t kGlowColumns = 41;
inline constexpr int32_t kGlowRows = 31;
inline constexpr int32_t kGlowCells = kGlowColumns * kGlowRows;
inline constexpr int32_t kGlowChannels = 3;
inline constexpr int32_t kGlowElements = kGlowCells * kGlowChannels;
inline constexpr int32_t kGlowPaletteSize = 256;
// Rows of blocks Render draws: one between each two grid rows of the live field.
inline constexpr int32_t kGlowBlockRows = kGlowRows - 1;
// Private shaded tables a field keeps, one per thread that may draw its rows at once.
inline constexpr int32_t kGlowShadingTables = 2;

// One heat source: Grid[Element] is overwritten with Value (16.16).
struct GlowSource {
  int32_t Element;
  int32_t Value;
};

// How many sources Update writes for (time, intensity); 0 when the formula gives 0 or less.
int32_t GlowSourceCount(int32_t time, int32_t intensity);
// Source k of the chain at a time; Element always lies in 123..3597.
GlowSource GlowSourceAt(int32_t time, int32_t k);

class GlowField {
 public:
  // Returns bytes from the heap (released with std::free), or null.
  using BlockAllocator = void* (*)(std::size_t bytes);

  GlowField() = default;
  virtual ~GlowField();
  GlowField(const GlowField&) = delete;
  GlowField& operator=(const GlowField&) = delete;

  // allocate defaults to the C library's malloc; tests pass one that fails.
  [[nodiscard]] bool Setup(BlockAllocator allocate = nullptr);
  void Update(int32_t time, int32_t intensity);
  void Diffuse(int32_t channel);
  void Render(uint32_t* target) const;
  void PrepareRender() const;
  void RenderRows(uint32_t* target, int32_t firstRow, int32_t endRow, int32_t table = 0) const;
  // Pixels per side of a block: 8 when Width is 320, else 16.
  int32_t BlockSize() const;

  int32_t* Grid = nullptr;           // owned, kGlowElements 16.16 values
  uint32_t* Palette = nullptr;       // owned, kGlowPaletteSize colours
  const uint8_t* Shade = nullptr;    // not owned, 256x256 shade table
  const uint8_t* Texture = nullptr;  // not owned, 256x256 grey texels
  int32_t Width = 0;                 // target row pitch in pixels; 320 selects 8x8 blocks

 private:
  void Release();
  bool CanRender(const uint32_t* target) const;

  // Render's scratch: entry level * 256 + texel of each table is ShadeColour(Palette[texel],
  // level, Shade). Owned; allocated by Setup with the grid and palette. Table t is current
  // while ShadedFrame[t] equals Frame, which PrepareRender moves on; each is read and written
  // only by the thread drawing through that table.
  std::array<uint32_t*, kGlowShadingTables> ShadedPalette{};
  mutable std::array<uint32_t, kGlowShadingTables> ShadedFrame{};
  mutable uint32_t Frame = 1;

  // Update's sources at the last time it ran: a source depends on time and k only, and the
  // show updates several frames within one tenth of a second, so the path's sines and
  // cosines are worked out once per time. Sources[0, SourcesKnown) hold GlowSourceAt
  // (SourcesTime, k); later sources are computed, and remembered while there is room.
  static constexpr int32_t kRememberedSources = 512;
  std::array<GlowSource, kRememberedSources> Sources{};
  int32_t SourcesTime = 0;
  int32_t SourcesKnown = 0;
  // Likewise the sine in each palette entry's green, which depends on the entry and the time
  // alone: the palette is rebuilt every Update, as the intensity may change, from the waves
  // of the last time.
  std::array<int32_t, kGlowPaletteSize> PaletteWaves{};
  int32_t PaletteWavesTime = 0;
  bool PaletteWavesKnown = false;
};

}  // namespace ket
