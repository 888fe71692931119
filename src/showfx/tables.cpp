#include "showfx/tables.h"

#include <algorithm>

namespace ket {

void BuildShadeTable(uint8_t* block) {
  // Row by row, in 16-bit arithmetic so the loop is a few vector instructions per 8 or 16
  // bytes: c * r is at most 255 * 255 = 65,025 and fits, q = (c * r) >> 7 is at most 508.
  // (q * q) >> 7 reaches 255 at q = 181 (181^2 = 32,761), so clamping q to 181 first gives
  // the same entry as clamping the result, and keeps q * q inside 16 bits.
  for (uint32_t row = 0; row < 256; ++row) {
    uint8_t* out = block + row * 256;
    for (uint32_t column = 0; column < 256; ++column) {
      const auto product = static_cast<uint16_t>(column * row);
      const auto q = static_cast<uint16_t>(std::min<uint32_t>(product >> 7, 181u));
      out[column] = static_cast<uint8_t>(static_cast<uint16_t>(q * q) >> 7);
    }
  }
}

void BuildContrastTable(uint8_t* block) {
  // c^2 / (r + 1) by one single-precision division, which is exact here once truncated and
  // clamped: numerator (at most 65,025) and divisor are exact as floats, the division is
  // correctly rounded, and below 255 the true quotient lies at least 1/256 from the next
  // integer above it while the rounding moves it by less than 255 * 2^-24; from 255 up,
  // rounding cannot fall below 255 because 255 is a float. So the truncated value is the
  // integer quotient wherever it is under 255, and 255 or more wherever that is.
  for (uint32_t row = 0; row < 256; ++row) {
    uint8_t* out = block + row * 256;
    const auto divisor = static_cast<float>(row + 1);
    for (uint32_t column = 0; column < 256; ++column) {
      const float quotient = static_cast<float>(column * column) / divisor;
      out[column] = static_cast<uint8_t>(std::min(quotient, 255.0f));
    }
  }
}

}  // namespace ket
