/*
 * Parses decimal or 0x-prefixed seed text into 32 bits and writes a byte buffer out as a whole
 * file, each reporting failure through its return value.
 */
#include "assetio/assetio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ket {

std::optional<uint32_t> ParseSeed(std::string_view text) {
  uint32_t base = 10;
  // A bare "0x" is too short to match, so it stays in base 10 and is refused at the 'x'.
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
    // Testing after each digit keeps the 64-bit sum from wrapping on long input: "4294967296" is
    // refused at its last digit.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::string WriteBinaryFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return "cannot write '" + path + "': " + std::strerror(errno);
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Saved now because fclose may overwrite errno, and a short write must report its own cause.
  const int write_errno = errno;
  // A full disk may only show at fclose, when the buffer is flushed.
  const bool closed = std::fclose(file) == 0;
  if (written != bytes.size() || !closed) {
    const int reason = written != bytes.size() ? write_errno : errno;
    return "cannot write '" + path + "': " + std::strerror(reason);
  }
  return {};
}

}  // namespace ket
