// library/raster/raster.h — the polygon rasterizer: per-row edge tables, ten triangle
// fillers, a depth sort and two animated scene routines.
//
// Contract (for a scene author):
//  * Every routine comes in two forms. The context form takes the edge tables (a
//    RasterState the caller owns), the scene state where it needs one (RasterSceneState)
//    and a Target (common/target.h: pixels, width, height, pitch in pixels). The
//    screen-wide form keeps the short parameter list and passes the process-wide Raster
//    and RasterScene and a target of the screen's size over the buffer given (pitch
//    Screen.ScreenWidth, height Screen.ScreenHeight); both give the same bytes.
//  * What a routine touches: the fillers read and write the target's pixels inside its
//    width x height, read the texture, read and write the edge tables' rows the triangle
//    covers, and read the DepthBuffer (never write it). DrawArrowBurst also reads and
//    advances its RasterSceneState's spring; DrawPictureStrip reads the picture it is given;
//    SortByDepth reads and writes only its RasterSceneState. The screen-wide forms read
//    Screen (size, and PictureTable for DrawPictureStrip) as well.
//  * Threads: two threads may draw at the same time when each has its own RasterState,
//    RasterSceneState and target (textures and pictures may be shared, they are only read).
//    Calls on one context are one at a time; the screen-wide forms share one context, so
//    they are for one thread.
//  * Targets: edge tables have kEdgeTableRows (480) rows, so rows of a taller target below
//    row 479 are never drawn. The DepthBuffer is laid out with the target's width as its
//    pitch (index y * width + x); the depth-tested fillers draw only rows that fit its
//    640 x 480 entries.
//  * Call ResetEdgeTables once per context before its first triangle (and again whenever
//    the target grows taller).
//  * A triangle is three PolyVertex records A, B, C in target pixels. Keep every x within
//    -29999..29999 and each edge's horizontal extent |Q.x - P.x| below 32768; y may be
//    anything. Rows and columns outside the target are skipped, so triangles may hang off
//    any side: the fillers clip each span once, keeping the texture in place. Within those
//    limits nothing outside the edge tables or the target is read or written.
//  * Textures are 65,536 texels read as 256 rows of 256. A span's texel is
//    ((V >> 16) & 255) * 256 + (U >> 16), wrapped to 65,536: a column past 255 runs on
//    into the next texel row instead of wrapping inside its own row.
//  * Colour rules work per channel (red bits 16-23, green 8-15, blue 0-7); with a 0 fourth
//    byte in target and texture every filler leaves 0 there. The fourth byte of a flat
//    colour never reaches the target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "common/arith.h"
#include "common/target.h"

