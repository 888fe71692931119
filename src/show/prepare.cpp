// The start-up half of the timeline: the Logo frame goes through the display.
#include "display/display.h"
#include "show/timeline.h"

namespace ket {

void PresentLogoFrame() {
  DrawLogo();
  PresentFrame();
}

void PrepareShow() {
  PresentLogoFrame();
  BuildShowTables();
  DecodeShowPictures();
  SetupGlowField();
  PrepareScreenPictures();
}

}  // namespace ket
