// platform/web/web_platform.h — the platform in a web browser: the page's DOM for the
// windows, keys, message boxes and the start dialog, a canvas for the display, libopenmpt
// compiled to WebAssembly and played through Web Audio for the music.
//
// Contract:
//  * WebPlatform owns one implementation of each interface; Install() points Platform at
//    them and gives their dialogs the resource table; the destructor closes what is still
//    open. ReportExit hands the program's exit code to the page once everything is closed.
//  * The program runs as on the desktop, call for call; where the desktop would block (a
//    message box, the modal dialog) or present a frame, the program yields to the browser
//    until the page answers or the next animation frame comes. Nothing busy-waits.
//  * Windows are never visible themselves: the dialog is the page's form controls laid out
//    from the template in dialog units, the display a canvas of the chosen mode. Keys
//    become kMsgKeyDown (Escape 0x1B, letters upper case) for the first window, leaving the
//    page kMsgClose.
//  * Display: 15, 16, 24 and 32 bits, each surface in the depth's own layout; only the copy
//    to the canvas expands it to RGBA. Flip shows the back buffer and waits for the next
//    animation frame, so the loop runs once per displayed frame.
//  * Music: one module at a time, rendered on demand by the page's audio output at the
//    rate the browser grants. GetTime counts the frames that have reached the speakers;
//    GetRow, GetOrder and GetCurrentVU give the engine's state as of those frames, so what
//    is drawn matches what is heard. Errors as the desktop's: already initialised 1, not
//    initialised 2, no Web Audio 3, file missing 9, not a module 10, broken 11, memory 12,
//    bad argument 14.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/resources.h"

namespace ket {

class WebPlatform {
 public:
  WebPlatform();
  ~WebPlatform();
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  void Install(const ResourceTable* resources);
  // Tells the page the program has ended, so it can offer to play again.
  static void ReportExit(int exitCode);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ket
