// capture/capture_display.h — an offscreen display for rendering the show without a
// screen.
//
// Contract:
//  * CaptureDisplay(width, height, depth, program) opens the display as the show does, with
//    OpenDisplay (display/display.h) and all its checks, on a platform of its own for the
//    object's lifetime: the start dialog answered for the size (320x240 or 640x480) and
//    depth (15, 16, 24 or 32; the dialog offers 32 and 24, the other two stay as set before
//    it), the device a flip chain (platform/flip_chain.h) over a pair of buffers in memory
//    in the depth's layout (DepthLayout, common/depth_layout.h; rows padded to 4 bytes, as a
//    real surface's pitch may be). Debugger lines and message boxes go to standard error as
//    "PROGRAM: ..." lines. Once open, Screen is taken from the display (AdoptScreen,
//    show/frame_loop.h) and cleared. Opened() says whether the set-up succeeded (it fails
//    only as OpenDisplay can, for example when the ScreenBuffer cannot be allocated).
//    Destruction runs CloseDisplay, resets the display and screen state and puts the
//    previous platform back.
//  * Present() is the display layer's PresentFrame: the ScreenBuffer converted into the back
//    buffer, then flipped. Pixels() / Pitch() then show the front buffer, the frame a viewer
//    would see.
//  * Clear() clears the ScreenBuffer as the main loop does after every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ket {

class CaptureDisplay {
 public:
  CaptureDisplay(int32_t width, int32_t height, int32_t depth, std::string program);
  ~CaptureDisplay();
  CaptureDisplay(const CaptureDisplay&) = delete;
  CaptureDisplay& operator=(const CaptureDisplay&) = delete;

  bool Opened() const;
  void Present();
  void Clear();
  const uint8_t* Pixels() const;
  int32_t Pitch() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ket
