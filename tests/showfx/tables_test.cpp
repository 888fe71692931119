/*
 * Checks the two 256 x 256 byte tables that the show's effects look values up in, each indexed as
 * row * 256 + column. Built runs a builder on a fresh block, so the tests share no state and can
 * run in any order. Hand-picked entries pin rounding and the clamp at 255, then full sweeps
 * compare the whole table with an independently written formula.
 */
#include "showfx/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ket {
namespace {

struct Entry {
  int row;
  int column;
  int expected;
};

std::vector<uint8_t> Built(void (*build)(uint8_t*)) {
  // The 0xA5 fill makes an entry the builder skips read as 165 instead of a plausible 0.
  std::vector<uint8_t> block(kLookupTableBytes, 0xA5);
  build(block.data());
  return block;
}

TEST(ShadeTable, Entries) {
  const auto table = Built(BuildShadeTable);
  const Entry entries[] = {
      {0, 255, 0},     {128, 180, 253}, {128, 181, 255}, {128, 100, 78},
      {64, 255, 126},  {255, 64, 126},  {255, 90, 250},  {1, 255, 0},
      {255, 255, 255}, {0, 0, 0},       {200, 100, 190},  // q = 20000 >> 7 = 156, 156^2 >> 7 = 190
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(table[e.row * 256 + e.column], e.expected) << "row " << e.row << " col " << e.column;
  }
}

TEST(ShadeTable, EveryEntryMatchesTheRealArithmeticForm) {
  // The same table arises from multiplying by 1/128 in real arithmetic and truncating; a
  // swapped row and column or a missing clamp shows up somewhere in the 65,536 entries.
  const auto table = Built(BuildShadeTable);
  for (int row = 0; row < 256; ++row) {
    for (int column = 0; column < 256; ++column) {
      // 1/128 is exact in binary, so only the casts round. Truncating q before squaring matters:
      // row 255, column 64 gives 127.5, cut to 127, then 126; squaring 127.5 would give 127.
      const double q = static_cast<int>(column * row * (1.0 / 128.0));
      const int expected = std::min(255, static_cast<int>(q * q * (1.0 / 128.0)));
      ASSERT_EQ(table[row * 256 + column], expected) << "row " << row << " col " << column;
    }
  }
}

TEST(ContrastTable, Entries) {
  const auto table = Built(BuildContrastTable);
  const Entry entries[] = {
      {0, 15, 225},    {0, 16, 255},    {1, 22, 242}, {1, 23, 255}, {127, 128, 128},
      {254, 255, 255}, {255, 255, 254}, {255, 0, 0},  {2, 10, 33},  // 100 / 3 rounds down
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(table[e.row * 256 + e.column], e.expected) << "row " << e.row << " col " << e.column;
  }
}

TEST(ContrastTable, EveryEntryIsTheClampedIntegerQuotient) {
  const auto table = Built(BuildContrastTable);
  for (int row = 0; row < 256; ++row) {
    for (int column = 0; column < 256; ++column) {
      ASSERT_EQ(table[row * 256 + column], std::min(255, column * column / (row + 1)))
          << "row " << row << " col " << column;
    }
  }
}

TEST(ContrastTable, FirstAndLastRows) {
  const auto table = Built(BuildContrastTable);
  for (int column = 0; column < 256; ++column) {
    EXPECT_EQ(table[column], std::min(255, column * column)) << "col " << column;
    // No clamp is needed here: the largest quotient is 65025 / 256 = 254.
    EXPECT_EQ(table[255 * 256 + column], column * column / 256) << "col " << column;
  }
}

}  // namespace
}  // namespace ket
