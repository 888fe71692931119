// common/target.h — where a drawing routine draws, and what it reads a picture from.
//
// Contract:
//  * A Target is width x height pixels of 32 bits (0x00RRGGBB) whose rows start `pitch`
//    pixels apart: pixel (x, y) is pixels[y * pitch + x]. pitch counts pixels, not bytes,
//    and is at least width, so a rectangle of a larger buffer is a target of its own
//    (Window). The caller owns the pixels; a target is a view, copied freely.
//  * A PictureView is the same for pixels that are only read; every Target converts to one.
//  * ScreenTarget() is the process-wide frame (Screen.ScreenBuffer, ScreenWidth x
//    ScreenHeight, pitch ScreenWidth); ScreenTarget(pixels) the same size and pitch over
//    another buffer. These are what the library's screen-wide forms pass on.
//  * Nothing here reads or writes pixels; two threads may use two views of one buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/screen.h"

namespace ket {

struct Target {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // pixels from the start of one row to the start of the next

  uint32_t* Row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(y) * pitch; }
  // The w x h rectangle whose top-left pixel is (x, y) (0 <= x <= width, 0 <= y <= height),
  // clipped to this target.
  Target Window(int32_t x, int32_t y, int32_t w, int32_t h) const {
    const int32_t cw = x + w <= width ? w : width - x;
    const int32_t ch = y + h <= height ? h : height - y;
    return {Row(y) + x, cw > 0 ? cw : 0, ch > 0 ? ch : 0, pitch};
  }
};

struct PictureView {
  const uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;

  PictureView() = default;
  PictureView(const uint32_t* p, int32_t w, int32_t h, int32_t rowPitch)
      : pixels(p), width(w), height(h), pitch(rowPitch) {}
  PictureView(const Target& t)  // NOLINT(google-explicit-constructor): reading a target is fine
      : pixels(t.pixels), width(t.width), height(t.height), pitch(t.pitch) {}

  const uint32_t* Row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(y) * pitch; }
};

inline Target ScreenTarget(uint32_t* pixels) {
  return {pixels, Screen.ScreenWidth, Screen.ScreenHeight, Screen.ScreenWidth};
}

inline Target ScreenTarget() {
  return ScreenTarget(Screen.ScreenBuffer);
}

}  // namespace ket
