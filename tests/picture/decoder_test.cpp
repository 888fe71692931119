// The header and slice parser and the coefficient decoder, on streams built in code.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "picture/decoder_parts.h"
#include "picture/encoder.h"
#include "picture/picture.h"
#include "picture/tables.h"

namespace ket {
namespace {

using testing::BlockContents;
using testing::Picture;

// Appends a code written as '0'/'1' characters; spaces only separate fields.
void Bits(BitWriter& writer, const std::string& text) {
  // Each character goes out as a single bit in reading order, so "101 010 10" appends the eight
  // bits 10101010. Characters other than 0 and 1 add nothing.
  for (const char c : text) {
    if (c == '0' || c == '1') writer.Put(c == '1' ? 1u : 0u, 1);
  }
}

// The callback gets a fresh writer, so what it writes starts at bit 0. The lambdas passed in may
// capture test data by reference, because they run before this returns.
std::vector<uint8_t> Build(const std::function<void(BitWriter&)>& write) {
  BitWriter writer;
  write(writer);
  return writer.Bytes();
}

// One macroblock of a 16x16 picture: a DC, one AC and a chroma tint, so that a wrong
// matrix, scale or predictor shows in the pixels.
const BlockContents kPlainBlock = {12, {{0, 3}, {2, -1}}};

// One slice on row 1 with quantiser scale 4. That fills a 16x16 picture, so tests can vary the
// headers and still expect the same pixels.
void PutOneMacroblockSlice(BitWriter& writer) {
  PutSliceHeader(writer, 1, 4);
  testing::PutUniformMacroblock(writer, kPlainBlock);
}

std::vector<uint8_t> PlainStream() {
  return Build([](BitWriter& w) {
    testing::PutPictureHeaders(w, 16, 16);
    PutOneMacroblockSlice(w);
    PutSequenceEnd(w);
  });
}

// This calls DecodePicture without a length, while the bounded calls also pass the stream's size.
// The stream must therefore be complete, and the dimensions must be ones that yield a block, since
// width * height pixels are copied out of it.
Picture DecodeTrusted(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
  testing::DirtyTheHeap(width, height);
  // The returned block belongs to the caller and is released with std::free. Holding it in a
  // unique_ptr frees it even if building the Picture copy throws.
  std::unique_ptr<uint32_t, void (*)(void*)> block(DecodePicture(width, height, stream.data()),
                                                   std::free);
  return Picture(block.get(),
                 block.get() + static_cast<size_t>(width) * static_cast<size_t>(height));
}

// Black means the whole 32-bit value is 0, top byte included. The range is half-open and its end
// is clamped to the picture, so the defaults cover everything; an empty range counts as black.
bool AllBlack(const Picture& picture, size_t from = 0, size_t to = SIZE_MAX) {
  for (size_t k = from; k < std::min(to, picture.size()); ++k) {
    if (picture[k] != 0) return false;
  }
  return true;
}

// Each case is checked twice: ParseHeaders alone must give the verdict, and then a full decode
// must give either the reference picture or a black one. The slice after the headers is identical
// throughout, so a difference can come only from the headers.
TEST(Headers, AcceptOnlyAnIntraPictureAfterGroupHeadersAndUserData) {
  const std::vector<uint8_t> userData = {'k', 'e', 't', 0x00, 0x01};
  struct Case {
    std::string name;
    std::function<void(BitWriter&)> headers;  // everything before the slice
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"sequence, group, picture", [](BitWriter& w) { testing::PutPictureHeaders(w, 16, 16); },
       true},
      {"no group header",
       [](BitWriter& w) {
         PutSequenceHeader(w, 16, 16);
         PutPictureHeader(w, 1);
       },
       true},
      {"group headers and user data on both sides of the picture header",
       [&](BitWriter& w) {
         PutSequenceHeader(w, 16, 16);
         PutUserData(w, userData);
         PutGroupOfPicturesHeader(w);
         PutUserData(w, userData);
         PutGroupOfPicturesHeader(w);
         PutPictureHeader(w, 1);
         PutUserData(w, userData);
         PutUserData(w, userData);
       },
       true},
      {"extra information in the picture header",
       [](BitWriter& w) {
         PutSequenceHeader(w, 16, 16);
         w.PutStartCode(kPictureStartCode);
         // The fields are a 10-bit temporal reference, picture type 001 (intra), a 16-bit delay of
         // all ones, two extra bytes each announced by a 1 bit, and a closing 0 bit. A parser that
         // skipped just one extra byte would not end up on the slice.
         Bits(w, "0000000000 001 1111111111111111 1 10101011 1 11001101 0");
       },
       true},
      {"both matrices loaded",
       [](BitWriter& w) {
         // The intra matrix sent here equals the default one, so the pixels must still match the
         // reference. The second matrix has no bearing on an intra picture, but its 64 bytes have
         // to be read past.
         std::array<uint8_t, 64> matrix;
         matrix.fill(16);
         PutSequenceHeader(w, 16, 16, &DefaultIntraQuantMatrix, &matrix);
         PutPictureHeader(w, 1);
       },
       true},
      {"a byte before the sequence header",
       [](BitWriter& w) {
         // Even a zero byte is refused here: the sequence header has to start at bit 0, and the
         // parser does not search for it.
         w.Put(0, 8);
         testing::PutPictureHeaders(w, 16, 16);
       },
       false},
      {"extension before the picture",
       [](BitWriter& w) {
         PutSequenceHeader(w, 16, 16);
         w.PutStartCode(kExtensionStartCode);
         w.Put(0x1234, 16);
         PutPictureHeader(w, 1);
       },
       false},
      {"second sequence header",
       [](BitWriter& w) {
         PutSequenceHeader(w, 16, 16);
         PutSequenceHeader(w, 16, 16);
         PutPictureHeader(w, 1);
       },
       false},
      {"P-picture",
       [](BitWriter& w) {
         // The second argument is the picture coding type: 1 is intra, 2 is P and 3 is B.
         PutSequenceHeader(w, 16, 16);
         PutPictureHeader(w, 2);
       },
       false},
      {"B-picture",
       [](BitWriter& w) {
         PutSequenceHeader(w, 16, 16);
         PutPictureHeader(w, 3);
       },
       false},
  };
  // The reference comes from the plain headers. If it were black, a refused stream would look the
  // same as an accepted one, hence the assertion that follows.
  const Picture expected = testing::Decode(PlainStream(), 16, 16);
  ASSERT_FALSE(AllBlack(expected));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = Build([&](BitWriter& w) {
      c.headers(w);
      PutOneMacroblockSlice(w);
      PutSequenceEnd(w);
    });
    // The reader takes the data, a starting bit position of 0 and a length in bytes.
    BitReader reader{stream.data(), 0, static_cast<uint32_t>(stream.size())};
    EXPECT_EQ(ParseHeaders(reader), c.accepted ? 1 : 0);
    if (c.accepted) {
      // The parse stops on the slice's start code.
      EXPECT_EQ(reader.PeekBits(32), kFirstSliceStartCode);
    }
    const Picture decoded = testing::Decode(stream, 16, 16);
    // The count belongs to the latest decode on this thread, so it has to be read before another
    // decode replaces it.
    EXPECT_EQ(DecodedMacroblocks(), c.accepted ? 1 : 0);
    if (c.accepted) {
      EXPECT_EQ(decoded, expected);
    } else {
      EXPECT_TRUE(AllBlack(decoded));
    }
  }
}

