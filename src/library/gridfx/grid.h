// library/gridfx/grid.h — a texture-mapped full-screen effect from a coarse grid of nodes.
//
// Contract:
//  * The node grid is 31 rows of 41 GridNode, row after row: node (i, j) at index 41 j + i
//    belongs to pixel (8 i, 8 j); column 40 and row 30 close the last blocks. U, V and
//    Level are 16.16 fixed point (value = raw / 65536); only bits 16-23 (the integer part
//    modulo 256) reach a pixel, so coordinates and levels wrap every 256.
//  * RenderGrid(target, nodes, texture, table) fills the 320 x 240 area at the top-left of
//    the Target (common/target.h); a target narrower than 320 or shorter than 240 pixels is
//    left untouched. The short form RenderGrid(pixels, ...) takes the area at the top-left
//    of a buffer of pitch Screen.ScreenWidth (at least 320, asserted in debug builds; the
//    buffer holds at least 240 such rows) and gives the same bytes. Each 8 x 8 block interpolates
//    its four corner nodes bilinearly in integer steps (differences divided by 8 with arithmetic
//    shifts, so a difference of -1 steps by -1, not 0), reads texel texture[WrappedTexelIndex(U,
//    V)] of a 256 x 256 texture and writes ShadeColour(texel, Level, table), table being a 256 x
//    256 level table such as the shade table.
//  * MapPlanes / MapSphere / MapTunnel(a, b, c, directions, nodes) fill every node from a
//    grid of direction vectors laid out like the node grid (the caller fills it): each
//    direction is turned by AngleRotation(a, b, c), normalised, and mapped to texture
//    coordinates and a level on a pair of planes y = +-650, a sphere of radius 64 about
//    (0, 100, 100) seen from the origin, or a tunnel of radius 256 about the axis through
//    (128, -128) along z. A direction that misses the sphere, or lies in the planes'
//    horizon, gives the node (0, 0, 0).
//  * All real arithmetic happens once per node; the renderer is integer only.
//  * RenderGrid reads the nodes, texture and table and writes only the area; the mappers
//    read the directions and write only the nodes. Nothing is kept between calls, so any
//    number of threads may run them with their own nodes and targets.
#pragma once

#include <cstdint>

#include "common/arith.h"
#include "common/target.h"
#include "library/raytracer/maths.h"

namespace ket {

inline constexpr int kGridColumns = 41;
inline constexpr int kGridRows = 31;
inline constexpr int kGridNodes = kGridColumns * kGridRows;  // 1,271
inline constexpr int kGridBlockPixels = 8;
inline constexpr int kGridAreaWidth = 320;
inline constexpr int kGridAreaHeight = 240;

struct GridNode {
  Fixed16 U;      // texture column
  Fixed16 V;      // texture row
  Fixed16 Level;  // brightness: row of the level table
};

void RenderGrid(const Target& target, const GridNode* nodes, const uint32_t* texture,
                const uint8_t* table);
void RenderGrid(uint32_t* target, const GridNode* nodes, const uint32_t* texture,
                const uint8_t* table);

void MapPlanes(float a, float b, float c, const Vector3* directions, GridNode* nodes);
void MapSphere(float a, float b, float c, const Vector3* directions, GridNode* nodes);
void MapTunnel(float a, float b, float c, const Vector3* directions, GridNode* nodes);

}  // namespace ket
