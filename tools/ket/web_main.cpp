// ket in a web browser: the same driver and show as the desktop program, on the browser
// platform. The page has put the module at vorn.it in the program's file system before it
// starts; when the show ends the page hears the exit code and offers to play again.
#include <emscripten.h>

#include "common/screen.h"
#include "display/display.h"
#include "platform/web/web_platform.h"
#include "show/driver.h"
#include "show/timeline.h"

// The page's read-only view of where the show is: the position the last frame was drawn at.
extern "C" {
EMSCRIPTEN_KEEPALIVE int32_t ket_show_order() {
  return ket::Show.MusicOrder;
}
EMSCRIPTEN_KEEPALIVE int32_t ket_show_row() {
  return ket::Show.MusicRow;
}
EMSCRIPTEN_KEEPALIVE int32_t ket_show_time() {
  return ket::Show.MusicTime;
}
EMSCRIPTEN_KEEPALIVE float ket_show_level() {
  return ket::Show.MusicVU;
}
}

int main() {
  int exitCode = 0;
  {
    ket::WebPlatform platform;
    platform.Install(&ket::DisplayResources());
    exitCode = ket::WinMain(ket::KetShow());
  }
  ket::WebPlatform::ReportExit(exitCode);
  return exitCode;
}