TEST(Headers, LoadedIntraMatrixIsUsedInScanOrderForOnePictureOnly) {
  // Doubling every weight and halving every level must give the same coefficients; a
  // matrix taken in the wrong order would not.
  std::array<uint8_t, 64> doubled;
  // Doubling fits a byte because the largest default intra weight is 83, giving 166. The doubled
  // first entry changes nothing, since the DC coefficient is scaled by 8 and not by the matrix.
  for (size_t k = 0; k < 64; ++k) doubled[k] = static_cast<uint8_t>(2 * DefaultIntraQuantMatrix[k]);
  // The pairs are run and level, so these sit at scan positions 1, 3, 8 and 29. At position 1 with
  // scale 3, level 2 and weight 32 give 2 * 2 * 3 * 32 / 16 = 24, and level 4 with weight 16 also
  // gives 24; both then become 23, as even values move one towards zero.
  const BlockContents halfLevels = {5, {{0, 2}, {1, -3}, {4, 1}, {20, 2}}};
  const BlockContents fullLevels = {5, {{0, 4}, {1, -6}, {4, 2}, {20, 4}}};
  const auto stream = [](const std::array<uint8_t, 64>* matrix, const BlockContents& block) {
    return Build([&](BitWriter& w) {
      PutSequenceHeader(w, 16, 16, matrix);
      PutPictureHeader(w, 1);
      PutSliceHeader(w, 1, 3);
      testing::PutUniformMacroblock(w, block);
      PutSequenceEnd(w);
    });
  };
  const Picture loaded = testing::Decode(stream(&doubled, halfLevels), 16, 16);
  ASSERT_EQ(DecodedMacroblocks(), 1);
  // This looks at the matrix the decoder kept from the last picture, so it must come before the
  // next decode puts the default back.
  for (size_t k = 0; k < 64; ++k) EXPECT_EQ(Decoder.IntraQuantMatrix[k], doubled[k]);
  const Picture plain = testing::Decode(stream(nullptr, fullLevels), 16, 16);
  EXPECT_EQ(loaded, plain);
  // The next picture is back on the default matrix.
  for (size_t k = 0; k < 64; ++k)
    EXPECT_EQ(Decoder.IntraQuantMatrix[k], DefaultIntraQuantMatrix[k]);
  // Half the levels on the default matrix must look different. Otherwise the equality above would
  // hold even if the loaded matrix were ignored.
  EXPECT_NE(testing::Decode(stream(nullptr, halfLevels), 16, 16), plain);
}

// What one DecodeBlock call leaves behind: its return value (1 for a complete block, 0 for an
// error), the dequantised coefficients, the updated predictors and the number of bits consumed.
struct BlockResult {
  int32_t result;
  std::array<int32_t, 64> coefficients;
  std::array<int32_t, 3> predictors;
  int32_t bitsRead;
};

// The predictors arrive by value and DecodeBlock updates that copy in place, so the caller still
// holds the values from before the call and can compare them.
BlockResult RunDecodeBlock(const std::vector<uint8_t>& stream, int32_t blockIndex,
                           std::array<int32_t, 3> predictors, const std::array<int32_t, 64>& matrix,
                           int32_t quantizerScale) {
  BitReader reader{stream.data(), 0, static_cast<uint32_t>(stream.size())};
  BlockResult out{};
  out.coefficients.fill(12345);  // must all be overwritten
  out.result = DecodeBlock(reader, out.coefficients.data(), blockIndex, predictors.data(),
                           matrix.data(), quantizerScale);
  out.predictors = predictors;
  // Reading began at bit 0, so the final position is also the number of bits used.
  out.bitsRead = reader.BitPosition;
  return out;
}

// The table holds bytes, while DecodeBlock takes 32-bit weights, so the values are widened here.
std::array<int32_t, 64> DefaultMatrix() {
  std::array<int32_t, 64> matrix;
  for (size_t k = 0; k < 64; ++k) matrix[k] = DefaultIntraQuantMatrix[k];
  return matrix;
}