namespace ket {

// The edge tables hold one entry per target row.
inline constexpr int kEdgeTableRows = 480;
// Values of an empty row: any entered x is smaller than the one and larger than the other.
inline constexpr int32_t kEmptyLeftX = 30000;
inline constexpr int32_t kEmptyRightX = -30000;
// One depth entry per pixel of the largest target (640 x 480).
inline constexpr size_t kDepthBufferPixels = size_t{640} * 480;
// What ResetEdgeTables puts in every DepthBuffer entry: the far plane.
inline constexpr int32_t kDepthFar = 0xFFFFFF;

// One corner of a triangle; passed by value.
struct PolyVertex {
  int32_t x;  // pixel column
  int32_t y;  // pixel row
  int32_t z;  // depth, plain integer, smaller is nearer
  Fixed16 u;  // texture column, 16.16
  Fixed16 v;  // texture row, 16.16
};

using EdgeTable = std::array<int32_t, kEdgeTableRows>;

// The rasterizer's context: its edge tables and depth buffer (1.2 MB, so hold one on the
// heap). Between triangles every row of the target has LeftX = 30000 and RightX = -30000;
// the other tables keep stale values that are read only for rows the current triangle
// entered. Raster is the process-wide one the screen-wide forms use.
struct RasterState {
  EdgeTable LeftX, RightX;                     // smallest / largest x entered in the row
  EdgeTable LeftU, LeftV, LeftZ;               // u, v (16.16, +0.5 bias) and z entered with LeftX
  EdgeTable RightU, RightV, RightZ;            // the same for RightX
  EdgeTable LeftU2, LeftV2, RightU2, RightV2;  // second pair, entered by WalkEdgeUV2 only
  // Depth per pixel, index y * (target width) + x. Compared by the depth-tested fillers,
  // never written by them: a scene writes its own depths here after ResetEdgeTables.
  std::array<int32_t, kDepthBufferPixels> DepthBuffer;
};
extern RasterState Raster;

// Fills the whole DepthBuffer with 0xFFFFFF and empties every edge-table row.
void ResetEdgeTables(RasterState& raster);
void ResetEdgeTables();

// Returns the pair (b, a).
std::pair<PolyVertex, PolyVertex> SwapVertices(PolyVertex a, PolyVertex b);

// Stores three records (x, y, 0, u << 16, v << 16); u and v are whole texels.
void MakeTriangle(std::span<PolyVertex, 3> triangle, int32_t ax, int32_t ay, int32_t au, int32_t av,
                  int32_t bx, int32_t by, int32_t bu, int32_t bv, int32_t cx, int32_t cy,
                  int32_t cu, int32_t cv);
// Stores three records (x, y, z, u << 16, v << 16); u and v are whole texels.
void MakeTriangleZ(std::span<PolyVertex, 3> triangle, int32_t ax, int32_t ay, int32_t az,
                   int32_t au, int32_t av, int32_t bx, int32_t by, int32_t bz, int32_t bu,
                   int32_t bv, int32_t cx, int32_t cy, int32_t cz, int32_t cu, int32_t cv);

// Edge walkers: enter the edge P-Q into the rows 0..rows-1 it crosses (rows being the
// target's height, Screen.ScreenHeight in the screen-wide form), both end rows included. x is
// walked in 16.16 from (P.x << 16) + 0x8000, so each row gets x rounded to the nearest pixel; u and
// v start at P.u + 0x8000, z at P.z. A row's LeftX and RightX change only on a strictly smaller or
// larger x, so on a tie the first entry stays. A horizontal edge enters only P.x.
void WalkEdge(RasterState& raster, int32_t rows, PolyVertex p, PolyVertex q);  // x, u, v, z
void WalkEdge(PolyVertex p, PolyVertex q);
// x, u, v; LeftZ/RightZ untouched
void WalkEdgeUV(RasterState& raster, int32_t rows, PolyVertex p, PolyVertex q);
void WalkEdgeUV(PolyVertex p, PolyVertex q);
// Like WalkEdgeUV for P-Q, and walks the u, v of P2-Q2 alongside into LeftU2/LeftV2 and
// RightU2/RightV2 (P2 stays attached to P); the x, y, z of P2 and Q2 are not used.
void WalkEdgeUV2(RasterState& raster, int32_t rows, PolyVertex p, PolyVertex q, PolyVertex p2,
                 PolyVertex q2);
void WalkEdgeUV2(PolyVertex p, PolyVertex q, PolyVertex p2, PolyVertex q2);

// Triangle fillers. Each walks A-B, B-C, C-A, draws the rows it covers as spans from its
// first column (LeftX, or LeftX + 1 where noted: that column takes the texel computed for
// LeftX, so the whole span lags by one) to RightX, and empties those rows again.
// t is the texel, d the target pixel before drawing, all per channel.
//
// pixel = t.
void FillTextured(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                  PolyVertex c, const uint32_t* texture);
void FillTextured(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                  const uint32_t* texture);
// pixel = t where DepthBuffer > z (signed). First column LeftX.
void FillTexturedDepth(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                       PolyVertex c, const uint32_t* texture);
void FillTexturedDepth(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                       const uint32_t* texture);
// pixel = (t * k) >> 8 where DepthBuffer > z; k in 0..256 (256 leaves t). From LeftX + 1.
void FillTexturedDepthLit(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                          PolyVertex c, const uint32_t* texture, int32_t k);
void FillTexturedDepthLit(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                          const uint32_t* texture, int32_t k);
// pixel = (t + d) >> 1 where DepthBuffer > z. From LeftX + 1.
void FillTexturedDepthHalf(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                           PolyVertex c, const uint32_t* texture);
void FillTexturedDepthHalf(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                           const uint32_t* texture);
// pixel = (t + d) >> 1. From LeftX + 1.
void FillTexturedHalf(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                      PolyVertex c, const uint32_t* texture);
void FillTexturedHalf(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                      const uint32_t* texture);
// pixel = d - t, at least 0, on all four bytes. From LeftX + 1.
void FillTexturedSub(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                     PolyVertex c, const uint32_t* texture);
void FillTexturedSub(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                     const uint32_t* texture);
// pixel = d + t, at most 255. From LeftX + 1.
void FillTexturedAdd(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                     PolyVertex c, const uint32_t* texture);
void FillTexturedAdd(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                     const uint32_t* texture);
// pixel = d + ((t * k) >> 8), at most 255; k in 0..255. k = 0 returns before touching
// anything; k = 255 adds t in full (FillTexturedAdd). From LeftX + 1. Returns 0.
int32_t FillTexturedAddScaled(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                              PolyVertex c, const uint32_t* texture, int32_t k);
int32_t FillTexturedAddScaled(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target,
                              const uint32_t* texture, int32_t k);
// pixel = (d * (255 - a) + colour * a) >> 8, never above 254; opacity a in 0..255, a = 0
// returns at once. From LeftX + 1. Returns 0.
int32_t FillFlatBlend(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                      PolyVertex c, uint32_t colour, int32_t opacity);
int32_t FillFlatBlend(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target, uint32_t colour,
                      int32_t opacity);
// pixel = d + ((colour * k) >> 8), at most 255; k in 0..256, k = 0 returns at once.
// From LeftX + 1. Returns 0.
int32_t FillFlatAdd(RasterState& raster, const Target& target, PolyVertex a, PolyVertex b,
                    PolyVertex c, uint32_t colour, int32_t k);
int32_t FillFlatAdd(PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* target, uint32_t colour,
                    int32_t k);

// Depth sort and scene routines.
inline constexpr size_t kDepthSortEntries = 1500;

// The scene routines' state; all zero at start. RasterScene is the process-wide one.
struct RasterSceneState {
  std::array<float, kDepthSortEntries> DepthKeys;     // sort keys for SortByDepth
  std::array<int32_t, kDepthSortEntries> DepthOrder;  // item numbers, moved with the keys
  int32_t ArrowCount;            // arrows DrawArrowBurst draws; set by the scene
  float SteerAngle;              // radians; its cosine sets where the spin comes to rest
  float Spin;                    // radians added to every arrow's direction; advanced per call
  float SpinVelocity;            // rate of change of Spin; advanced per call
  float SpinForce;               // the spring force of the latest call
  int32_t CueLevelA, CueLevelB;  // set to 255 by StartCueA / StartCueB
  int32_t CueStartA, CueStartB;  // song position (order * 128 + row) they stamped
};
extern RasterSceneState RasterScene;

// Sorts DepthKeys[lo..hi] ascending, moving DepthOrder along (not stable). lo >= hi does
// nothing; otherwise 0 <= lo < hi <= 1499.
void SortByDepth(RasterSceneState& scene, int32_t lo, int32_t hi);
void SortByDepth(int32_t lo, int32_t hi);

// Advances the spin spring one step (also when ArrowCount <= 0), then draws ArrowCount
// arrows radiating from (cx, cy), each a grey shaft and head with a white core, six
// FillFlatAdd triangles at level k (0..256). time is in milliseconds and makes the arrows
// pulse. Arrows larger than the target are clipped by the fillers; keep ArrowCount small
// enough that the arrow tips stay within the coordinate limits above (a few hundred). The
// sizes follow the target's width.
void DrawArrowBurst(RasterState& raster, RasterSceneState& scene, const Target& target, int32_t cx,
                    int32_t cy, int32_t time, int32_t k);
void DrawArrowBurst(int32_t cx, int32_t cy, int32_t time, int32_t k, uint32_t* target);

// Adds texel rows firstRow..firstRow + rows - 1 (columns 0..255, 256 texels a row) of the
// picture (the one in PictureTable[slot] for the screen-wide form) onto the target as a rectangle
// turned by angle (radians) and scaled by scale about (cx, cy), with FillTexturedAddScaled at level
// k (0..255). The unscaled rectangle is 512 x 2(rows - 1) pixels, 1024 x 4(rows - 1) on a 640-wide
// target. The picture must hold at least 65,536 texels (the show's 320x240 pictures do). A null
// picture, a slot outside 0..31 or an empty slot draws nothing.
void DrawPictureStrip(RasterState& raster, const Target& target, const uint32_t* picture,
                      int32_t firstRow, int32_t rows, int32_t cx, int32_t cy, float angle,
                      float scale, int32_t k);
void DrawPictureStrip(int32_t firstRow, int32_t rows, int32_t cx, int32_t cy, float angle,
                      float scale, int32_t slot, int32_t k, uint32_t* target);

// Set CueLevelA (B) to 255 and CueStartA (B) to the song position
// Show.MusicOrder * 128 + Show.MusicRow, and return that position.
int32_t StartCueA();
int32_t StartCueB();

}  // namespace ket
