// library/raytracer/raytracer.h — an adaptive ray tracer for a small animated scene.
//
// Contract (what a scene author needs):
//  * The scene lives in a context, a RayTracerState the caller owns: ten sphere slots (all
//    Active 0, Centre (0, 0, 0), Radius 64 when constructed), the Eye, the Light, the four
//    ViewCorners, the last intersection's scratch results, the ray count and two tables it
//    reads, TraceTexture (256x256 texels 0x00RRGGBB, texel (u, v) at v * 256 + u) and
//    ShadeTable (256x256 levels, row `level`, channel c at level * 256 + c, such as
//    showfx/tables.h builds). RayTracer is the process-wide context.
//  * Every routine comes in two forms. The context form takes the context and a Target
//    (common/target.h), or the frame's width and height where it only samples. The
//    screen-wide form keeps the short parameter list and passes RayTracer and the screen's
//    size (Screen.ScreenWidth x Screen.ScreenHeight, pitch ScreenWidth, over the buffer
//    given); both give the same bytes.
//  * RenderTracedFrame(context, target, a, b, c, time) once per frame: a, b, c turn the view
//    (radians); time drives the animation (any unit; the rates are tuned for ms). It reads
//    the context's tables, rewrites its scene and scratch fields, and writes only pixels
//    of the target. The rays spread over the target's width and height.
//  * Threads: two threads may render at the same time, each with its own context and
//    target (the tables may be shared: they are only read). Calls on one context are one at
//    a time; the screen-wide forms share RayTracer, so they are for one thread.
//  * The frame is cut into 32x32 blocks whose corners are traced; a block is filled by
//    bilinear interpolation of its corners' texture coordinates and level, or split into
//    quarters down to 2 pixels. Rows 0 to 3 are never written. At 480 rows the bands run to
//    row 483 and at 240 rows an extra band starts at row 228 and runs to row 259: whatever
//    falls at or below the target's last row is clipped, so nothing outside the target is
//    written and every row inside it is drawn as if nothing were clipped.
//  * PrepareTracedFrame rewrites slots 0 to 3, Eye, Light and ViewCorners from the size,
//    the angles and the time alone, so a frame depends on nothing but its own arguments.
//    Only slots 0 and 1 are drawn; slot 2 is animated for scenes to use; slots 4 to 9 are
//    never touched.
//  * TraceSample fields are 16.16 fixed point (U, V, Level: the integer part modulo 256
//    selects the texel column, row and shade row). When Hit is 0 the record is all zeros.
//  * TraceThreeSpheres is a second, stateless sampler over three fixed spheres (any thread).
//    Its records leave nothing undefined: Level is always 0 and Object is 1 or 2 for the
//    small spheres and 0 for the large one (TraceSphere itself always gives Level 0 and
//    Object 0).
//  * Without a TraceTexture (as after ResetRayTracer) RenderTracedFrame, TraceBlock and
//    FillTracedBlock refuse: they return at once and write nothing.
//  * Callers keep TraceBlock's and FillTracedBlock's blocks within the target: blocks are
//    not clipped at the right edge or above row 0.
#pragma once

#include <array>
#include <cstdint>

#include "common/arith.h"
#include "common/target.h"
#include "library/raytracer/maths.h"

namespace ket {

struct SceneObject {
  // 1 once a frame has placed the sphere. No routine reads it, but the slot's layout and
  // its values are part of the scene a caller can inspect (slots 0-2 placed, 3 cleared,
  // 4-9 as constructed), and the tests read it for exactly that.
  int32_t Active = 0;
  Vector3 Centre;  // world units
  float Radius = 64.0f;
};

inline constexpr int kSceneObjectCount = 10;

struct TraceSample {
  Fixed16 U = 0;       // texture column
  Fixed16 V = 0;       // texture row
  int32_t Hit = 0;     // 1 when the ray produced a surface point
  float Depth = 0.0f;  // two-sphere sampler: 1 / EyeDistance; three spheres: 65536 x distance
  Fixed16 Level = 0;   // shade row
  int32_t Object = 0;  // which object the sample belongs to
};

struct RayTracerState {
  std::array<SceneObject, kSceneObjectCount> SceneObjects{};
  Vector3 Eye;    // where the distance to a hit is measured from
  Vector3 Light;  // the point light
  // Directions through the screen's top-left, top-right, bottom-left, bottom-right corners.
  std::array<Vector3, 4> ViewCorners{};

