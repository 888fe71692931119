// tests/golden.h — the one hash every golden test compares: 64-bit FNV-1a.
//
// Golden tests hash a rendered frame (or file) and compare it with a checked-in value, so
// a change to any pixel shows up as a reviewed diff of that value. Pixels are hashed low
// byte first, so a hash does not depend on the host's byte order.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ket::golden {

inline constexpr uint64_t kFnv1aOffsetBasis = 14695981039346656037ull;
inline constexpr uint64_t kFnv1aPrime = 1099511628211ull;

// Continues `hash` over `bytes` bytes.
inline uint64_t Fnv1a(const void* data, size_t bytes, uint64_t hash = kFnv1aOffsetBasis) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * kFnv1aPrime;
  return hash;
}

// Continues `hash` over `count` 32-bit pixels, each low byte first.
inline uint64_t Fnv1aPixels(const uint32_t* pixels, size_t count,
                            uint64_t hash = kFnv1aOffsetBasis) {
  for (size_t i = 0; i < count; ++i) {
    for (int shift = 0; shift < 32; shift += 8)
      hash = (hash ^ ((pixels[i] >> shift) & 255u)) * kFnv1aPrime;
  }
  return hash;
}

// Compares a golden value; with KET_PRINT_GOLDEN set it prints the value to paste in.
inline void ExpectGolden(const char* name, uint64_t actual, uint64_t expected) {
  if (std::getenv("KET_PRINT_GOLDEN") != nullptr) {
    std::printf("  %s = 0x%016llxull\n", name, static_cast<unsigned long long>(actual));
  }
  EXPECT_EQ(actual, expected) << name << " changed: run the test with KET_PRINT_GOLDEN=1, "
                              << "look at the new frames and paste the printed value";
}

}  // namespace ket::golden
