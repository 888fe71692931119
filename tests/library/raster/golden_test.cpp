// A fixed scene with every filler, an arrow burst and a picture strip, hashed at both
// target sizes. Any change in rounding, clipping, addressing or pixel rules moves the hash.
//
// To regenerate after an intended change: run
//   build/bin/test_raster_golden --gtest_filter='*Golden*'
// read the new hashes it prints, check the pictures it writes with KET_GOLDEN_DUMP=1
// (scene_WxH.ppm in the working directory), and paste the hashes into kGoldenHashes.
#include <gtest/gtest.h>

#include "golden.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/screen.h"
#include "library/raster/raster.h"
#include "raster_fixture.h"

namespace ket {
namespace {

using raster_test::GuardedTarget;
using raster_test::UseScreen;

// The expected hash of the scene at one target size. The test draws the scene once for each entry.
struct Golden {
  int32_t width, height;
  uint64_t hash;
};
constexpr std::array<Golden, 2> kGoldenHashes = {{
    {320, 240, 0xbe278d1bf255c30cull},
    {640, 480, 0xb671fc6c29254939ull},
}};

// Deterministic 0x00RRGGBB noise with some structure, so the addressing shows in the hash.
std::vector<uint32_t> MakeTexels(size_t count, uint32_t seed) {
  // A xorshift generator, which needs a non-zero seed: from 0 it would yield only zeros and leave
  // just the checkerboard.
  std::vector<uint32_t> texels(count);
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Bit 4 of the index flips every 16 texels and bit 12 every 4,096, which is 16 rows of 256, so
    // a 256-wide texture gets 16x16 squares.
    const auto checker = static_cast<uint32_t>(((i >> 4) ^ (i >> 12)) & 1u) * 0x606060u;
    // The mask limits each channel to 0x9F, and 0x9F + 0x60 is 0xFF, so the addition cannot carry
    // into the next channel.
    texels[i] = (state & 0x9F9F9Fu) + checker;
  }
  return texels;
}

// Only the screen position is scaled. Depth and texture coordinates stay the same, so the larger
// target shows the same scene with the texture stretched.
PolyVertex Corner(int32_t scale, int32_t x, int32_t y, int32_t z, int32_t u, int32_t v) {
  return {x * scale, y * scale, z, u << 16, v << 16};
}

// The order of the calls is part of the expected result: the triangles overlap, and the blending
// fillers read what earlier ones drew.
void DrawScene(GuardedTarget& target, const std::vector<uint32_t>& texture,
               std::vector<uint32_t>& picture) {
  const int32_t width = target.Width(), height = target.Height();
  // 1 for the 320-wide target and 2 for the 640-wide one.
  const int32_t s = width / 320;
  UseScreen(width, height, target.Pixels());
  uint32_t* pixels = target.Pixels();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // A gradient, red rising to the right and green downwards, so that results which mix with
      // the target depend on position.
      pixels[y * width + x] =
          static_cast<uint32_t>((x * 255 / width) << 16 | (y * 255 / height) << 8 | 0x40);
    }
  }
  // The scene's own depths: nearer toward the top left.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Dividing by s gives pixel (2x, 2y) of the large target the depth of (x, y) in the small
      // one. The values run from 0 to about 22,000, across the range of the triangles' depths, so
      // parts of them are hidden.
      Raster.DepthBuffer[static_cast<size_t>(y * width + x)] = (x + y) * 40 / s;
    }
  }
  const uint32_t* tex = texture.data();
  // Several of the triangles, starting with this one at x = -30, cross a side of the target, which
  // brings clipping into the hash.
  FillTextured(Corner(s, -30, 10, 0, 0, 0), Corner(s, 120, 30, 0, 300, 20),
               Corner(s, 40, 110, 0, 30, 200), pixels, tex);
  FillTexturedDepth(Corner(s, 150, -20, 3000, 10, 10), Corner(s, 330, 60, 9000, 250, 40),
                    Corner(s, 200, 120, 20000, 60, 240), pixels, tex);
  FillTexturedDepthLit(Corner(s, 10, 120, 500, 0, 0), Corner(s, 110, 130, 6000, 255, 0),
                       Corner(s, 60, 250, 16000, 128, 255), pixels, tex, 170);
  FillTexturedDepthHalf(Corner(s, 180, 130, 100, 5, 5), Corner(s, 300, 140, 15000, 200, 30),
                        Corner(s, 240, 230, 4000, 90, 220), pixels, tex);
  FillTexturedHalf(Corner(s, 90, 60, 0, -40, 7), Corner(s, 210, 80, 0, 400, 60),
                   Corner(s, 150, 170, 0, 100, 300), pixels, tex);
  FillTexturedSub(Corner(s, 260, 10, 0, 0, 0), Corner(s, 340, 100, 0, 90, 90),
                  Corner(s, 230, 110, 0, 0, 180), pixels, tex);
  FillTexturedAdd(Corner(s, 20, 200, 0, 0, 100), Corner(s, 140, 245, 0, 255, 100),
                  Corner(s, 70, 160, 0, 128, 10), pixels, tex);
  FillTexturedAddScaled(Corner(s, 120, 180, 0, 0, 0), Corner(s, 220, 190, 0, 255, 0),
                        Corner(s, 160, 260, 0, 60, 255), pixels, tex, 90);
  FillFlatBlend(Corner(s, 40, 40, 0, 0, 0), Corner(s, 280, 70, 0, 0, 0),
                Corner(s, 160, 200, 0, 0, 0), pixels, 0xFF2060A0, 100);
  FillFlatAdd(Corner(s, 300, 150, 0, 0, 0), Corner(s, 360, 260, 0, 0, 0),
              Corner(s, 250, 239, 0, 0, 0), pixels, 0x00403010, 200);

  // Starting from a default state keeps settings left by other code out of the picture.
  RasterScene = RasterSceneState{};
  RasterScene.ArrowCount = 5;
  RasterScene.SteerAngle = 0.7f;
  for (const int32_t time : {0, 40, 80}) {
    DrawArrowBurst(width / 2, height / 2, time, 180, pixels);
  }
  // Stores a bare pointer, so the picture must stay alive until the strip has been drawn.
  Screen.PictureTable[2] = picture.data();
  DrawPictureStrip(60, 30, width / 2, height * 3 / 4, 0.4f, 0.5f, 2, 200, pixels);
}

