#include "common/fit.h"

#include <algorithm>
#include <cmath>

namespace ket {

namespace {

// size x scale in whole room pixels. The product of a size and a quotient that came from
// the room can land a hair below the whole number it means (240 x (490 / 240) does), so
// a result within a millionth of the next whole number counts as that number.
int32_t Scaled(int32_t size, double scale, int32_t room) {
  const double exact = static_cast<double>(size) * scale;
  const double whole = std::floor(exact + 1e-6);
  return static_cast<int32_t>(std::min(whole, static_cast<double>(room)));
}

}  // namespace

PictureFit FitPicture(int32_t width, int32_t height, int32_t roomWidth, int32_t roomHeight) {
  if (width <= 0 || height <= 0 || roomWidth <= 0 || roomHeight <= 0) return {};
  const double fit =
      std::min(static_cast<double>(roomWidth) / width, static_cast<double>(roomHeight) / height);
  const double whole = std::floor(fit);
  // The share of the room's shorter side that the whole-number scale covers.
  const double filled =
      roomHeight <= roomWidth ? whole * height / roomHeight : whole * width / roomWidth;
  PictureFit result;
  result.Smooth = !(whole >= 1 && filled >= kWholeScaleFill);
  result.Scale = result.Smooth ? fit : whole;
  result.Width = Scaled(width, result.Scale, roomWidth);
  result.Height = Scaled(height, result.Scale, roomHeight);
  result.Left = (roomWidth - result.Width) / 2;
  result.Top = (roomHeight - result.Height) / 2;
  return result;
}

}  // namespace ket
