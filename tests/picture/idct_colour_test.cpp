// The integer inverse DCT and the colour conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "fixtures.h"
#include "picture/decoder_parts.h"
#include "picture/picture.h"

namespace ket {
namespace {

using Block = std::array<int32_t, 64>;

// Both passes in the decoder's order: columns in place, then rows out of place.
Block Idct(Block coefficients) {
  Block samples{};
  for (int32_t column = 0; column < 8; ++column) IdctColumn(coefficients.data() + column);
  for (int32_t row = 0; row < 8; ++row)
    IdctRow(coefficients.data() + 8 * row, samples.data() + 8 * row);
  return samples;
}

// The inverse DCT in double precision, rounded to the nearest integer.
Block ReferenceIdct(const Block& coefficients) {
  Block samples{};
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      double sum = 0;
      for (int32_t v = 0; v < 8; ++v) {
        for (int32_t u = 0; u < 8; ++u) {
          const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
          sum += cu * cv / 4 * coefficients[static_cast<size_t>(8 * v + u)] *
                 std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                 std::cos((2 * y + 1) * v * std::numbers::pi / 16);
        }
      }
      samples[static_cast<size_t>(8 * y + x)] = static_cast<int32_t>(std::lround(sum));
    }
  }
  return samples;
}

TEST(InverseDct, SingleCoefficientBlocks) {
  const std::array<int32_t, 8> ramp = {17, 15, 10, 3, -3, -10, -15, -17};
  struct Case {
    std::string name;
    int32_t position;
    int32_t value;
    std::function<int32_t(int32_t row, int32_t column)> expected;
  };
  const std::vector<Case> cases = {
      {"DC 8 is 1 everywhere", 0, 8, [](int32_t, int32_t) { return 1; }},
      {"DC -1024 is -128 everywhere", 0, -1024, [](int32_t, int32_t) { return -128; }},
      {"(0,1) = 100 falls left to right", 1, 100, [&](int32_t, int32_t c) { return ramp[c]; }},
      {"(1,0) = 100 falls top to bottom", 8, 100, [&](int32_t r, int32_t) { return ramp[r]; }},
      // 2^20 * 4096 leaves 32 bits in the first pass; the wider arithmetic keeps it.
      {"DC 2^20 keeps its scale", 0, 1 << 20, [](int32_t, int32_t) { return 131072; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block coefficients{};
    coefficients[static_cast<size_t>(c.position)] = c.value;
    const Block samples = Idct(coefficients);
    for (int32_t row = 0; row < 8; ++row) {
      for (int32_t column = 0; column < 8; ++column) {
        EXPECT_EQ(samples[static_cast<size_t>(8 * row + column)], c.expected(row, column))
            << "row " << row << " column " << column;
      }
    }
  }
}

TEST(InverseDct, StaysWithinOneOfTheExactTransform) {
  testing::Random random(7);
  for (int32_t trial = 0; trial < 2000; ++trial) {
    Block coefficients{};
    // Sparse blocks as pictures give them, and dense ones as noise gives them.
    const int32_t count = trial % 2 == 0 ? random.Between(1, 6) : 64;
    const int32_t range = trial % 3 == 0 ? 2000 : 300;
    for (int32_t k = 0; k < count; ++k) {
      coefficients[static_cast<size_t>(random.Between(0, 63))] = random.Between(-range, range);
    }
    const Block samples = Idct(coefficients);
    const Block reference = ReferenceIdct(coefficients);
    for (size_t k = 0; k < 64; ++k) {
      ASSERT_LE(std::abs(samples[k] - reference[k]), 1) << "trial " << trial << " sample " << k;
    }
  }
}

TEST(InverseDct, RowPassMayWorkInPlace) {
  testing::Random random(11);
  std::array<int32_t, 8> row;
  for (int32_t& value : row) value = random.Between(-40000, 40000);
  std::array<int32_t, 8> apart{};
  IdctRow(row.data(), apart.data());
  IdctRow(row.data(), row.data());
  EXPECT_EQ(row, apart);
}

TEST(InverseDct, ExtremeCoefficientsStayDefined) {
  // Far beyond any picture: only has to stay free of undefined behaviour (the sanitizer
  // build checks that) and give pixels whose top byte is clear.
  for (const int32_t extreme :
       {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    Block coefficients;
    for (size_t k = 0; k < 64; ++k) coefficients[k] = k % 3 == 0 ? extreme : -extreme / 2;
    const Block samples = Idct(coefficients);
    BuildColourTables();
    auto& buffer = Decoder.MacroblockBuffer;
    for (size_t k = 0; k < 384; ++k) buffer[k] = samples[k % 64];
    ConvertMacroblock();
    for (size_t k = 0; k < 256; ++k) EXPECT_EQ(static_cast<uint32_t>(buffer[k]) >> 24, 0u);
  }
}

TEST(ColourConversion, TablesRoundTowardMinusInfinity) {
  BuildColourTables();
  struct Case {
    std::string name;
    const std::array<int32_t, 1024>& table;
    int32_t value;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"CbToG[1]", Decoder.CbToG, 1, -1},      {"CbToG[-1]", Decoder.CbToG, -1, 0},
      {"CrToR[100]", Decoder.CrToR, 100, 140}, {"CbToB[-100]", Decoder.CbToB, -100, -178},
      {"CrToG[100]", Decoder.CrToG, 100, -72}, {"CrToR[-512]", Decoder.CrToR, -512, -718},
      {"CbToB[511]", Decoder.CbToB, 511, 905},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.table[static_cast<size_t>(c.value + 512)], c.expected) << c.name;
  }
}

TEST(ColourConversion, PackPixelClampsEachChannel) {
  EXPECT_EQ(PackPixel(300, -5, 128), 0x00FF0080u);
  EXPECT_EQ(PackPixel(0, 255, 256), 0x0000FFFFu);
  EXPECT_EQ(PackPixel(std::numeric_limits<int32_t>::min(), 1, std::numeric_limits<int32_t>::max()),
            0x000001FFu);
}

// Fills the macroblock with one luminance sample and one chroma pair, converts it.
uint32_t ConvertUniform(int32_t luminance, int32_t cb, int32_t cr,
                        ConvertKernelFn convert = ChosenConvertKernel()) {
  BuildColourTables();
  auto& buffer = Decoder.MacroblockBuffer;
  for (size_t k = 0; k < 256; ++k) buffer[k] = luminance;
  for (size_t k = 256; k < 320; ++k) buffer[k] = cb;
  for (size_t k = 320; k < 384; ++k) buffer[k] = cr;
  convert(reinterpret_cast<uint32_t*>(buffer.data()), 16);
  for (size_t k = 1; k < 256; ++k) EXPECT_EQ(buffer[k], buffer[0]);
  return static_cast<uint32_t>(buffer[0]);
}

TEST(ColourConversion, UniformMacroblocks) {
  struct Case {
    int32_t luminance, cb, cr;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0x808080},
      {-128, 0, 0, 0x000000},
      {127, 0, 0, 0xFFFFFF},
      {-200, 0, 0, 0x000000},
      {130, 0, 0, 0xFFFFFF},
      {-31, 0, 0, 0x616161},
      {0, 0, 100, 0xFF3880},  // R = 268 clamped, G = 128 - 72, B = 128
      // Chroma beyond the tables clamps onto their ends.
      {0, 0, 5000, 0xFF0080},
      {0, 0, 511, 0xFF0080},
      {0, -5000, 0, 0x80FF00},
      {0, -512, 0, 0x80FF00},
      // Samples a broken stream may leave: no overflow, still clamped.
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertUniform(c.luminance, c.cb, c.cr), c.expected)
        << c.luminance << " " << c.cb << " " << c.cr;
  }
}