// A differential of n bits with its top bit set is taken as it stands; with the top bit clear, 2^n
// - 1 is subtracted. So 110 is 6, 010 is 2 - 7 = -5, and a predictor of 10 becomes 16 or 5. Size 0
// has no differential bits and leaves the predictor alone.
TEST(DecodeBlock, DcDifferentials) {
  struct Case {
    std::string name;
    int32_t blockIndex;
    std::string bits;  // size code, differential, then end_of_block
    int32_t predictorBefore;
    int32_t predictorAfter;
  };
  const std::vector<Case> cases = {
      {"luminance size 3, 010 is -5", 0, "101 010 10", 10, 5},
      {"luminance size 3, 110 is 6", 3, "101 110 10", 10, 16},
      {"luminance size 0 keeps the predictor", 1, "100 10", 7, 7},
      {"luminance size 1, 0 is -1", 2, "00 0 10", 0, -1},
      {"luminance size 8", 0, "1111110 11111111 10", 0, 255},
      {"luminance size 11", 0, "111111111 11111111111 10", 1, 2048},
      {"luminance size 10", 0, "111111110 0000000000 10", 0, -1023},
      {"chrominance size 0", 4, "00 10", -3, -3},
      {"chrominance size 2, 01 is -2", 5, "10 01 10", 0, -2},
      {"chrominance size 11", 4, "1111111111 00000000000 10", 0, -2047},
      {"chrominance size 9", 5, "111111110 100000000 10", 0, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = Build([&](BitWriter& w) { Bits(w, c.bits); });
    // Blocks 0 to 3 are luminance and share predictor 0; block 4 uses predictor 1 and block 5 uses
    // predictor 2.
    const int32_t component = c.blockIndex < 4 ? 0 : c.blockIndex - 3;
    // Three distinct values, so that an update to the wrong component shows up when the whole
    // array is compared.
    std::array<int32_t, 3> predictors = {100, 200, 300};
    predictors[static_cast<size_t>(component)] = c.predictorBefore;
    const BlockResult r = RunDecodeBlock(stream, c.blockIndex, predictors, DefaultMatrix(), 4);
    EXPECT_EQ(r.result, 1);
    std::array<int32_t, 3> expectedPredictors = predictors;
    expectedPredictors[static_cast<size_t>(component)] = c.predictorAfter;
    EXPECT_EQ(r.predictors, expectedPredictors);
    // The result is not clamped at this stage: a predictor of 2048 gives 16384, and -3 gives -24.
    EXPECT_EQ(r.coefficients[0], 8 * c.predictorAfter);  // no matrix on the DC
    for (size_t k = 1; k < 64; ++k) EXPECT_EQ(r.coefficients[k], 0);
    // Every character except the spaces is one bit, end_of_block included, so "101 010 10" must
    // consume exactly 8. A code read too long or too short would shift everything after it.
    int32_t bitCount = 0;
    for (const char ch : c.bits) bitCount += ch != ' ';
    EXPECT_EQ(r.bitsRead, bitCount);
  }
}

// The expected values follow 2 * level * scale * weight / 16, truncated towards zero, after which
// an even nonzero result moves one step towards zero. Level 3 with scale 4 and weight 19 gives 456
// / 16 = 28, then 27.
TEST(DecodeBlock, AcCoefficientsAndDequantisation) {
  std::array<int32_t, 64> flat16;
  flat16.fill(16);  // with scale 1: coefficient 2 * level - 1, so the level shows directly
  std::array<int32_t, 64> tiny = DefaultMatrix();
  tiny[1] = 1;
  std::array<int32_t, 64> heavy;
  // The largest byte weight, together with scale 31 and level -256, gives -252960 and then
  // -252959. The case pins down that DecodeBlock does not saturate to the 12-bit range.
  heavy.fill(255);
  // Positions are written in scan order because runs count along it; they are mapped to block
  // positions when the expected array is built.
  struct Coefficient {
    int32_t scan;
    int32_t value;
  };
  struct Case {
    std::string name;
    std::string bits;  // after a luminance DC of size 0
    const std::array<int32_t, 64>* matrix;
    int32_t quantizerScale;
    int32_t result;
    std::vector<Coefficient> expected;
  };
  const std::array<int32_t, 64> standard = DefaultMatrix();
  // A coefficient lands at the previous scan position plus run plus 1, starting from the DC at 0:
  // runs 1, 3 and 0 give positions 2, 6 and 7. An escape carries a 6-bit run and an 8-bit level; a
  // level byte of 0x00 or 0x80 brings in a second byte, so 0x00 0x90 is 144 and 0x80 0x70 is 112 -
  // 256 = -144. The first case shows that "10" right after the DC is already end_of_block, not a
  // coefficient.
  const std::vector<Case> cases = {
      {"first AC code is end_of_block", "10", &standard, 4, 1, {}},
      {"level 1 at scan 1 (weight 16)", "11 0 10", &standard, 4, 1, {{1, 7}}},
      {"level 2 at scan 1", "0100 0 10", &standard, 4, 1, {{1, 15}}},
      {"level -1 at scan 1", "11 1 10", &standard, 4, 1, {{1, -7}}},
      {"level 3 at scan 3 (weight 19)", "0000001011 0 10", &standard, 4, 1, {{3, 27}}},
      {"level 1 at scan 3, scale 1", "0101 0 10", &standard, 1, 1, {{3, 1}}},
      {"weight below 8 gives 0", "11 0 10", &tiny, 4, 1, {{1, 0}}},
      {"runs add up", "011 0 00111 1 11 0 10", &flat16, 1, 1, {{2, 1}, {6, -1}, {7, 1}}},
      {"longest code", "0000000000011111 0 10", &flat16, 1, 1, {{28, 1}}},
      {"escape 0x00 0x90 is 144", "000001 000101 00000000 10010000 10", &flat16, 1, 1, {{6, 287}}},
      {"escape 0x80 0x70 is -144",
       "000001 000101 10000000 01110000 10",
       &flat16,
       1,
       1,
       {{6, -287}}},
      {"escape 0x05 is 5", "000001 000101 00000101 10", &flat16, 1, 1, {{6, 9}}},
      {"escape 0xFB is -5", "000001 000101 11111011 10", &flat16, 1, 1, {{6, -9}}},
      {"escape of level 0 still moves on",
       "000001 000000 00000000 00000000 11 0 10",
       &flat16,
       1,
       1,
       {{1, 0}, {2, 1}}},
      {"escape -256 unsaturated",
       "000001 000000 10000000 00000000 10",
       &heavy,
       31,
       1,
       {{1, -252959}}},
      {"scan position 63 is the last", "000001 111110 00000001 10", &flat16, 1, 1, {{63, 1}}},
      {"a run past 63 is an error", "000001 111110 00000001 11 0 10", &flat16, 1, 0, {{63, 1}}},
      {"an escape run past 63 is an error", "000001 111111 00000001 10", &flat16, 1, 0, {}},
      {"twelve leading zeros are no code", "000000000000 1111", &flat16, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prefix 100 is a luminance DC of size 0. With a predictor of 0 it makes coefficient 0
    // zero, leaving just the AC codes to judge.
    const std::vector<uint8_t> stream = Build([&](BitWriter& w) { Bits(w, "100 " + c.bits); });
    const BlockResult r = RunDecodeBlock(stream, 0, {0, 0, 0}, *c.matrix, c.quantizerScale);
    EXPECT_EQ(r.result, c.result);
    // The whole block is compared even when an error is expected: coefficients decoded before the
    // fault stay, and all other positions must be zero rather than the filler value.
    std::array<int32_t, 64> expected{};
    for (const Coefficient& coefficient : c.expected) {
      expected[ZigzagOrder[static_cast<size_t>(coefficient.scan)]] = coefficient.value;
    }
    EXPECT_EQ(r.coefficients, expected);
  }
}

TEST(DecodeBlock, EveryRunLevelCodeOfTheTable) {
  std::array<int32_t, 64> flat16;
  flat16.fill(16);  // with scale 1: coefficient 2 * level - 1
  for (const RunLevelCode& code : DctCoeffNextCodes) {
    for (const bool negative : {false, true}) {
      SCOPED_TRACE(std::string(code.Code) + (negative ? " -" : " +"));
      // The code twice, so that the second one starts at a different bit alignment.
      const std::vector<uint8_t> stream = Build([&](BitWriter& w) {
        // Only the first copy takes the sign under test; the second is always positive. A sign bit
        // that was lost or read twice would spoil the second coefficient as well.
        Bits(w, std::string("100 ") + code.Code + (negative ? "1" : "0") + code.Code + "0 10");
      });
      const BlockResult r = RunDecodeBlock(stream, 0, {0, 0, 0}, flat16, 1);
      // The first copy lands at 1 + run and the second run + 1 further on. Run 30 puts it at 62,
      // which still fits, while run 31 would need position 64, so there the block must fail.
      const int32_t second = 2 + 2 * code.Run;
      if (second > 63) {
        EXPECT_EQ(r.result, 0);
        continue;
      }
      EXPECT_EQ(r.result, 1);
      std::array<int32_t, 64> expected{};
      // With weight 16 and scale 1 the product is 2 * level, which is even and so drops by one:
      // level 3 gives 5.
      const int32_t value = 2 * code.Level - 1;
      expected[ZigzagOrder[static_cast<size_t>(1 + code.Run)]] = negative ? -value : value;
      expected[ZigzagOrder[static_cast<size_t>(second)]] = value;
      EXPECT_EQ(r.coefficients, expected);
      // Three bits of DC, two codes each with a sign bit, and two bits of end_of_block. For the
      // two-bit code 11 that makes 3 + 2 * 3 + 2 = 11.
      EXPECT_EQ(r.bitsRead, 3 + 2 * (CodeLength(code.Code) + 1) + 2);
    }
  }
}

// A 16 x 48 picture, one macroblock per row, so that each macroblock can be compared alone.
constexpr int32_t kColumnWidth = 16, kColumnHeight = 48;

TEST(Slices, QuantiserChangeHoldsForTheRestOfTheSlice) {
  // The DC differentials are 0 so that the predictors agree however the slices fall.
  const BlockContents block = {0, {{0, 3}, {1, -2}, {5, 1}}};
  const std::vector<uint8_t> changing = Build([&](BitWriter& w) {
    testing::PutPictureHeaders(w, kColumnWidth, kColumnHeight);
    PutSliceHeader(w, 1, 4);
    testing::PutUniformMacroblock(w, block);
    testing::PutUniformMacroblock(w, block, 9);  // macroblock_type 01
    testing::PutUniformMacroblock(w, block);
    PutSequenceEnd(w);
  });
  // The same three macroblocks, with every scale stated in a slice header. The third is the one
  // that matters: in the single slice it carries no scale of its own, so it must still be using
  // the 9 set by the second.
  const std::vector<uint8_t> bySlices = Build([&](BitWriter& w) {
    testing::PutPictureHeaders(w, kColumnWidth, kColumnHeight);
    for (const auto& [row, scale] : {std::pair{1, 4}, {2, 9}, {3, 9}}) {
      PutSliceHeader(w, row, scale);
      testing::PutUniformMacroblock(w, block);
    }
    PutSequenceEnd(w);
  });
  // At a width of 16 a macroblock is 256 consecutive pixels, so the first two can be compared as
  // plain ranges.
  const Picture a = testing::Decode(changing, kColumnWidth, kColumnHeight);
  EXPECT_EQ(DecodedMacroblocks(), 3);
  const Picture b = testing::Decode(bySlices, kColumnWidth, kColumnHeight);
  EXPECT_EQ(DecodedMacroblocks(), 3);
  EXPECT_EQ(a, b);
  // And the scale did change: the first and second macroblocks differ.
  EXPECT_NE(Picture(a.begin(), a.begin() + 256), Picture(a.begin() + 256, a.begin() + 512));
}

TEST(Slices, SecondSliceStartsItsRowWithFreshPredictors) {
  const Picture source = testing::NaturalImage(64, 48, 3);
  // The last argument chooses between one slice for the picture and one per macroblock row. Both
  // must decode alike, although predictors restart at each slice.
  const Picture oneSlice = testing::Decode(testing::Encode(source, 64, 48, 4, false), 64, 48);
  const std::vector<uint8_t> perRow = testing::Encode(source, 64, 48, 4, true);
  EXPECT_EQ(testing::Decode(perRow, 64, 48), oneSlice);
  EXPECT_EQ(DecodedMacroblocks(), 12);

  // Drop the first slice: the second still lands on row 1, the rows around stay black.
  size_t second = 0, third = 0;
  // A slice start code is the bytes 00 00 01 followed by the row number, counted from 1. Adding 3
  // to k, rather than subtracting from the size, keeps the bound from wrapping on a very short
  // stream.
  for (size_t k = 0; k + 3 < perRow.size(); ++k) {
    if (perRow[k] == 0 && perRow[k + 1] == 0 && perRow[k + 2] == 1) {
      if (perRow[k + 3] == 0x02) second = k;
      if (perRow[k + 3] == 0x03) third = k;
    }
  }
  ASSERT_GT(second, 0u);
  ASSERT_GT(third, second);
  // Headers up to the first slice, then slice 2 alone, then the sequence end.
  size_t first = 0;
  for (size_t k = 0; k + 3 < perRow.size(); ++k) {
    if (perRow[k] == 0 && perRow[k + 1] == 0 && perRow[k + 2] == 1 && perRow[k + 3] == 0x01) {
      first = k;
      break;
    }
  }
  std::vector<uint8_t> middleOnly(perRow.begin(),
                                  perRow.begin() + static_cast<std::ptrdiff_t>(first));
  // The range runs from slice 2's own start code up to that of slice 3, so the piece can follow
  // the headers directly.
  middleOnly.insert(middleOnly.end(), perRow.begin() + static_cast<std::ptrdiff_t>(second),
                    perRow.begin() + static_cast<std::ptrdiff_t>(third));
  middleOnly.insert(middleOnly.end(), {0x00, 0x00, 0x01, 0xB7});
  const Picture decoded = testing::Decode(middleOnly, 64, 48);
  // The count is of macroblocks decoded, not of the position reached: one row of 64 pixels holds
  // four, even though they end at address 8.
  EXPECT_EQ(DecodedMacroblocks(), 4);
  EXPECT_TRUE(AllBlack(decoded, 0, 64 * 16));
  // One macroblock row is 64 * 16 = 1024 pixels. Matching the full picture without slice 1 shows
  // that nothing from the row above was needed.
  EXPECT_TRUE(
      std::equal(decoded.begin() + 64 * 16, decoded.begin() + 64 * 32, oneSlice.begin() + 64 * 16));
  EXPECT_TRUE(AllBlack(decoded, 64 * 32));
}

TEST(Slices, DecodingStopsAtTheFirstFaultAndKeepsWhatCameBefore) {
  struct Case {
    std::string name;
    std::function<void(BitWriter&)> second;  // the second macroblock of the slice
  };
  const std::vector<Case> cases = {
      {"address increment other than 1", [](BitWriter& w) { Bits(w, "011"); }},
      {"macroblock_type 00", [](BitWriter& w) { Bits(w, "1 00 1"); }},
      {"run past 63",
       [](BitWriter& w) {
         // The macroblock header is valid and the DC has size 0; the fault is an escape with run
         // 63, which would land on scan position 64. It thus strikes in the first of the six
         // blocks.
         PutMacroblockHeader(w);
         Bits(w, "100 000001 111111 00000001 10");
       }},
      {"slice beyond the grid", [](BitWriter& w) { PutSliceHeader(w, 5, 4); }},
      {"sequence end instead of the next slice", [](BitWriter& w) { PutSequenceEnd(w); }},
  };
  // The reference holds three identical good macroblocks, so its first 256 pixels are what must
  // survive each fault.
  const Picture full = testing::Decode(Build([](BitWriter& w) {
                                         testing::PutPictureHeaders(w, kColumnWidth, kColumnHeight);
                                         PutSliceHeader(w, 1, 4);
                                         for (int k = 0; k < 3; ++k) {
                                           testing::PutUniformMacroblock(w, kPlainBlock);
                                         }
                                         PutSequenceEnd(w);
                                       }),
                                       kColumnWidth, kColumnHeight);
  ASSERT_EQ(DecodedMacroblocks(), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = Build([&](BitWriter& w) {
      testing::PutPictureHeaders(w, kColumnWidth, kColumnHeight);
      PutSliceHeader(w, 1, 4);
      testing::PutUniformMacroblock(w, kPlainBlock);
      // A slice header in place of the macroblock needs the old one to end first.
      c.second(w);
      // A sound macroblock follows the fault on purpose: a decoder that skipped the bad part and
      // carried on would count more than one.
      testing::PutUniformMacroblock(w, kPlainBlock);
      PutSequenceEnd(w);
    });
    const Picture decoded = testing::Decode(stream, kColumnWidth, kColumnHeight);
    EXPECT_EQ(DecodedMacroblocks(), 1);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + 256, full.begin()));
    EXPECT_TRUE(AllBlack(decoded, 256));
  }
}

