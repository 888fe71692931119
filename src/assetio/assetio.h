// assetio/assetio.h — what every asset maker needs besides its own generator.
//
// Contract:
//  * SeededRandom: a small deterministic generator (splitmix64). The same seed gives the
//    same sequence on every machine and compiler, which is what keeps the checked-in
//    assets reproducible byte for byte. Never use std::rand or the <random> engines'
//    distributions here: their output is not fixed by the language.
//  * ParseSeed(text): a decimal or 0x-prefixed hexadecimal number from 0 to 2^32 - 1;
//    std::nullopt for anything else (empty, sign, trailing characters, too large).
//  * BadSeed(text): the makers' one usage message for a seed ParseSeed refuses.
//  * The makers write their output with WriteBinaryFile of common/files.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/files.h"

namespace ket {

class SeededRandom {
 public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    // splitmix64: the increment is the odd number nearest 2^64 / golden ratio.
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), from the top 53 bits.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [-1, 1).
  double Signed() { return Unit() * 2.0 - 1.0; }
  // Uniform integer in [0, n), n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }

 private:
  uint64_t state_;
};

std::optional<uint32_t> ParseSeed(std::string_view text);
std::string BadSeed(std::string_view text);

}  // namespace ket