TEST(ColourConversion, LimitedRangeStretchesStudioLevels) {
  // Studio-range 8-bit codes of black, white, grey and the six full-strength bars; the
  // codes themselves are rounded, so the primaries come out within 2 of 0 and 255.
  struct Case {
    int32_t y, cb, cr;
    uint32_t expected;
    int32_t tolerance;
  };
  const std::vector<Case> cases = {
      {16, 128, 128, 0x000000, 0},
      {235, 128, 128, 0xFFFFFF, 0},
      {126, 128, 128, 0x808080, 0},
      {0, 128, 128, 0x000000, 0},
      {255, 128, 128, 0xFFFFFF, 0},
      {81, 90, 240, 0xFF0000, 2},
      {145, 54, 34, 0x00FF00, 2},
      {41, 240, 110, 0x0000FF, 2},
      {210, 16, 146, 0xFFFF00, 2},
      {170, 166, 16, 0x00FFFF, 2},
      {106, 202, 222, 0xFF00FF, 2},
      // Samples a broken stream may leave: no overflow, still clamped.
      {128, std::numeric_limits<int32_t>::min(), 128, 0x82FF00, 0},
      {std::numeric_limits<int32_t>::max(), 128, 128, 0xFFFFFF, 0},
      {std::numeric_limits<int32_t>::min(), 128, 128, 0x000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.y << " " << c.cb << " " << c.cr);
    const auto centred = [](int32_t v) {
      return v == std::numeric_limits<int32_t>::max() || v == std::numeric_limits<int32_t>::min()
                 ? v
                 : v - 128;
    };
    const uint32_t pixel =
        ConvertUniform(centred(c.y), centred(c.cb), centred(c.cr), ConvertMacroblockLimitedPlain);
    for (const int32_t shift : {16, 8, 0}) {
      const auto got = static_cast<int32_t>(pixel >> shift & 255u);
      const auto want = static_cast<int32_t>(c.expected >> shift & 255u);
      EXPECT_LE(std::abs(got - want), c.tolerance) << "channel at bit " << shift;
    }
  }
}