TEST(Pictures, EncodedPictureDecodesWholeAndStopsBeforeTheSequenceEnd) {
  const Picture source = testing::NaturalImage(320, 240, 1);
  const std::vector<uint8_t> stream = testing::Encode(source, 320, 240);
  const Picture bounded = testing::Decode(stream, 320, 240);
  // 320x240 is a grid of 20 by 15 macroblocks. Decoder and Reader hold the state of the latest
  // decode, so they are examined before DecodeTrusted runs.
  EXPECT_EQ(Decoder.MbCount, 300);
  EXPECT_EQ(DecodedMacroblocks(), 300);
  // The end code takes the last four bytes, and positions are in bits. Reading must stop less than
  // one byte before it, which leaves room just for the padding bits up to the byte boundary.
  const int32_t endCode = static_cast<int32_t>(stream.size() - 4) * 8;
  EXPECT_LE(Reader.BitPosition, endCode);
  EXPECT_GT(Reader.BitPosition, endCode - 8);
  EXPECT_GE(testing::Psnr(bounded, source), 35.0);
  EXPECT_EQ(DecodeTrusted(stream, 320, 240), bounded);

  // Whatever follows the last macroblock is not read.
  std::vector<uint8_t> trailing(stream.begin(), stream.end() - 4);
  // These bytes contain no end code and start with 0xFF, so a decoder that looked for more data
  // after macroblock 300 would meet something else.
  trailing.insert(trailing.end(), {0xFF, 0x12, 0x00, 0x00, 0x01});
  EXPECT_EQ(testing::Decode(trailing, 320, 240), bounded);
}

