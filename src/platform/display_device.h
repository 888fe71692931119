// platform/display_device.h — the display device: an exclusive full-screen mode with a
// flipping pair of surfaces.
//
// Contract:
//  * DisplayDevice::Create makes the device object (the primary display); a negative
//    result means there is none and nothing was created.
//  * DisplayObject: SetCooperativeLevel binds the exclusive full-screen mode to a window;
//    SetDisplayMode(width, height, bits) accepts the depths of the layout table
//    (common/depth_layout.h) and fails for any other;
//    RestoreDisplayMode returns the desktop; CreateSurface with a description of size
//    kSurfaceDescSize, flags kDescCaps | kDescBackBufferCount, one back buffer and the caps
//    kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCapsVideoMemory gives the visible
//    surface, whose attached kCapsBackBuffer surface is drawn into.
//  * DisplaySurface: Lock (whole surface when the rect is null) fills Surface (first byte)
//    and Pitch (bytes from one row to the next, at least the row's bytes) until Unlock;
//    Flip on the front surface shows what was last unlocked into the back buffer.
//    Each depth's surface holds pixels in that depth's DepthLayout (15 = 16-bit words red
//    0x7C00 green 0x03E0 blue 0x001F, 24 = bytes blue, green, red, ...), and GetPixelFormat
//    reports the layout's BitCount and masks.
//  * Every result is a DeviceResult: negative on failure, kDeviceOk otherwise.
//  * Release drops the caller's reference and returns what is left; a released object is
//    not used again. Surfaces are released before the object that created them.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace ket {

using DeviceResult = int32_t;
inline constexpr DeviceResult kDeviceOk = 0;
inline constexpr DeviceResult kDeviceFailed = -1;
inline constexpr DeviceResult kDeviceSurfaceLost = -2;

inline constexpr uint32_t kCooperativeFullScreen = 0x01;
inline constexpr uint32_t kCooperativeExclusive = 0x10;

inline constexpr uint32_t kSurfaceDescSize = 108;
inline constexpr uint32_t kPixelFormatSize = 32;
inline constexpr uint32_t kDescCaps = 0x01;
inline constexpr uint32_t kDescBackBufferCount = 0x20;
inline constexpr uint32_t kCapsBackBuffer = 0x0004;
inline constexpr uint32_t kCapsComplex = 0x0008;
inline constexpr uint32_t kCapsFlip = 0x0010;
inline constexpr uint32_t kCapsPrimarySurface = 0x0200;
inline constexpr uint32_t kCapsVideoMemory = 0x4000;
inline constexpr uint32_t kLockWait = 0x01;
inline constexpr uint32_t kFlipWait = 0x01;

struct SurfaceDesc {
  uint32_t Size = 0;
  uint32_t Flags = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  int32_t Pitch = 0;
  uint32_t BackBufferCount = 0;
  void* Surface = nullptr;
  uint32_t Caps = 0;
};

struct PixelFormat {
  uint32_t Size = 0;
  uint32_t Flags = 0;
  uint32_t BitCount = 0;
  uint32_t RedMask = 0;
  uint32_t GreenMask = 0;
  uint32_t BlueMask = 0;
  uint32_t AlphaMask = 0;
};

class DisplaySurface {
 public:
  virtual DeviceResult Lock(const Rect* rect, SurfaceDesc* desc, uint32_t flags, void* event) = 0;
  virtual DeviceResult Unlock(const Rect* rect) = 0;
  virtual DeviceResult Flip(DisplaySurface* overrideSurface, uint32_t flags) = 0;
  virtual DeviceResult GetAttachedSurface(uint32_t caps, DisplaySurface** attached) = 0;
  virtual DeviceResult GetPixelFormat(PixelFormat* format) = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~DisplaySurface() = default;
};

class DisplayObject {
 public:
  virtual DeviceResult SetCooperativeLevel(WindowHandle window, uint32_t flags) = 0;
  virtual DeviceResult SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) = 0;
  virtual DeviceResult RestoreDisplayMode() = 0;
  virtual DeviceResult CreateSurface(SurfaceDesc* desc, DisplaySurface** surface, void* outer) = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~DisplayObject() = default;
};

class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;
  // A null driver selects the primary display.
  virtual DeviceResult Create(const void* driver, DisplayObject** object, void* outer) = 0;
};

}  // namespace ket
