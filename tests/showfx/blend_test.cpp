#include "showfx/blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/screen.h"

namespace ket {
namespace {

// Runs one blend kernel, or BlendPicture itself when kernel is null.
void RunBlend(const BlendKernel* kernel, uint32_t keep, const uint8_t* picture, uint8_t* target,
              std::size_t byteCount) {
  if (kernel == nullptr) {
    BlendPicture(keep, picture, target, byteCount);
  } else {
    kernel->Run(keep, picture, target, byteCount);
  }
}

std::vector<const BlendKernel*> KernelsAndDispatch() {
  std::vector<const BlendKernel*> all{nullptr};
  for (const BlendKernel& kernel : AvailableBlendKernels()) all.push_back(&kernel);
  return all;
}

const char* NameOf(const BlendKernel* kernel) {
  return kernel == nullptr ? "BlendPicture" : kernel->Name;
}

struct ByteCase {
  uint32_t keep;
  uint8_t picture;
  uint8_t target;
  uint8_t expected;
};

TEST(BlendPicture, WeightsAddUpTo255AndTheSumIsShiftedBy8) {
  const ByteCase cases[] = {
      // keep 255: the picture has no effect, each byte b becomes 255 * b / 256.
      {255, 77, 255, 254},
      {255, 200, 128, 127},
      {255, 255, 1, 0},
      {255, 255, 0, 0},
      // keep 0: the picture nearly copied; white gives 254.
      {0, 255, 0, 254},
      {0, 255, 93, 254},
      {0, 128, 255, 127},
      {0, 1, 200, 0},
      {128, 255, 0, 126},  // 32385 / 256
      {128, 0, 255, 127},
      {64, 100, 200, 124},  // (100 * 191 + 200 * 64) >> 8 = 31900 >> 8
      // Both 255: 254 whatever keep is.
      {1, 255, 255, 254},
      {77, 255, 255, 254},
      {254, 255, 255, 254},
  };
  for (const BlendKernel* kernel : KernelsAndDispatch()) {
    for (const ByteCase& c : cases) {
      // 136 bytes reach both the wide loops and the tails of every kernel.
      const std::vector<uint8_t> picture(136, c.picture);
      std::vector<uint8_t> target(136, c.target);
      RunBlend(kernel, c.keep, picture.data(), target.data(), target.size());
      EXPECT_EQ(std::count(target.begin(), target.end(), c.expected), 136)
          << NameOf(kernel) << " keep " << c.keep << " picture " << int{c.picture} << " target "
          << int{c.target};
    }
  }
}

TEST(BlendPicture, KeepAbove255CountsAs255) {
  const std::vector<uint8_t> picture(16, 255);
  for (const uint32_t keep : {256u, 1000u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> target(16, 200);
    BlendPicture(keep, picture.data(), target.data(), target.size());
    EXPECT_EQ(std::count(target.begin(), target.end(), 199), 16) << "keep " << keep;
  }
}

TEST(BlendPicture, OnlyWholeGroupsOf8BytesAreTouched) {
  struct LengthCase {
    std::size_t byteCount;
    std::size_t touched;
  };
  const LengthCase cases[] = {{0, 0}, {7, 0}, {8, 8}, {20, 16}, {23, 16}, {24, 24}, {63, 56}};
  for (const BlendKernel* kernel : KernelsAndDispatch()) {
    for (const LengthCase& c : cases) {
      const std::vector<uint8_t> picture(80, 255);
      std::vector<uint8_t> target(80, 9);
      RunBlend(kernel, 0, picture.data(), target.data(), c.byteCount);
      for (std::size_t n = 0; n < target.size(); ++n) {
        ASSERT_EQ(target[n], n < c.touched ? 254 : 9)
            << NameOf(kernel) << " byteCount " << c.byteCount << " byte " << n;
      }
    }
  }
}

TEST(BlendPicture, SimdKernelsMatchThePlainLoopOnRandomBuffers) {
  const auto kernels = AvailableBlendKernels();
  ASSERT_GE(kernels.size(), 1u);
  ASSERT_STREQ(kernels[0].Name, "reference");
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 700);
  std::uniform_int_distribution<std::size_t> offset(0, 31);

  // Random keeps, lengths (most not multiples of 8) and misalignments of either buffer, plus
  // one whole 320x240 picture, unaligned.
  struct Trial {
    uint32_t keep;
    std::size_t bytes, pictureOffset, targetOffset;
  };
  std::vector<Trial> trials;
  for (int n = 0; n < 400; ++n) {
    trials.push_back(
        {static_cast<uint32_t>(byte(random)), length(random), offset(random), offset(random)});
  }
  trials.push_back({201, 307200, 3, 5});
  for (const uint32_t keep : {0u, 1u, 128u, 254u, 255u}) trials.push_back({keep, 1000, 1, 2});

  for (const Trial& trial : trials) {
    std::vector<uint8_t> picture(trial.bytes + trial.pictureOffset);
    std::vector<uint8_t> start(trial.bytes + trial.targetOffset + 8);
    for (auto& b : picture) b = static_cast<uint8_t>(byte(random));
    for (auto& b : start) b = static_cast<uint8_t>(byte(random));
    std::vector<uint8_t> expected = start;
    kernels[0].Run(trial.keep, picture.data() + trial.pictureOffset,
                   expected.data() + trial.targetOffset, trial.bytes);
    for (const BlendKernel* kernel : KernelsAndDispatch()) {
      std::vector<uint8_t> target = start;
      RunBlend(kernel, trial.keep, picture.data() + trial.pictureOffset,
               target.data() + trial.targetOffset, trial.bytes);
      ASSERT_EQ(target, expected) << NameOf(kernel) << " keep " << trial.keep << " bytes "
                                  << trial.bytes << " offsets " << trial.pictureOffset << ", "
                                  << trial.targetOffset;
    }
  }
}

// Every keep against every pair of bytes, held to the formula itself: the SIMD kernels split
// the weights differently on either side of keep 128, so each keep is its own case. The
// target starts one byte past a 64-byte boundary so the unaligned head and tail are covered.
TEST(BlendPicture, EveryKeepAndEveryBytePairFollowTheFormula) {
  constexpr std::size_t kPairs = 256 * 256;
  std::vector<uint8_t> picture(kPairs);
  for (std::size_t n = 0; n < kPairs; ++n) picture[n] = static_cast<uint8_t>(n >> 8);
  for (const BlendKernel* kernel : KernelsAndDispatch()) {
    for (uint32_t keep = 0; keep < 256; ++keep) {
      std::vector<uint8_t> buffer(kPairs + 128);
      uint8_t* const target =
          buffer.data() + (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64 + 1;
      for (std::size_t n = 0; n < kPairs; ++n) target[n] = static_cast<uint8_t>(n);
      RunBlend(kernel, keep, picture.data(), target, kPairs);
      for (std::size_t n = 0; n < kPairs; ++n) {
        const uint32_t p = picture[n], t = n & 255;
        ASSERT_EQ(target[n], (p * (255 - keep) + t * keep) >> 8)
            << NameOf(kernel) << " keep " << keep << " picture " << p << " target " << t;
      }
    }
  }
}

TEST(BlendPicture, BlendsInPlaceWhenPictureIsTheTarget) {
  std::vector<uint8_t> buffer(1000);
  for (std::size_t n = 0; n < buffer.size(); ++n) buffer[n] = static_cast<uint8_t>(n * 7);
  std::vector<uint8_t> expected = buffer;
  for (auto& b : expected) b = static_cast<uint8_t>(b * 255 >> 8);  // p * (255 - k) + p * k
  for (const BlendKernel* kernel : KernelsAndDispatch()) {
    std::vector<uint8_t> target = buffer;
    RunBlend(kernel, 90, target.data(), target.data(), 1000);
    EXPECT_EQ(target, expected) << NameOf(kernel);
  }
}

TEST(BlendPicture, ThePickedKernelIsTheWidestTheProcessorRuns) {
  const auto kernels = AvailableBlendKernels();
  EXPECT_STREQ(ChosenBlendKernel().Name, kernels.back().Name);
#if defined(__x86_64__)
  // SSE2 is part of x86-64, so the plain loop is never what ships there.
  EXPECT_STRNE(ChosenBlendKernel().Name, "reference");
  if (__builtin_cpu_supports("avx512bw")) {
    EXPECT_STREQ(ChosenBlendKernel().Name, "avx512bw");
  } else if (__builtin_cpu_supports("avx2")) {
    EXPECT_STREQ(ChosenBlendKernel().Name, "avx2");
  }
#elif defined(__wasm_simd128__)
  // The browser build runs its WebAssembly SIMD kernel, not the plain loop.
  EXPECT_STREQ(ChosenBlendKernel().Name, "simd128");
#endif
}

// The doubled blend against BlendPicture over a doubled copy made here, at picture widths
// that fit one stretch, an odd one and one wider than a stretch, with counts that end at the
// picture's end, inside a row, between two rows of a pair and inside a group of 8. The
// picture is allocated to its exact size, so a read past it trips the address sanitizer.
TEST(BlendDoubledPicture, GivesTheBytesOfABlendFromADoubledCopy) {
  struct Case {
    int32_t width, height;
    std::size_t byteCount;  // SIZE_MAX: the whole doubled picture
    uint32_t keep;
  };
  const Case cases[] = {
      {320, 240, SIZE_MAX, 0},
      {320, 240, SIZE_MAX, 128},
      {320, 240, SIZE_MAX, 255},
      {320, 240, 640 * 4 * 7 + 1000, 77},
      {320, 240, 640 * 4 * 2 + 13, 200},
      {3, 5, SIZE_MAX, 90},
      {3, 5, 6 * 4 * 3 + 4, 90},
      {700, 3, SIZE_MAX, 31},
      {700, 3, 1400 * 4 + 4100, 31},
      {320, 240, 0, 128},
      {320, 240, 7, 128},
  };
  std::mt19937 random(26);
  for (const Case& c : cases) {
    const auto width = static_cast<std::size_t>(c.width);
    const auto height = static_cast<std::size_t>(c.height);
    const std::size_t doubledBytes = 16 * width * height;
    const std::size_t byteCount = std::min(c.byteCount, doubledBytes);
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " bytes " << byteCount << " keep " << c.keep);
    std::vector<uint32_t> picture(width * height);
    for (uint32_t& p : picture) p = static_cast<uint32_t>(random());
    std::vector<uint32_t> doubled(4 * width * height);
    for (std::size_t y = 0; y < 2 * height; ++y) {
      for (std::size_t x = 0; x < 2 * width; ++x) {
        doubled[y * 2 * width + x] = picture[y / 2 * width + x / 2];
      }
    }
    // One byte in, so the target's alignment differs from the doubled copy's.
    std::vector<uint8_t> expected(doubledBytes + 1);
    for (uint8_t& b : expected) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> actual = expected;
    BlendPicture(c.keep, doubled.data(), expected.data() + 1, byteCount);
    BlendDoubledPicture(c.keep, picture.data(), c.width, actual.data() + 1, byteCount);
    EXPECT_EQ(actual, expected);
  }
  std::vector<uint32_t> target(4, 0x01020304u);
  BlendDoubledPicture(0, nullptr, 0, target.data(), 16);
  EXPECT_EQ(target, std::vector<uint32_t>(4, 0x01020304u));
}

class ScreenBufferTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetSharedState(); }
};

