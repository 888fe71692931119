// picture/tables.h — the constant code tables of MPEG-1 intra pictures, shared by the
// decoder (which turns them into lookup tables on fixed bit windows) and the encoder
// (which turns them into a run/level-to-code map).
//
// Contract:
//  * ZigzagOrder[i] is the natural position 8 * row + column of scan position i.
//  * DefaultIntraQuantMatrix holds the default intra weights in scan order.
//  * DcSizeLuminanceCodes / DcSizeChrominanceCodes: the dct_dc_size codes, sizes 0 to 11
//    (9 to 11 are accepted beyond the usual 0 to 8).
//  * DctCoeffNextCodes: the 111 run/level codes of dct_coeff_next, each followed in the
//    stream by one sign bit. end_of_block ("10") and escape ("000001") are separate.
//  * Codes are written as strings of '0' and '1' so they read like the code tables they
//    come from; CodeBits / CodeLength turn them into numbers at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace ket {

inline constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
inline constexpr uint32_t kSequenceEndCode = 0x000001B7;
inline constexpr uint32_t kGroupStartCode = 0x000001B8;
inline constexpr uint32_t kPictureStartCode = 0x00000100;
inline constexpr uint32_t kUserDataStartCode = 0x000001B2;
inline constexpr uint32_t kExtensionStartCode = 0x000001B5;
inline constexpr uint32_t kFirstSliceStartCode = 0x00000101;
inline constexpr uint32_t kLastSliceStartCode = 0x000001AF;

inline constexpr std::array<uint8_t, 64> ZigzagOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

inline constexpr std::array<uint8_t, 64> DefaultIntraQuantMatrix = {
    8,  16, 16, 19, 16, 19, 22, 22, 22, 22, 22, 22, 26, 24, 26, 27, 27, 27, 26, 26, 26, 26,
    27, 27, 27, 29, 29, 29, 34, 34, 34, 29, 29, 29, 27, 27, 29, 29, 32, 32, 34, 34, 37, 38,
    37, 35, 35, 34, 35, 38, 38, 40, 40, 40, 48, 48, 46, 46, 56, 56, 58, 69, 69, 83};

constexpr uint32_t CodeBits(const char* code) {
  uint32_t bits = 0;
  for (; *code != '\0'; ++code) bits = bits << 1 | static_cast<uint32_t>(*code == '1');
  return bits;
}

constexpr int32_t CodeLength(const char* code) {
  int32_t length = 0;
  while (code[length] != '\0') ++length;
  return length;
}

struct DcSizeCode {
  const char* Code;
  int32_t Size;
};

inline constexpr std::array<DcSizeCode, 12> DcSizeLuminanceCodes = {{
    {"100", 0},
    {"00", 1},
    {"01", 2},
    {"101", 3},
    {"110", 4},
    {"1110", 5},
    {"11110", 6},
    {"111110", 7},
    {"1111110", 8},
    {"11111110", 9},
    {"111111110", 10},
    {"111111111", 11},
}};

inline constexpr std::array<DcSizeCode, 12> DcSizeChrominanceCodes = {{
    {"00", 0},
    {"01", 1},
    {"10", 2},
    {"110", 3},
    {"1110", 4},
    {"11110", 5},
    {"111110", 6},
    {"1111110", 7},
    {"11111110", 8},
    {"111111110", 9},
    {"1111111110", 10},
    {"1111111111", 11},
}};

inline constexpr const char* kEndOfBlockCode = "10";
inline constexpr const char* kEscapeCode = "000001";

struct RunLevelCode {
  const char* Code;  // without the sign bit that follows it
  int32_t Run;
  int32_t Level;
};

