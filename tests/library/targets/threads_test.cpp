// Two threads, each with contexts and a target of its own, draw at the same time and get
// the bytes they get one after the other. Under ThreadSanitizer (the tsan preset) the same
// run also shows that the two share nothing they write.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "common/target.h"
#include "library/gridfx/grid.h"
#include "library/gridfx/sprites.h"
#include "library/image/filters.h"
#include "library/image/light_rays.h"
#include "library/raster/raster.h"
#include "library/raytracer/raytracer.h"

namespace ket {
namespace {

// What both threads read and nobody writes.
struct SharedTables {
  SharedTables() : texture(65536), shade(65536), mask(64000) {
    for (uint32_t i = 0; i < texture.size(); ++i) {
      texture[i] = (i * 2654435761u >> 8) & 0x00FFFFFFu;
    }
    for (int level = 0; level < 256; ++level) {
      for (int c = 0; c < 256; ++c)
        shade[static_cast<size_t>(level * 256 + c)] = static_cast<uint8_t>((c * level) >> 8);
    }
    // A band across the middle rows: opaque between rows 80 and 120.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = i / 320 >= 80 && i / 320 < 120;
  }
  std::vector<uint32_t> texture;
  std::vector<uint8_t> shade;
  std::vector<uint8_t> mask;
};

// One user of the library: its contexts, and a few frames of every effect family into its
// own target. `seed` makes the two users' pictures differ.
std::vector<uint32_t> DrawFrames(const SharedTables& shared, int32_t width, int32_t height,
                                 int32_t seed) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  const Target target{pixels.data(), width, height, width};
  const auto raster = std::make_unique<RasterState>();
  ResetEdgeTables(*raster);
  RasterSceneState arrows{};
  arrows.ArrowCount = 16 + seed;
  RayTracerState tracer;
  tracer.TraceTexture = shared.texture.data();
  tracer.ShadeTable = shared.shade.data();
  LightRays rays;
  rays.Pixels = static_cast<uint8_t*>(std::calloc(pixels.size(), 1));
  rays.BufferWidth = width;
  rays.BufferHeight = height;
  rays.Mask = shared.mask.data();
  rays.Prepare();
  std::vector<Vector3> directions(kGridNodes);
  for (int32_t j = 0; j < kGridRows; ++j) {
    for (int32_t i = 0; i < kGridColumns; ++i) {
      directions[static_cast<size_t>(j * kGridColumns + i)] = {
          static_cast<float>(i * 8 - 160), static_cast<float>(j * 8 - 120), 170.0f};
    }
  }
  std::vector<GridNode> nodes(kGridNodes);
  std::vector<uint32_t> area(static_cast<size_t>(kGridAreaWidth * kGridAreaHeight));
  const Target gridArea{area.data(), kGridAreaWidth, kGridAreaHeight, kGridAreaWidth};

  std::vector<uint32_t> frames;
  for (int32_t frame = 0; frame < 3; ++frame) {
    const int32_t time = 700 * frame + 300 * seed;
    // Traced spheres, then an arrow burst and a textured triangle over them.
    const auto s = static_cast<float>(seed), f = static_cast<float>(frame);
    RenderTracedFrame(tracer, target, 0.1f * s, 0.0f, 0.2f * f, time);
    arrows.SteerAngle = 0.3f * f;
    DrawArrowBurst(*raster, arrows, target, width / 2, height / 2, time, 200);
    std::array<PolyVertex, 3> t{};
    MakeTriangleZ(t, 10 + seed, 20, 5, 0, 0, width - 40, 60, 5, 255, 0, width / 3, height - 10, 5,
                  0, 255);
    FillTexturedDepthLit(*raster, target, t[0], t[1], t[2], shared.texture.data(), 180);
    frames.insert(frames.end(), pixels.begin(), pixels.end());
    // A grid tunnel scaled up, light rays, and a filter over the rays.
    MapTunnel(0.1f * s, 0.1f, 0.3f * f, directions.data(), nodes.data());
    RenderGrid(gridArea, nodes.data(), shared.texture.data(), shared.shade.data());
    BlitScaled(target, gridArea, 0, 0, kGridAreaWidth - 1, kGridAreaHeight - 1, 0, 0, width - 1,
               height - 1);
    frames.insert(frames.end(), pixels.begin(), pixels.end());
    rays.Phase = 0.5f * s;
    rays.CastRays(frame % 2);
    rays.ExpandToColour(target);
    ScaleChannels(pixels.data(), static_cast<int32_t>(pixels.size()), 1.2f, 0.9f, 0.8f);
    frames.insert(frames.end(), pixels.begin(), pixels.end());
  }
  return frames;
}

TEST(Threads, TwoUsersWithTheirOwnContextsDrawAtOnceAsOneAfterTheOther) {
  const SharedTables shared;
  for (const std::array<int32_t, 2> size : {std::array<int32_t, 2>{320, 240}, {640, 480}}) {
    const int32_t width = size[0], height = size[1];
    SCOPED_TRACE(width);
    const std::vector<uint32_t> firstAlone = DrawFrames(shared, width, height, 1);
    const std::vector<uint32_t> secondAlone = DrawFrames(shared, width, height, 2);
    ASSERT_NE(firstAlone, secondAlone);  // otherwise a mix-up could not show

    std::vector<uint32_t> first, second;
    std::thread other([&] { second = DrawFrames(shared, width, height, 2); });
    first = DrawFrames(shared, width, height, 1);
    other.join();
    EXPECT_TRUE(first == firstAlone);
    EXPECT_TRUE(second == secondAlone);
  }
}

}  // namespace
}  // namespace ket
