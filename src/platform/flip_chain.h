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
//  * The mode's pixel layout is the depth's DepthLayout (common/depth_layout.h); the
//    surfaces report its masks as their pixel format.
#pragma once

#include <cstdint>
#include <memory>

#include "common/depth_layout.h"
#include "platform/display_device.h"

namespace ket {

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
