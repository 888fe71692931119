// common/fit.h — how a picture of a fixed size fills a screen (a window, a full-screen
// desktop, a browser's viewport): the one rule every front end of ket shows its frames by.
//
// Contract:
//  * FitPicture(width, height, roomWidth, roomHeight), all in the room's own pixels (device
//    pixels, not points or CSS pixels), gives the rectangle the picture is drawn into,
//    centred, and whether it is drawn smoothed:
//     - a whole-number scale (every picture pixel the same size, drawn sharp) where the
//       largest one that fits fills at least kWholeScaleFill of the room's shorter side;
//     - else the largest factor that fits, whole or not, drawn smoothed, so that no row or
//       column is doubled at random. A room smaller than the picture shrinks it this way.
//  * The rectangle lies within the room: Width and Height are the picture's size times Scale
//    rounded down (never past the room), Left and Top the room left over on each side
//    halved, rounded down. Where a size is not positive the result is all zero.
//  * Pure and exact: the same arguments give the same result on every platform (IEEE double
//    arithmetic throughout), so the desktop and the page place a picture alike.
#pragma once

#include <cstdint>

namespace ket {

inline constexpr double kWholeScaleFill = 0.75;

struct PictureFit {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  double Scale = 0;  // room pixels per picture pixel
  bool Smooth = false;
};

PictureFit FitPicture(int32_t width, int32_t height, int32_t roomWidth, int32_t roomHeight);

}  // namespace ket
