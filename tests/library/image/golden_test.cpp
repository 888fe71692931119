// Golden frames of the image library, hashed. When a change to the output is intended,
// run `KET_PRINT_GOLDEN=1 build/bin/test_image --gtest_filter='ImageGolden*'`, review the
// change, and paste the printed values over the constants below.
#include <gtest/gtest.h>

#include "golden.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/screen.h"
#include "library/image/filters.h"
#include "library/image/light_rays.h"
#include "library/image/pictures.h"

namespace ket {
namespace {

using golden::ExpectGolden;
using golden::Fnv1a;

constexpr uint64_t kRays640 = 0xf0c5a6ba17b2da0bull;
constexpr uint64_t kRays320 = 0xb19196ff92da9945ull;
constexpr uint64_t kFilteredPicture = 0x7bbe3b2ef9a16236ull;

// A mask of two discs and a bar, 320 x 200.
std::vector<uint8_t> MakeMask() {
  std::vector<uint8_t> mask(64000, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool discA = (x - 110) * (x - 110) + (y - 90) * (y - 90) < 30 * 30;
      const bool discB = (x - 200) * (x - 200) + (y - 120) * (y - 120) < 18 * 18;
      const bool bar = y > 40 && y < 48 && x > 60 && x < 260;
      mask[static_cast<size_t>(y * 320 + x)] = (discA || discB || bar) ? 1 : 0;
    }
  }
  return mask;
}

// Chains every frame's colours and centre into one hash, each call taking the previous hash as its
// start, so the order of the frames counts too.
uint64_t RunRays(int32_t width, int32_t height, int frames) {
  const std::vector<uint8_t> mask = MakeMask();
  LightRays rays;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  rays.Pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
  rays.BufferWidth = width;
  rays.BufferHeight = height;
  rays.Mask = mask.data();
  // Prepare fills the tables and the palette and puts the spring at its start with Phase 1, so it
  // has to come before the first CastRays.
  rays.Prepare();
  std::vector<uint32_t> frame(bytes);
  uint64_t hash = Fnv1a(nullptr, 0);
  for (int i = 0; i < frames; ++i) {
    // A new Phase moves the spring's rest point, so the centre travels again in the second half of
    // the run. With 12 frames this happens at frame 6; CastRays gets a true flag on frames 0, 3, 6
    // and 9.
    if (i == frames / 2) rays.Phase = 2.5f;
    rays.CastRays(i % 3 == 0);
    rays.ExpandToColour(frame.data());
    hash = Fnv1a(frame.data(), frame.size() * 4, hash);
    hash = Fnv1a(&rays.CentreX, 4, hash);
    hash = Fnv1a(&rays.CentreY, 4, hash);
  }
  return hash;
}

TEST(ImageGolden, LightRayFrames) {
  ExpectGolden("kRays640", RunRays(640, 480, 12), kRays640);
  ExpectGolden("kRays320", RunRays(320, 240, 12), kRays320);
}

TEST(ImageGolden, BlurredFilteredResampledPicture) {
  ResetSharedState();
  constexpr int32_t kWidth = 320, kHeight = 240, kCount = kWidth * kHeight;
  // From malloc, because the picture is handed to a slot of PictureTable and the slot is released
  // with std::free.
  auto* picture = static_cast<uint32_t*>(std::malloc(kCount * 4));
  uint32_t state = 12345;
  for (int32_t i = 0; i < kCount; ++i) {
    // Xorshift noise from a fixed seed, the same on every run. The state must not start at 0,
    // which these shifts would keep at 0.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const int32_t x = i % kWidth, y = i / kWidth;
    // Smooth gradients with a little noise, so every filter moves some values.
    picture[i] = static_cast<uint32_t>((x * 255 / kWidth) << 16 | (y * 255 / kHeight) << 8 |
                                       ((x ^ y) & 255)) ^
                 (state & 0x0F0F0F0F);
  }
  std::vector<uint8_t> table(65536);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      // Row r is a power curve with exponent 0.5 + r / 128: row 64 is close to the identity, row
      // 40 (0.8125) brightens and row 90 (about 1.2) darkens.
      table[static_cast<size_t>(r * 256 + c)] =
          static_cast<uint8_t>(255.0 * std::pow(c / 255.0, 0.5 + r / 128.0));
    }
  }
  std::vector<uint32_t> copy(kCount);
  SmoothChannels(picture, kWidth, kHeight);
  SmoothChannelsWrapped(picture, kWidth, kHeight);
  ScaleChannels(picture, kCount, 1.3f, 0.8f, 1.1f);
  SquareChannels(picture, kCount, 200, 5.5f);
  MapChannels(picture, kCount, 40, -3.25f, table.data());
  MapChannelsCopy(picture, copy.data(), kCount, 300, 12.0f, table.data());
  MapScaleChannels(copy.data(), picture, kCount, 90, -20, 1.5f, 1.25f, 0.75f, table.data());
  Screen.PictureTable[3] = picture;
  // The second call reads from slot 3 what the first one left there, so the hash covers a shrink
  // to 203 x 157 and then an enlargement to 331 x 251.
  uint32_t* resampled = ResamplePicture(3, kWidth, kHeight, 203, 157);
  resampled = ResamplePicture(3, 203, 157, 331, 251);
  ExpectGolden("kFilteredPicture", Fnv1a(resampled, 331 * 251 * 4), kFilteredPicture);
  std::free(Screen.PictureTable[3]);
  Screen.PictureTable[3] = nullptr;
}

}  // namespace
}  // namespace ket
