// library/image/light_rays.h — a burst of light shining out from behind an opaque shape.
//
// Contract:
//  * The owner constructs a LightRays, then sets Pixels (a BufferWidth x BufferHeight byte
//    block from std::malloc, released by the destructor with std::free), BufferWidth,
//    BufferHeight and Mask (64,000 bytes, not owned: 0 is clear, anything else opaque),
//    calls Prepare() once, and per frame optionally sets Phase, then calls CastRays() and
//    ExpandToColour().
//  * Mask: for a 640-wide buffer it is a 320 x 200 map read at half resolution; for any
//    other width it is indexed like the buffer (pitch BufferWidth), so only its first
//    64,000 positions exist and positions beyond count as outside the shape's map
//    (position 0 counts as outside too).
//  * Caller limits (checked by assertions in debug builds): BufferWidth >= 1,
//    BufferHeight >= 2, Pixels set, and Mask set whenever a ray reads it (BufferWidth >= 8).
//  * A light centre that drifts outside the buffer never writes outside it: a ray's first
//    write happens only when the centre lies inside the buffer, and every later step is
//    kept at least one pixel inside the edge by the bounds test of the step before.
//  * Pixels is never cleared: each frame's rays are drawn over the previous frame's
//    smoothed result; the second smoothing pass lowers every non-zero result by 1, so the
//    buffer's largest value drops by at least 1 per frame and light no ray renews fades out.
//  * The spring starts at rest: VelocityX = VelocityY = 0 after construction and after
//    Prepare(); Phase is read by CastRays and never changed by it.
//  * An object holds all the state it uses (nothing process-wide): two threads may each
//    run their own object into their own target at once; one object is used by one thread
//    at a time. CastRays reads Mask and rewrites Pixels and the spring; ExpandToColour
//    reads Pixels and writes only the target.
#pragma once

#include <array>
#include <cstdint>

#include "common/target.h"

namespace ket {

class LightRays {
 public:
  LightRays() = default;
  virtual ~LightRays();
  LightRays(const LightRays&) = delete;
  LightRays& operator=(const LightRays&) = delete;

  // Builds SinTable, CosTable and RayPalette; OffsetX = OffsetY = 10, Phase = 1.0,
  // VelocityX = VelocityY = 0.
  void Prepare();

  // Moves the light one frame along its damped spring, casts 160 rays reaching
  // BufferWidth / 16 steps under the mask (dense != 0: 320 rays, BufferWidth / 8 steps,
  // twice as bright) and smooths the buffer twice in place, the second pass fading it.
  void CastRays(int32_t dense);

  // Pixel (x, y) of the target = RayPalette[Pixels[y * BufferWidth + x]] for the pixels
  // both share (the buffer's size clipped to the target's); the target is not read.
  void ExpandToColour(const Target& target) const;
  // The same into a BufferWidth x BufferHeight target of pitch BufferWidth.
  void ExpandToColour(uint32_t* target) const;

  // Table entry that ray `ray` of `count` follows: (255 * ray) / count, 0 to 254, so the
  // rays spread evenly over the tables' one period of 254 entries.
  static constexpr int32_t DirectionIndex(int32_t ray, int32_t count) { return 255 * ray / count; }

  // Direction tables, 8.8 unit vectors: entry i ~ 256 sin(i pi / 127), 256 cos(i pi / 127).
  std::array<int32_t, 256> SinTable{};
  std::array<int32_t, 256> CosTable{};
  int32_t CentreX = 0;  // light centre of the current frame, buffer pixels
  int32_t CentreY = 0;
  std::array<uint32_t, 256> RayPalette{};  // intensity -> 0x00RRGGBB
  const uint8_t* Mask = nullptr;           // 64,000 bytes, not owned
  uint8_t* Pixels = nullptr;               // owned, std::malloc'd intensity buffer
  int32_t BufferWidth = 0;
  int32_t BufferHeight = 0;
  float AccelX = 0.0f;  // pull of the current frame, pixels per frame^2
  float AccelY = 0.0f;
  float VelocityX = 0.0f;  // pixels per frame
  float VelocityY = 0.0f;
  float Phase = 0.0f;   // radians: where the spring pulls the centre
  int32_t OffsetX = 0;  // centre's offset from the buffer's middle, pixels
  int32_t OffsetY = 0;
};

}  // namespace ket
