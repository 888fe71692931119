// The page's read-only view of where the show is: the position the last frame was drawn at
// (web/page.js reads it for its status and its tests). Like the bridge, nothing refers to
// these by a symbol the linker would pull from an archive: it goes into each page program.
#include <emscripten.h>

#include <cstdint>

#include "common/screen.h"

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