  // The last intersection (scratch, overwritten by every ray).
  Vector3 HitVector0;
  Vector3 HitVector1;
  float HitSpread = 0.0f;
  float EyeDistance = 0.0f;  // a whole number, truncated toward zero (may be infinite)

  const uint32_t* TraceTexture = nullptr;  // not owned; the scene sets it
  const uint8_t* ShadeTable = nullptr;     // not owned; the scene sets it

  uint64_t RaysTraced = 0;  // SampleRay calls since start-up or the last reset
};

extern RayTracerState RayTracer;

// Back to the state a context is constructed with (for tests and tools).
void ResetRayTracer(RayTracerState& state);
void ResetRayTracer();

// Frame set-up: turns the view corners of a width x height frame by AngleRotation(a, b, c)
// and moves the spheres and the light to their places at `time`.
void PrepareTracedFrame(RayTracerState& state, int32_t width, int32_t height, float a, float b,
                        float c, int32_t time);
void PrepareTracedFrame(float a, float b, float c, int32_t time);

// Ray sampling (needs a frame prepared at the same width and height).
Vector3 RayDirection(const RayTracerState& state, int32_t width, int32_t height, int32_t column,
                     int32_t row);
Vector3 RayDirection(int32_t column, int32_t row);
// Solves both spheres for the unit direction d; 0 when a result is not a number.
int32_t IntersectSpheres(RayTracerState& state, const Vector3& d);
int32_t IntersectSpheres(const Vector3& d);
void MeasureEyeDistance(RayTracerState& state);
void MeasureEyeDistance();
// Texture coordinates and level of the point p; Object is left 0 for the caller.
TraceSample ShadeHit(const RayTracerState& state, const Vector3& p, float s);
TraceSample ShadeHit(const Vector3& p, float s);
TraceSample SampleRay(RayTracerState& state, int32_t width, int32_t height, int32_t column,
                      int32_t row);
TraceSample SampleRay(int32_t column, int32_t row);

// The block renderer. Corner pointers may be null: such a corner is traced by the block.
void RenderTracedFrame(RayTracerState& state, const Target& target, float a, float b, float c,
                       int32_t time);
void RenderTracedFrame(uint32_t* target, float a, float b, float c, int32_t time);
void TraceBlock(RayTracerState& state, const Target& target, int32_t x, int32_t y, int32_t size,
                const TraceSample* tl, const TraceSample* tr, const TraceSample* bl,
                const TraceSample* br);
void TraceBlock(uint32_t* target, int32_t x, int32_t y, int32_t size, const TraceSample* tl,
                const TraceSample* tr, const TraceSample* bl, const TraceSample* br);
void FillTracedBlock(const RayTracerState& state, const Target& target, int32_t x, int32_t y,
                     int32_t size, TraceSample tl, TraceSample tr, TraceSample bl, TraceSample br);
void FillTracedBlock(uint32_t* target, int32_t x, int32_t y, int32_t size, TraceSample tl,
                     TraceSample tr, TraceSample bl, TraceSample br);

// The three-sphere sampler: small spheres at (0, -100, -100) and (0, 100, -100), radius 64,
// and a large one at (100, 0, 0), radius 512, that encloses the origin.
TraceSample TraceSphere(const Vector3& centre, float radius, const Vector3& eye,
                        const Vector3& direction);
TraceSample TraceThreeSpheres(const Vector3& direction, const Vector3& eye);

}  // namespace ket
