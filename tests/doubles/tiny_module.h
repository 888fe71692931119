// doubles/tiny_module.h — a small but real Impulse Tracker module, written by the tests.
//
// MakeTinyModule(orders, rows, speed, tempo): `orders` orders that all play one pattern of
// `rows` rows, one channel, one looped 8-bit square-wave sample struck (note C-5) on every
// fourth row. A row lasts speed * 2.5 / tempo seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ket::testing {

std::vector<uint8_t> MakeTinyModule(int orders, int rows, int speed, int tempo);
// Little-endian 16- and 32-bit values written into bytes at `at` (which must be inside).
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value);
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value);
// Writes the bytes to path; false when the file cannot be written.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace ket::testing
