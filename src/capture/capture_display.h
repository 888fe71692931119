// capture/capture_display.h — an offscreen display for rendering the show without a
// screen.
//
// Contract:
//  * CaptureDisplay(width, height, depth, program) stands in for an opened display: a flipping pair
//    of memory surfaces in the depth's own layout (depth 15, 16, 24 or 32, whose
//    DepthLayout common/depth_layout.h holds; rows padded to 4 bytes, as a real
//    surface's pitch may be), the ScreenBuffer, and the display and screen state the show
//    reads (Display.*, Screen.*), with debugger lines and message boxes going to standard
//    error as "PROGRAM: ..." lines. The buffer
//    starts cleared. Destruction releases everything and resets that state.
//  * Present() is the display layer's PresentFrame: the ScreenBuffer converted into the back
//    surface, then flipped. Pixels() / Pitch() then show the front surface, the frame a
//    viewer would see.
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

  void Present();
  void Clear();
  const uint8_t* Pixels() const;
  int32_t Pitch() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ket