TEST(ColourConversion, EachChromaSampleServesItsTwoByTwoSquare) {
  BuildColourTables();
  auto& buffer = Decoder.MacroblockBuffer;
  for (int32_t k = 0; k < 256; ++k) buffer[static_cast<size_t>(k)] = 0;
  // Distinct chroma values: red carries the row, blue the column.
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      buffer[static_cast<size_t>(256 + 8 * i + j)] = 8 * j;  // Cb
      buffer[static_cast<size_t>(320 + 8 * i + j)] = 8 * i;  // Cr
    }
  }
  ConvertMacroblock();
  for (int32_t row = 0; row < 16; ++row) {
    for (int32_t column = 0; column < 16; ++column) {
      const auto pixel = static_cast<uint32_t>(buffer[static_cast<size_t>(16 * row + column)]);
      const int32_t cr = 8 * (row >> 1), cb = 8 * (column >> 1);
      EXPECT_EQ(static_cast<int32_t>(pixel >> 16), std::min(255, 128 + ((11485 * cr) >> 13)));
      EXPECT_EQ(static_cast<int32_t>(pixel & 255), std::min(255, 128 + ((3629 * cb) >> 11)));
    }
  }
}

}  // namespace
}  // namespace ket

namespace ket {
namespace {

TEST(ColourConversion, EveryKernelMatchesThePlainOneBitForBit) {
  BuildColourTables();
  auto& buffer = Decoder.MacroblockBuffer;
  struct Range {
    const char* name;
    std::span<const ConvertKernel> kernels;
    ConvertKernelFn plain;
    ConvertKernelFn chosen;  // the one the decoder runs
  };
  const std::vector<Range> ranges = {
      {"full", AvailableConvertKernels(), ConvertMacroblockPlain, ChosenConvertKernel()},
      {"limited", AvailableLimitedConvertKernels(), ConvertMacroblockLimitedPlain,
       ChosenLimitedConvertKernel()},
  };
  for (const auto& [rangeName, kernels, plainKernel, chosen] : ranges) {
    ASSERT_EQ(kernels.front().Run, plainKernel) << rangeName;
    // The decoder runs the widest kernel of its list.
    EXPECT_EQ(kernels.back().Run, chosen) << rangeName;
    for (const ConvertKernel& kernel : kernels) {
      SCOPED_TRACE(std::string(rangeName) + " " + kernel.Name);
      testing::Random random(99);
      for (int32_t trial = 0; trial < 3000; ++trial) {
        // Samples of real pictures, samples just beyond the clamps, and anything at all.
        const int32_t range = trial % 3 == 0 ? 200 : trial % 3 == 1 ? 5000 : 0;
        std::array<int32_t, 384> samples;
        for (int32_t& sample : samples) {
          sample = range != 0 ? random.Between(-range, range)
                              : static_cast<int32_t>(static_cast<uint32_t>(random.Next()));
        }
        buffer = samples;
        plainKernel(reinterpret_cast<uint32_t*>(buffer.data()), 16);
        const std::array<int32_t, 384> plain = buffer;
        buffer = samples;
        kernel.Run(reinterpret_cast<uint32_t*>(buffer.data()), 16);
        ASSERT_EQ(buffer, plain) << "trial " << trial;
        // Into a picture of another pitch, at an odd offset: the same 16 rows of 16 pixels,
        // and nothing around them touched.
        constexpr size_t kPitch = 37, kOffset = 2 * kPitch + 3;
        std::vector<uint32_t> picture(kPitch * 20, 0xDEADBEEFu);
        buffer = samples;
        kernel.Run(picture.data() + kOffset, kPitch);
        for (size_t k = 0; k < picture.size(); ++k) {
          const size_t row = (k - kOffset) / kPitch, column = (k - kOffset) % kPitch;
          const bool inside = k >= kOffset && row < 16 && column < 16;
          ASSERT_EQ(picture[k],
                    inside ? static_cast<uint32_t>(plain[16 * row + column]) : 0xDEADBEEFu)
              << "trial " << trial << " entry " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ket

namespace ket {
namespace {

// The bit for each column holding a coefficient outside the DC, as the decoder gives it.
uint32_t AcColumns(const std::array<int32_t, 64>& block) {
  uint32_t columns = 0;
  for (size_t k = 1; k < 64; ++k) columns |= block[k] != 0 ? 1u << (k & 7u) : 0u;
  return columns;
}

// A column whose absolute values add up to `sum`, all of it on odd rows (up to
// `oddSum`) or spread, concentrated on one row, or split over two: with random signs,
// the sign patterns and weights that make the transform's intermediates largest turn up.
void FillColumn(std::array<int32_t, 64>& block, int32_t column, int32_t sum, int32_t oddSum,
                testing::Random& random) {
  std::array<int32_t, 8> magnitude{};
  const int32_t odd = std::min(oddSum, sum);
  switch (random.Between(0, 3)) {
    case 0:  // everything on one row, odd if it fits
      magnitude[static_cast<size_t>(2 * random.Between(0, 3) + (sum <= oddSum ? 1 : 0))] = sum;
      break;
    case 1:  // the odd share on one odd row, the rest on one even row
      magnitude[static_cast<size_t>(2 * random.Between(0, 3) + 1)] = odd;
      magnitude[static_cast<size_t>(2 * random.Between(0, 3))] += sum - odd;
      break;
    default:  // spread: the odd share over the odd rows, the rest over the even ones
      for (int32_t left = odd; left > 0;) {
        const int32_t part = std::min(left, random.Between(1, odd));
        magnitude[static_cast<size_t>(2 * random.Between(0, 3) + 1)] += part;
        left -= part;
      }
      for (int32_t left = sum - odd; left > 0;) {
        const int32_t part = std::min(left, random.Between(1, sum - odd));
        magnitude[static_cast<size_t>(2 * random.Between(0, 3))] += part;
        left -= part;
      }
      break;
  }
  for (size_t row = 0; row < 8; ++row) {
    const int32_t sign = random.Between(0, 1) == 0 ? 1 : -1;
    block[8 * row + static_cast<size_t>(column)] = sign * magnitude[row];
  }
}

TEST(InverseDct, EveryTransformKernelMatchesThePlainOneBitForBit) {
  const std::span<const TransformKernel> kernels = AvailableTransformKernels();
  ASSERT_EQ(kernels.front().Run, &TransformBlockPlain);
  struct Case {
    std::string name;
    int32_t evenColumnSum, columnSum, oddSum;  // for columns 0 and 4, the others, odd rows
  };
  const std::vector<Case> cases = {
      {"picture-like", 1100, 300, 200},
      {"at every bound", 378000, 1500, 1476},
      {"odd rows at their bound", 1476, 1476, 1476},
      {"one past the column bound", 1100, 1501, 1476},
      {"one past the odd bound", 1100, 1500, 1477},
      {"one past the bound of columns 0 and 4", 378001, 300, 200},
      {"far beyond", 1 << 24, 1 << 22, 1 << 22},
  };
  // The bounds the 32-bit lanes are proven for: per column, the sum of |coefficients| up to
  // 378,000 in columns 0 and 4 and 1,500 in the others, and that of the odd rows to 1,476.
  const auto withinBounds = [](const Block& block) {
    for (size_t column = 0; column < 8; ++column) {
      int64_t sum = 0, odd = 0;
      for (size_t row = 0; row < 8; ++row) {
        const int64_t magnitude = std::abs(int64_t{block[8 * row + column]});
        sum += magnitude;
        odd += row % 2 == 1 ? magnitude : 0;
      }
      if (sum > (column % 4 == 0 ? 378000 : 1500) || odd > 1476) return false;
    }
    return true;
  };
  for (const TransformKernel& kernel : kernels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kernel.Name) + ": " + c.name);
      testing::Random random(1234);
      for (int32_t trial = 0; trial < 4000; ++trial) {
        Block block{};
        for (int32_t column = 0; column < 8; ++column) {
          const bool even = column == 0 || column == 4;
          // Most trials fill every column to its bound; some leave columns empty, as
          // picture blocks do.
          if (trial % 4 == 3 && column != 0 && random.Between(0, 1) == 0) continue;
          FillColumn(block, column, even ? c.evenColumnSum : c.columnSum, c.oddSum, random);
        }
        const uint32_t columns = AcColumns(block);
        if (columns == 0) continue;
        Block plainIn = block, kernelIn = block;
        std::array<int32_t, 16 * 8> plain{}, out{};
        TransformBlockPlain(plainIn.data(), columns, plain.data(), 16);
        const bool narrow = kernel.Run(kernelIn.data(), columns, out.data(), 16);
        ASSERT_EQ(out, plain) << "trial " << trial;
        // A SIMD kernel takes its 32-bit lanes for every block within the bounds (so the
        // trials above test them right at the edge) and for no other.
        if (kernel.Run != &TransformBlockPlain) {
          ASSERT_EQ(narrow, withinBounds(block)) << "trial " << trial;
        }
      }
    }
    // Random and extreme blocks, dense and sparse, with the destination pitch of chroma.
    SCOPED_TRACE(kernel.Name);
    testing::Random random(77);
    for (int32_t trial = 0; trial < 20000; ++trial) {
      Block block{};
      const int32_t count = random.Between(1, 64);
      for (int32_t k = 0; k < count; ++k) {
        int32_t value;
        switch (trial % 4) {
          case 0:
            value = random.Between(-2048, 2047);
            break;
          case 1:
            value = random.Between(-300, 300);
            break;
          case 2:
            value = random.Between(-260000, 260000);
            break;
          default:
            value = static_cast<int32_t>(static_cast<uint32_t>(random.Next()));
            break;
        }
        block[static_cast<size_t>(random.Between(0, 63))] = value;
      }
      if (trial % 97 == 0)
        block.fill(trial % 2 == 0 ? std::numeric_limits<int32_t>::min()
                                  : std::numeric_limits<int32_t>::max());
      const uint32_t columns = AcColumns(block);
      if (columns == 0) continue;
      Block plainIn = block, kernelIn = block;
      std::array<int32_t, 8 * 8> plain{}, out{};
      TransformBlockPlain(plainIn.data(), columns, plain.data(), 8);
      kernel.Run(kernelIn.data(), columns, out.data(), 8);
      ASSERT_EQ(out, plain) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace ket