TEST(Pictures, BlockSizeAgainstTheMacroblockGrid) {
  const Picture source = testing::NaturalImage(32, 32, 5);
  const std::vector<uint8_t> stream = testing::Encode(source, 32, 32);
  const Picture exact = testing::Decode(stream, 32, 32);
  ASSERT_EQ(DecodedMacroblocks(), 4);

  // A wider block: the picture sits top-left at the block's pitch, the rest is black.
  const Picture wide = testing::Decode(stream, 48, 40);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 48; ++x) {
      // The two pictures have different pitches: pixel (0, 1) is index 48 in the wide block but 32
      // in the exact one.
      const uint32_t expected = x < 32 && y < 32 ? exact[static_cast<size_t>(y * 32 + x)] : 0;
      ASSERT_EQ(wide[static_cast<size_t>(y * 48 + x)], expected) << x << "," << y;
    }
  }
  // Too narrow or too short for the grid: refused, black.
  for (const auto& [width, height] : {std::pair{31, 32}, {32, 31}, {16, 16}}) {
    const Picture refused = testing::Decode(stream, width, height);
    EXPECT_EQ(DecodedMacroblocks(), 0);
    // A refusal still yields a block of the requested size, unlike the zero and negative sizes
    // further down, which yield nullptr.
    EXPECT_EQ(refused.size(), static_cast<size_t>(width * height));
    EXPECT_TRUE(AllBlack(refused));
  }
  // A picture of 20 x 20 still needs a 2 x 2 grid.
  const std::vector<uint8_t> odd = Build([](BitWriter& w) {
    testing::PutPictureHeaders(w, 20, 20);
    PutSliceHeader(w, 1, 4);
    for (int k = 0; k < 4; ++k) testing::PutUniformMacroblock(w, kPlainBlock);
    PutSequenceEnd(w);
  });
  // Twenty pixels round up to two macroblocks, so the block must be at least 32x32. Asking for the
  // picture's own 20x20 is refused.
  testing::Decode(odd, 20, 20);
  EXPECT_EQ(DecodedMacroblocks(), 0);
  testing::Decode(odd, 32, 32);
  EXPECT_EQ(DecodedMacroblocks(), 4);

  for (const auto& [width, height] : {std::pair{0, 16}, {16, 0}, {-16, 16}}) {
    EXPECT_EQ(DecodePicture(width, height, stream.data(), stream.size()), nullptr);
  }
}