// Shortest codes first.
inline constexpr std::array<RunLevelCode, 111> DctCoeffNextCodes = {{
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"00101", 0, 3},
    {"00110", 4, 1},
    {"00111", 3, 1},
    {"000100", 7, 1},
    {"000101", 6, 1},
    {"000110", 1, 2},
    {"000111", 5, 1},
    {"0000100", 2, 2},
    {"0000101", 9, 1},
    {"0000110", 0, 4},
    {"0000111", 8, 1},
    {"00100000", 13, 1},
    {"00100001", 0, 6},
    {"00100010", 12, 1},
    {"00100011", 11, 1},
    {"00100100", 3, 2},
    {"00100101", 1, 3},
    {"00100110", 0, 5},
    {"00100111", 10, 1},
    {"0000001000", 16, 1},
    {"0000001001", 5, 2},
    {"0000001010", 0, 7},
    {"0000001011", 2, 3},
    {"0000001100", 1, 4},
    {"0000001101", 15, 1},
    {"0000001110", 14, 1},
    {"0000001111", 4, 2},
    {"000000010000", 0, 11},
    {"000000010001", 8, 2},
    {"000000010010", 4, 3},
    {"000000010011", 0, 10},
    {"000000010100", 2, 4},
    {"000000010101", 7, 2},
    {"000000010110", 21, 1},
    {"000000010111", 20, 1},
    {"000000011000", 0, 9},
    {"000000011001", 19, 1},
    {"000000011010", 18, 1},
    {"000000011011", 1, 5},
    {"000000011100", 3, 3},
    {"000000011101", 0, 8},
    {"000000011110", 6, 2},
    {"000000011111", 17, 1},
    {"0000000010000", 10, 2},
    {"0000000010001", 9, 2},
    {"0000000010010", 5, 3},
    {"0000000010011", 3, 4},
    {"0000000010100", 2, 5},
    {"0000000010101", 1, 7},
    {"0000000010110", 1, 6},
    {"0000000010111", 0, 15},
    {"0000000011000", 0, 14},
    {"0000000011001", 0, 13},
    {"0000000011010", 0, 12},
    {"0000000011011", 26, 1},
    {"0000000011100", 25, 1},
    {"0000000011101", 24, 1},
    {"0000000011110", 23, 1},
    {"0000000011111", 22, 1},
    {"00000000010000", 0, 31},
    {"00000000010001", 0, 30},
    {"00000000010010", 0, 29},
    {"00000000010011", 0, 28},
    {"00000000010100", 0, 27},
    {"00000000010101", 0, 26},
    {"00000000010110", 0, 25},
    {"00000000010111", 0, 24},
    {"00000000011000", 0, 23},
    {"00000000011001", 0, 22},
    {"00000000011010", 0, 21},
    {"00000000011011", 0, 20},
    {"00000000011100", 0, 19},
    {"00000000011101", 0, 18},
    {"00000000011110", 0, 17},
    {"00000000011111", 0, 16},
    {"000000000010000", 0, 40},
    {"000000000010001", 0, 39},
    {"000000000010010", 0, 38},
    {"000000000010011", 0, 37},
    {"000000000010100", 0, 36},
    {"000000000010101", 0, 35},
    {"000000000010110", 0, 34},
    {"000000000010111", 0, 33},
    {"000000000011000", 0, 32},
    {"000000000011001", 1, 14},
    {"000000000011010", 1, 13},
    {"000000000011011", 1, 12},
    {"000000000011100", 1, 11},
    {"000000000011101", 1, 10},
    {"000000000011110", 1, 9},
    {"000000000011111", 1, 8},
    {"0000000000010000", 1, 18},
    {"0000000000010001", 1, 17},
    {"0000000000010010", 1, 16},
    {"0000000000010011", 1, 15},
    {"0000000000010100", 6, 3},
    {"0000000000010101", 16, 2},
    {"0000000000010110", 15, 2},
    {"0000000000010111", 14, 2},
    {"0000000000011000", 13, 2},
    {"0000000000011001", 12, 2},
    {"0000000000011010", 11, 2},
    {"0000000000011011", 31, 1},
    {"0000000000011100", 30, 1},
    {"0000000000011101", 29, 1},
    {"0000000000011110", 28, 1},
    {"0000000000011111", 27, 1},
}};

}  // namespace ket
