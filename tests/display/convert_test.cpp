#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/convert.h"

namespace ket {
namespace {

// The fast kernels against the plain ones on random pixels (fourth byte included), at
// widths around every block size and at every alignment of the destination row.
TEST(RowConverterTest, FastKernelsMatchTheReferenceBitForBit) {
  std::mt19937 random(20261215);
  std::vector<uint32_t> source(1100);
  for (uint32_t& p : source) p = static_cast<uint32_t>(random());
  for (int32_t depth : {15, 16, 24}) {
    const RowConverter reference = ReferenceRowConverter(depth);
    const RowConverter fast = FastRowConverter(depth);
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(fast, nullptr);
    const int32_t bytesPerPixel = depth == 24 ? 3 : 2;
    for (int32_t width : {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 320, 640, 1023}) {
      for (int32_t offset : {0, 1, 3}) {
        SCOPED_TRACE(::testing::Message()
                     << "depth " << depth << " width " << width << " offset " << offset);
        const size_t bytes = static_cast<size_t>(width * bytesPerPixel + offset + 16);
        std::vector<uint8_t> expected(bytes, 0xEE), actual(bytes, 0xEE);
        const uint32_t* pixels = source.data() + (width % 5);
        reference(pixels, width, expected.data() + offset);
        fast(pixels, width, actual.data() + offset);
        EXPECT_EQ(actual, expected);
      }
    }
  }
  EXPECT_EQ(FastRowConverter(32), nullptr);
  EXPECT_EQ(ReferenceRowConverter(8), nullptr);
}

}  // namespace
}  // namespace ket
