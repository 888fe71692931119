// ket in a web browser: the same driver and show as the desktop program, on the browser
// platform. The page has put the module at vorn.it in the program's file system before it
// starts; when the show ends the page hears the exit code and offers to play again.
#include "display/display.h"
#include "platform/web/web_platform.h"
#include "show/driver.h"
#include "show/timeline.h"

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
