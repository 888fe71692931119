/*
 * Turns seed text into a number digit by digit, in base 10 or 16, and words the message for
 * refused text.
 */
#include "assetio/assetio.h"

#include "common/command_line.h"

namespace ket {

std::optional<uint32_t> ParseSeed(std::string_view text) {
  uint32_t base = 10;
  // A bare "0x" fails the size test, stays decimal and is refused at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Checking after each digit keeps value below 2^32 before the next multiplication, so 64 bits
    // cannot overflow however long the text.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::string BadSeed(std::string_view text) {
  return "bad seed " + Quoted(text) + ": expected a number from 0 to 4294967295";
}

}  // namespace ket