TEST(Pictures, StreamCutShortKeepsTheCompleteMacroblocks) {
  const Picture source = testing::NoiseImage(64, 32, 9);
  const std::vector<uint8_t> stream = testing::Encode(source, 64, 32, 2);
  const Picture full = testing::Decode(stream, 64, 32);
  ASSERT_EQ(DecodedMacroblocks(), 8);
  // The lengths below must stay in ascending order, because each count is compared with the one
  // before.
  int32_t previous = 0;
  for (const size_t length :
       {size_t{0}, size_t{3}, size_t{12}, size_t{27}, size_t{28}, size_t{40}, stream.size() / 3,
        stream.size() / 2, stream.size() - 5, stream.size() - 4}) {
    SCOPED_TRACE(length);
    // A copy of exactly that length, so the sanitizer sees any read beyond it.
    const std::vector<uint8_t> cut(stream.begin(),
                                   stream.begin() + static_cast<std::ptrdiff_t>(length));
    const Picture decoded = testing::Decode(cut, 64, 32);
    const int32_t count = DecodedMacroblocks();
    EXPECT_GE(count, previous);
    previous = count;
    for (int32_t mb = 0; mb < 8; ++mb) {
      for (int32_t row = 0; row < 16; ++row) {
        // Index of the first pixel of one macroblock row: macroblock 5 in a grid four wide is at
        // column 1, row 1, so its top row starts at (16 + 0) * 64 + 16 = 1040.
        const size_t at = static_cast<size_t>(((mb / 4) * 16 + row) * 64 + (mb % 4) * 16);
        // Macroblocks below the count must equal the full decode, and the rest must be black. A
        // macroblock cut off midway may therefore leave no pixels at all.
        const bool same = std::equal(
            decoded.begin() + static_cast<std::ptrdiff_t>(at),
            decoded.begin() + static_cast<std::ptrdiff_t>(at + 16),
            (mb < count ? full : Picture(64 * 32, 0)).begin() + static_cast<std::ptrdiff_t>(at));
        ASSERT_TRUE(same) << "macroblock " << mb << " row " << row;
      }
    }
  }
  EXPECT_EQ(previous, 8);  // without its sequence end code the picture is still whole
}

