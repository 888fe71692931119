#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/depth_layout.h"
#include "display/convert.h"

namespace ket {
namespace {

// Every SIMD kernel against the plain one on random pixels (fourth byte included), at
// widths around every block size and at every alignment of the destination row.
TEST(RowConverterTest, EveryKernelMatchesTheReferenceBitForBit) {
  std::mt19937 random(20261215);
  std::vector<uint32_t> source(1100);
  for (uint32_t& p : source) p = static_cast<uint32_t>(random());
  for (const DepthLayout& layout : kDepthLayouts) {
    if (layout.IsScreenWord()) continue;  // copied, checked below
    const int32_t depth = layout.Depth;
    const RowConverter reference = ReferenceRowConverter(depth);
    ASSERT_NE(reference, nullptr);
    const std::span<const RowKernel> kernels = AvailableRowConverters(depth);
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front().Run, reference);
    EXPECT_EQ(kernels.back().Run, FastRowConverter(depth));
#if defined(__wasm_simd128__)
    // The browser build converts with its WebAssembly SIMD kernel, checked below.
    EXPECT_STREQ(kernels.back().Name, "simd128");
#endif
    const auto bytesPerPixel = static_cast<int32_t>(layout.BytesPerPixel);
    for (const RowKernel& kernel : kernels) {
      for (int32_t width : {0,  1,  3,  7,  8,  9,  15,  16,  17,  31,  32,
                            33, 47, 63, 64, 65, 95, 127, 129, 320, 640, 1023}) {
        for (int32_t offset : {0, 1, 3}) {
          SCOPED_TRACE(::testing::Message() << kernel.Name << " depth " << depth << " width "
                                            << width << " offset " << offset);
          const size_t bytes = static_cast<size_t>(width * bytesPerPixel + offset + 16);
          std::vector<uint8_t> expected(bytes, 0xEE), actual(bytes, 0xEE);
          const uint32_t* pixels = source.data() + (width % 5);
          reference(pixels, width, expected.data() + offset);
          kernel.Run(pixels, width, actual.data() + offset);
          EXPECT_EQ(actual, expected);
        }
      }
    }
  }
  EXPECT_TRUE(AvailableRowConverters(32).empty());
  EXPECT_EQ(FastRowConverter(32), nullptr);
  EXPECT_EQ(ReferenceRowConverter(8), nullptr);
}

}  // namespace
}  // namespace ket