TEST_F(ScreenBufferTest, ClearingSetsExactlyTheScreenToBlack) {
  for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 480}}) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    std::vector<uint32_t> memory(pixels + 4, 0xDEADBEEF);
    Screen.ScreenWidth = width;
    Screen.ScreenHeight = height;
    Screen.ScreenBuffer = memory.data();
    ClearScreenBuffer();
    EXPECT_EQ(std::count(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(pixels), 0u),
              static_cast<std::ptrdiff_t>(pixels));
    EXPECT_EQ(
        std::count(memory.begin() + static_cast<std::ptrdiff_t>(pixels), memory.end(), 0xDEADBEEFu),
        4);
  }
}

TEST_F(ScreenBufferTest, ClearingWithoutABufferDoesNothing) {
  Screen.ScreenWidth = 640;
  Screen.ScreenHeight = 480;
  Screen.ScreenBuffer = nullptr;
  ClearScreenBuffer();
  ClearScreenBuffer(nullptr, 100);
  SUCCEED();  // reaching here without a fault is the point
}

TEST_F(ScreenBufferTest, PictureOverClearedBufferKeepsFourthByteZero) {
  std::mt19937 random(7);
  std::vector<uint32_t> picture(320 * 240);
  for (auto& pixel : picture) pixel = random() & 0x00FFFFFFu;
  std::vector<uint32_t> screen(320 * 240, 0xFFFFFFFFu);
  Screen = {320, 240, screen.data(), {}};
  ClearScreenBuffer();
  BlendPicture(0, picture.data(), Screen.ScreenBuffer, 320 * 240 * 4);
  for (std::size_t n = 0; n < screen.size(); ++n) {
    uint32_t expected = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      expected |= (((picture[n] >> shift) & 255u) * 255u >> 8) << shift;
    }
    ASSERT_EQ(screen[n], expected) << "pixel " << n;
  }
}

}  // namespace
}  // namespace ket