// Every entry point reads only the stream it is given: a bounded decode of a short stream,
// a refused stream or a trusted decode left behind must not change what the next call
// answers, in any order.
TEST(Pictures, NoCallDependsOnAnEarlierOne) {
  const Picture source = testing::NoiseImage(64, 32, 4);
  const std::vector<uint8_t> stream = testing::Encode(source, 64, 32, 2);
  // Twenty bytes end before the headers do, as the last checks of this test confirm.
  const std::vector<uint8_t> cut(stream.begin(), stream.begin() + 20);
  const std::vector<uint8_t> junk(64, 0xA5);
  const Picture whole = testing::Decode(stream, 64, 32);
  ASSERT_EQ(DecodedMacroblocks(), 8);

  const std::vector<std::pair<std::string, std::function<void()>>> before = {
      {"a bounded decode of 20 bytes", [&] { testing::Decode(cut, 64, 32); }},
      {"a refused stream", [&] { testing::Decode(junk, 64, 32); }},
      {"a trusted decode", [&] { DecodeTrusted(stream, 64, 32); }},
      {"a header read of 20 bytes",
       [&] {
         PictureHeaders ignored;
         ReadPictureHeaders(cut.data(), cut.size(), ignored);
       }},
  };
  for (const auto& [name, call] : before) {
    SCOPED_TRACE("after " + name);
    // The disturbing call is repeated before every entry point, since a successful call in between
    // could restore the state and hide a dependence on it.
    call();
    PictureHeaders headers;
    ASSERT_TRUE(ReadPictureHeaders(stream.data(), stream.size(), headers));
    EXPECT_EQ(headers.Width, 64);
    EXPECT_EQ(headers.Height, 32);
    call();
    EXPECT_EQ(testing::Decode(stream, 64, 32), whole);
    EXPECT_EQ(DecodedMacroblocks(), 8);
    call();
    EXPECT_EQ(DecodeTrusted(stream, 64, 32), whole);
    EXPECT_EQ(DecodedMacroblocks(), 8);
    call();
    BitReader reader{stream.data(), 0, kUnboundedStream};
    EXPECT_EQ(ParseHeaders(reader), 1);
  }
  PictureHeaders headers;
  EXPECT_FALSE(ReadPictureHeaders(cut.data(), cut.size(), headers));
  // A null stream is refused even when a nonzero length comes with it.
  EXPECT_FALSE(ReadPictureHeaders(nullptr, 100, headers));
}

}  // namespace
}  // namespace ket

