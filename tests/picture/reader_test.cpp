// The bit reader: big-endian bit order at any position, start-code search, and the
// bounded form that reads nothing past the stream's length.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/decoder_parts.h"

namespace ket {
namespace {

BitReader Point(const std::vector<uint8_t>& bytes, int32_t position,
                uint32_t length = kUnboundedStream) {
  return BitReader{bytes.data(), position, length};
}

TEST(BitReader, ReadsMostSignificantBitFirstAtAnyPosition) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t position;
    char operation;  // 'p' PeekBits, 'r' ReadBits, 'b' ReadBit, 's' SkipBits
    int32_t n;
    uint32_t value;
    int32_t positionAfter;
  };
  const std::vector<Case> cases = {
      {"start code at a byte boundary", {0x00, 0x00, 0x01, 0xB3}, 0, 'p', 32, 0x000001B3, 0},
      {"eight bits from bit 3", {0xAB, 0xCD, 0xEF, 0x12}, 3, 'p', 8, 0x5E, 3},
      {"25 bits from bit 7", {0xAB, 0xCD, 0xEF, 0x12, 0x34}, 7, 'r', 25, 0x1CDEF12, 32},
      {"one bit", {0x80, 0x00, 0x00, 0x00}, 0, 'p', 1, 1, 0},
      {"ReadBit at bit 7 is the low bit of byte 0", {0x01, 0xFF}, 7, 'b', 0, 1, 8},
      {"ReadBit at bit 6", {0xFD, 0xFF}, 6, 'b', 0, 0, 7},
      {"ReadBits advances", {0xF0, 0x0F, 0x00, 0x00}, 4, 'r', 8, 0x00, 12},
      {"SkipBits of a whole matrix", {0x00}, 5, 's', 512, 0, 517},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    bytes.resize(bytes.size() + 4, 0);  // the trusted reader looks four bytes ahead
    BitReader reader = Point(bytes, c.position);
    uint32_t value = 0;
    switch (c.operation) {
      case 'p':
        value = reader.PeekBits(c.n);
        break;
      case 'r':
        value = reader.ReadBits(c.n);
        break;
      case 'b':
        value = reader.ReadBit();
        break;
      case 's':
        reader.SkipBits(c.n);
        break;
    }
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(reader.BitPosition, c.positionAfter);
  }
}

TEST(BitReader, NextStartCodeStopsAtTheFirstPrefix) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t from;
    int32_t stopsAt;  // bit position
  };
  const std::vector<Case> cases = {
      {"already on a start code", {0x00, 0x00, 0x01, 0xB3}, 0, 0},
      {"prefix after a zero byte", {0x00, 0x00, 0x00, 0x01, 0xB8}, 0, 8},
      // From inside byte 1 the search begins at byte 2, past the prefix at byte 1.
      {"from inside a byte", {0x00, 0x00, 0x00, 0x01, 0xB5, 0x00, 0x00, 0x01, 0xB8}, 13, 40},
      {"from a byte boundary", {0x00, 0x00, 0x00, 0x01, 0xB5, 0x00, 0x00, 0x01, 0xB8}, 8, 8},
      {"over user data", {0x12, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01}, 1, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    bytes.resize(bytes.size() + 4, 0);
    BitReader reader = Point(bytes, c.from);
    reader.NextStartCode();
    EXPECT_EQ(reader.BitPosition, c.stopsAt);
    EXPECT_EQ(reader.PeekBits(24), 0x000001u);
  }
}

TEST(BitReader, BoundedStreamReadsZerosPastItsEnd) {
  // Only the first three bytes belong to the stream; what follows must never show.
  const std::vector<uint8_t> bytes = {0xAB, 0xCD, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  BitReader reader = Point(bytes, 0, 3);
  EXPECT_EQ(reader.PeekBits(32), 0xABCDEF00u);
  reader = Point(bytes, 4, 3);
  EXPECT_EQ(reader.PeekBits(24), 0xBCDEF0u);
  reader = Point(bytes, 23, 3);
  EXPECT_EQ(reader.ReadBit(), 1u);  // the last bit of the stream
  EXPECT_EQ(reader.ReadBit(), 0u);  // the first past it
  reader = Point(bytes, 40, 3);
  EXPECT_EQ(reader.ReadBits(16), 0u);
  EXPECT_EQ(reader.BitPosition, 56);

  // No prefix in the stream: the search ends at its end instead of running on.
  const std::vector<uint8_t> noPrefix = {0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0xB3};
  reader = Point(noPrefix, 3, 4);
  reader.NextStartCode();
  EXPECT_EQ(reader.BitPosition, 32);
  // A prefix cut by the length is not a prefix.
  reader = Point(noPrefix, 0, 5);
  reader.NextStartCode();
  EXPECT_EQ(reader.BitPosition, 40);
  // An empty stream has nothing to read even without data.
  reader = BitReader{nullptr, 0, 0};
  EXPECT_EQ(reader.PeekBits(32), 0u);
  EXPECT_EQ(reader.ReadBit(), 0u);
  reader.BitPosition = 0;
  reader.NextStartCode();
  EXPECT_EQ(reader.BitPosition, 0);
}

}  // namespace
}  // namespace ket
