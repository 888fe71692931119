#include "showfx/tables.h"

#include <algorithm>

namespace ket {

void BuildShadeTable(uint8_t* block) {
  for (uint32_t column = 0; column < 256; ++column) {
    // c * r grows by c per row; the largest is 255 * 255, q at most 508, q^2 at most 258,064.
    uint32_t product = 0;
    for (uint32_t row = 0; row < 256; ++row, product += column) {
      const uint32_t q = product >> 7;
      block[row * 256 + column] = static_cast<uint8_t>(std::min(255u, (q * q) >> 7));
    }
  }
}

void BuildContrastTable(uint8_t* block) {
  for (uint32_t column = 0; column < 256; ++column) {
    const uint32_t square = column * column;
    for (uint32_t row = 0; row < 256; ++row) {
      block[row * 256 + column] = static_cast<uint8_t>(std::min(255u, square / (row + 1)));
    }
  }
}

}  // namespace ket