// Writes a binary PPM, three bytes per pixel in red, green, blue order, dropping the top byte. The
// file is opened in binary mode because text mode on Windows would expand bytes equal to 0x0A.
void DumpPpm(const GuardedTarget& target, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  // A file that cannot be opened is skipped silently, leaving the test result to the hash alone.
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", target.Width(), target.Height());
  for (size_t i = 0; i < target.Size(); ++i) {
    const uint32_t p = target.Pixels()[i];
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                  static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

TEST(RasterGolden, FixedSceneMatchesTheCheckedInHash) {
  const auto texture = MakeTexels(65536, 0x1234567u);
  auto picture = MakeTexels(320 * 240, 0x89ABCDEu);
  for (const Golden& golden : kGoldenHashes) {
    SCOPED_TRACE(std::to_string(golden.width) + "x" + std::to_string(golden.height));
    GuardedTarget target(golden.width, golden.height, 0);
    DrawScene(target, texture, picture);
    // Stops before hashing if a draw went outside the target, since the hash covers only the
    // pixels between the guards.
    ASSERT_TRUE(target.GuardsIntact());
    const uint64_t hash = golden::Fnv1aPixels(target.Pixels(), target.Size());
    // Setting the variable to any value turns the dump on. It happens before the comparison, so
    // the picture is available when the hash differs.
    if (std::getenv("KET_GOLDEN_DUMP") != nullptr) {
      DumpPpm(target, "scene_" + std::to_string(golden.width) + "x" +
                          std::to_string(golden.height) + ".ppm");
    }
    // EXPECT lets the loop go on, so one run prints the new hashes for both sizes.
    EXPECT_EQ(hash, golden.hash) << "scene hash at " << golden.width << "x" << golden.height
                                 << " is 0x" << std::hex << hash
                                 << "; if the change is intended, put this value in kGoldenHashes "
                                 << "(tests/library/raster/golden_test.cpp)";
  }
}

}  // namespace
}  // namespace ket