namespace ket {
namespace {

// The decoder's own loop (with its shortcuts for empty columns and DC-only blocks) against
// the public operations composed one by one, exactly in the documented order.
Picture ComposeOneByOne(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
  // The result starts black and gains whole macroblocks only, so a stream that fails partway keeps
  // what came before. The width and height must cover the macroblock grid, as 48x32 does for 3 by
  // 2, because the copy at the end of the loop does not check them.
  Picture picture(static_cast<size_t>(width * height), 0);
  BitReader reader{stream.data(), 0, static_cast<uint32_t>(stream.size())};
  if (ParseHeaders(reader) != 1) return picture;
  // ParseHeaders has just filled Decoder with the grid size and the matrix. The buffer keeps
  // luminance in entries 0 to 255, the first chrominance block in 256 to 319 and the second in 320
  // to 383.
  auto& buffer = Decoder.MacroblockBuffer;
  int32_t address = 0, quantizerScale = 0;
  std::array<int32_t, 3> predictors{};
  for (;;) {
    // A run of 23 zero bits marks a start code ahead, not a macroblock. The headers leave the
    // reader on the first slice, so this branch runs first and sets the scale before any block
    // needs it.
    if (reader.PeekBits(23) == 0) {
      // With the grid full the loop ends here, before the following start code is consumed.
      if (address >= Decoder.MbCount) break;
      reader.NextStartCode();
      const uint32_t code = reader.ReadBits(32);
      if (code < kFirstSliceStartCode || code > kLastSliceStartCode) break;
      quantizerScale = static_cast<int32_t>(reader.ReadBits(5));
      while (reader.ReadBit() != 0) reader.SkipBits(8);
      // The row in the start code counts from 1, so with three macroblocks per row, slice 2 starts
      // at address 3. A row beyond the grid gives an address that the next check rejects.
      address = static_cast<int32_t>(code - kFirstSliceStartCode) * Decoder.MbWidth;
      predictors = {0, 0, 0};
    }
    // The address increment must be 1, whose code is a single 1 bit; longer codes start with 0 and
    // end the decode.
    if (address >= Decoder.MbCount || reader.ReadBit() == 0) break;
    // Type 1 is a plain intra macroblock, 01 brings a new 5-bit scale that stays in force, and 00
    // ends the decode.
    if (reader.ReadBit() == 0) {
      if (reader.ReadBit() == 0) break;
      quantizerScale = static_cast<int32_t>(reader.ReadBits(5));
    }
    for (int32_t index = 0; index < 6; ++index) {
      // Coefficients share entries 320 to 383 with the output of block 5. Blocks 0 to 4 use the
      // area as scratch, and block 5 is transformed in place, so it has to come last or its result
      // would be overwritten.
      int32_t* coefficients = buffer.data() + 320;
      if (DecodeBlock(reader, coefficients, index, predictors.data(),
                      Decoder.IntraQuantMatrix.data(), quantizerScale) == 0) {
        return picture;
      }
      for (int32_t column = 0; column < 8; ++column) IdctColumn(coefficients + column);
      for (int32_t row = 0; row < 8; ++row) {
        // Luminance blocks form a 2 by 2 square at a pitch of 16: block 3 starts at 16 * 8 + 8 =
        // 136. Chrominance blocks are stored as 64 consecutive values.
        int32_t* destination = index < 4
                                   ? buffer.data() + 16 * (8 * (index >> 1) + row) + 8 * (index & 1)
                                   : buffer.data() + 256 + 64 * (index - 4) + 8 * row;
        IdctRow(coefficients + 8 * row, destination);
      }
    }
    // The colours are written back into the same buffer at a pitch of 16, replacing the luminance
    // values, so the samples are gone after this call.
    ConvertMacroblockPlain(reinterpret_cast<uint32_t*>(buffer.data()), 16);
    // With three macroblocks per row, address 4 gives x = 16 and y = 16.
    const int32_t x = address % Decoder.MbWidth * 16, y = address / Decoder.MbWidth * 16;
    for (int32_t r = 0; r < 16; ++r) {
      for (int32_t c = 0; c < 16; ++c) {
        picture[static_cast<size_t>((y + r) * width + x + c)] =
            static_cast<uint32_t>(buffer[static_cast<size_t>(16 * r + c)]);
      }
    }
    ++address;
  }
  return picture;
}

// Each thread has its own decoder: two threads decoding different pictures (one with its
// own intra matrix and quantiser) at once get what one thread gets decoding them in turn.
TEST(Pictures, ThreadsDecodeSideBySide) {
  // The two pictures differ in shape as well as content, so decoders that shared a grid size or a
  // buffer would give visibly wrong results.
  const Picture first = testing::NoiseImage(160, 96, 5);
  const Picture second = testing::NoiseImage(96, 160, 6);
  const std::vector<uint8_t> a = testing::Encode(first, 160, 96, 2);
  const std::vector<uint8_t> b = testing::Encode(second, 96, 160, 9);
  const Picture wantA = testing::Decode(a, 160, 96);
  const Picture wantB = testing::Decode(b, 96, 160);
  // Both vectors get their full size before the thread starts, and each thread assigns to just one
  // of them. The comparisons wait until after the join.
  std::vector<Picture> gotA(40), gotB(40);
  std::thread other([&] {
    for (Picture& got : gotA) got = testing::Decode(a, 160, 96);
  });
  for (Picture& got : gotB) got = testing::Decode(b, 96, 160);
  other.join();
  for (size_t k = 0; k < gotA.size(); ++k) {
    ASSERT_EQ(gotA[k], wantA) << k;
    ASSERT_EQ(gotB[k], wantB) << k;
  }
}

TEST(Pictures, DecoderLoopMatchesTheOperationsComposedOneByOne) {
  // The seed is fixed, so a failing trial number names the same stream on every run.
  testing::Random random(2024);
  for (int32_t trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const std::vector<uint8_t> stream = Build([&](BitWriter& w) {
      testing::PutPictureHeaders(w, 48, 32);
      PutSliceHeader(w, 1, random.Between(1, 31));
      for (int32_t mb = 0; mb < 6; ++mb) {
        // A scale of 0 means the macroblock keeps the current one; about one in four brings a new
        // scale from 1 to 31.
        PutMacroblockHeader(w, random.Between(0, 3) == 0 ? random.Between(1, 31) : 0);
        for (int32_t index = 0; index < 6; ++index) {
          // Empty blocks, DC-only blocks, a few low coefficients, or many anywhere.
          const int32_t kind = random.Between(0, 3);
          // The component is 0 for the four luminance blocks, then 1 and 2 for chrominance,
          // matching the predictor that the decoder will use.
          PutDcDifferential(w, index < 4 ? 0 : index - 3, random.Between(-60, 60));
          int32_t scan = 1;
          const int32_t count = kind == 0 ? 0 : kind == 1 ? 2 : kind == 2 ? 5 : 30;
          for (int32_t k = 0; k < count; ++k) {
            const int32_t run = random.Between(0, kind == 3 ? 1 : 4);
            // A coefficient past position 63 would make the block an error, while this test needs
            // streams that decode completely.
            if (scan + run > 63) break;
            // About one level in ten is above 40, beyond what the run-level table covers, so it
            // has to be written as an escape. Those of 128 and more need the two-byte form.
            const int32_t magnitude =
                random.Between(0, 9) == 0 ? random.Between(41, 255) : random.Between(1, 12);
            PutRunLevel(w, run, random.Between(0, 1) == 0 ? magnitude : -magnitude);
            scan += run + 1;
          }
          PutEndOfBlock(w);
        }
      }
      PutSequenceEnd(w);
    });
    const Picture composed = ComposeOneByOne(stream, 48, 32);
    const Picture decoded = testing::Decode(stream, 48, 32);
    // All six must have been decoded; otherwise two pictures that both stopped early could still
    // compare equal.
    ASSERT_EQ(DecodedMacroblocks(), 6);
    ASSERT_EQ(decoded, composed);
  }
}

}  // namespace
}  // namespace ket
