// platform/flip_chain.h — the display device's objects (the device object, the visible
// surface and its back buffer) over a platform's screen, so every platform answers the
// display calls with the same checks, references and results and only says how to show.
//
// Contract:
//  * ScreenBackend is what a platform provides: bind to a window, take a mode (the depth's
//    layout given), restore the desktop, make and drop the back buffer, lock it to a
//    pointer and pitch, unlock it, present it. It is shared by the device object and its
//    surfaces and lives until the last of them is released.
//  * MakeFlipChainObject gives a device object with one reference that behaves as
//    display_device.h describes: one flipping pair with one back buffer, created only after
//    a mode and only once per mode; Lock on the back buffer only, whole surface, not twice;
//    Flip on the front only, not while locked; a lost buffer reads kDeviceSurfaceLost.
//  * DepthLayoutOf gives the pixel layout of 15, 16, 24 and 32 bits, null for any other.
//    DepthPixelRgb<Depth>(p) reads the pixel at p in that layout as 8-bit red, green and
//    blue, narrow channels widened by repeating their top bits (31 -> 255, 16 -> 132).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/display_device.h"

namespace ket {

struct DepthLayout {
  int32_t Depth = 0;
  uint32_t BitCount = 0;
  uint32_t RedMask = 0;
  uint32_t GreenMask = 0;
  uint32_t BlueMask = 0;
};

const DepthLayout* DepthLayoutOf(int32_t depth);

struct Rgb8 {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

constexpr uint8_t WidenChannel(uint32_t value, int bits) {
  return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

template <int Depth>
inline Rgb8 DepthPixelRgb(const uint8_t* p) {
  if constexpr (Depth == 15 || Depth == 16) {
    const uint32_t w = static_cast<uint32_t>(p[0] | p[1] << 8);
    if constexpr (Depth == 15) {
      return {WidenChannel((w >> 10) & 31u, 5), WidenChannel((w >> 5) & 31u, 5),
              WidenChannel(w & 31u, 5)};
    } else {
      return {WidenChannel((w >> 11) & 31u, 5), WidenChannel((w >> 5) & 63u, 6),
              WidenChannel(w & 31u, 5)};
    }
  } else {
    // 24: bytes blue, green, red; 32: the little-endian word 0x00RRGGBB, the same first three.
    return {p[2], p[1], p[0]};
  }
}

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual bool Bind(WindowHandle window) = 0;
  virtual bool SetMode(int32_t width, int32_t height, const DepthLayout& layout) = 0;
  virtual void RestoreMode() = 0;
  virtual bool CreateBuffer() = 0;
  virtual void DropBuffer() = 0;
  virtual bool HasBuffer() const = 0;
  virtual bool LockBuffer(void** pixels, int32_t* pitch) = 0;
  virtual void UnlockBuffer() = 0;
  virtual bool Present() = 0;
};

DisplayObject* MakeFlipChainObject(std::shared_ptr<ScreenBackend> backend);

}  // namespace ket
