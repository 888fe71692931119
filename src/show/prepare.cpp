// The start-up half of the timeline: the one step that needs the display.
#include "display/present.h"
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
