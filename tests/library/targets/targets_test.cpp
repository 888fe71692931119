// Every drawing routine's target form against its screen-wide form: drawn into a window of
// a larger buffer (its pitch wider than its width) with contexts of its own, it writes
// exactly the bytes the screen-wide form writes into a screen of the window's size, and
// nothing outside the window.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/screen.h"
#include "common/target.h"
#include "library/gridfx/grid.h"
#include "library/gridfx/sprites.h"
#include "library/image/light_rays.h"
#include "library/raster/raster.h"
#include "library/raytracer/raytracer.h"

namespace ket {
namespace {

// Noise that fills a buffer the same way wherever it starts: pixel (x, y) of a picture.
uint32_t Noise(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^
               seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h & 0x00FFFFFFu;
}

std::vector<uint32_t> NoisePicture(int32_t width, int32_t height, uint32_t seed) {
  std::vector<uint32_t> p(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) p[static_cast<size_t>(y * width + x)] = Noise(x, y, seed);
  }
  return p;
}

// A shade table of the usual layout: row `level`, channel c at level * 256 + c.
std::vector<uint8_t> ShadeTable() {
  std::vector<uint8_t> table(65536);
  for (int level = 0; level < 256; ++level) {
    for (int c = 0; c < 256; ++c)
      table[static_cast<size_t>(level * 256 + c)] = static_cast<uint8_t>((c * level) >> 8);
  }
  return table;
}

// The two runs of one case: a screen of width x height drawn by the screen-wide form, and
// the same picture as a window at (kLeft, kTop) of a larger buffer drawn by the target form.
class WindowAndScreen {
 public:
  static constexpr int32_t kLeft = 13, kTop = 7, kMargin = 29;

  WindowAndScreen(int32_t width, int32_t height)
      : width_(width),
        height_(height),
        bufferWidth_(width + kLeft + kMargin),
        buffer_(NoisePicture(bufferWidth_, height + kTop + kMargin, 1)),
        before_(buffer_),
        screen_(static_cast<size_t>(width) * static_cast<size_t>(height)) {
    // The screen starts as the window does.
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        screen_[static_cast<size_t>(y * width + x)] = Noise(x + kLeft, y + kTop, 1);
      }
    }
    saved_ = Screen;
    Screen.ScreenWidth = width;
    Screen.ScreenHeight = height;
    Screen.ScreenBuffer = screen_.data();
  }
  ~WindowAndScreen() { Screen = saved_; }
  WindowAndScreen(const WindowAndScreen&) = delete;
  WindowAndScreen& operator=(const WindowAndScreen&) = delete;

  Target Window() {
    const Target whole{buffer_.data(), bufferWidth_, height_ + kTop + kMargin, bufferWidth_};
    return whole.Window(kLeft, kTop, width_, height_);
  }
  uint32_t* ScreenPixels() { return screen_.data(); }

  // The window holds what the screen holds, and the rest of the buffer is untouched.
  void ExpectSameBytes() const {
    int32_t windowDiffers = 0, outsideWritten = 0, changed = 0;
    const int32_t bufferHeight = height_ + kTop + kMargin;
    for (int32_t y = 0; y < bufferHeight; ++y) {
      for (int32_t x = 0; x < bufferWidth_; ++x) {
        const auto i = static_cast<size_t>(y * bufferWidth_ + x);
        const bool inside = x >= kLeft && x < kLeft + width_ && y >= kTop && y < kTop + height_;
        if (!inside) {
          outsideWritten += buffer_[i] != before_[i];
          continue;
        }
        changed += buffer_[i] != before_[i];
        const uint32_t expected = screen_[static_cast<size_t>((y - kTop) * width_ + x - kLeft)];
        windowDiffers += buffer_[i] != expected;
      }
    }
    EXPECT_EQ(windowDiffers, 0);
    EXPECT_EQ(outsideWritten, 0);
    EXPECT_GT(changed, 0) << "the case drew nothing, so it shows nothing";
  }

 private:
  int32_t width_, height_, bufferWidth_;
  std::vector<uint32_t> buffer_, before_, screen_;
  ScreenState saved_;
};

// One filler in both forms, called with the same trailing arguments (`tex` names the
// texture; the flat fillers take a colour and weight instead). The two forms order their
// leading arguments differently, so each row writes the call once and this spells out both.
#define BOTH_FORMS(label, fill, ...)                                                    \
  Filler {                                                                              \
    label,                                                                              \
        [](RasterState& r, const Target& t, PolyVertex a, PolyVertex b, PolyVertex c,   \
           [[maybe_unused]] const uint32_t* tex) { fill(r, t, a, b, c, __VA_ARGS__); }, \
        [](PolyVertex a, PolyVertex b, PolyVertex c, uint32_t* t,                       \
           [[maybe_unused]] const uint32_t* tex) { fill(a, b, c, t, __VA_ARGS__); }     \
  }

TEST(TargetForms, FillersDrawTheScreenWideBytesIntoAWindow) {
  using ContextFill =
      void (*)(RasterState&, const Target&, PolyVertex, PolyVertex, PolyVertex, const uint32_t*);
  using ScreenFill = void (*)(PolyVertex, PolyVertex, PolyVertex, uint32_t*, const uint32_t*);
  struct Filler {
    const char* name;
    ContextFill context;
    ScreenFill screen;
  };
  const std::vector<Filler> fillers = {
      BOTH_FORMS("textured", FillTextured, tex),
      BOTH_FORMS("depth", FillTexturedDepth, tex),
      BOTH_FORMS("depth lit", FillTexturedDepthLit, tex, 130),
      BOTH_FORMS("depth half", FillTexturedDepthHalf, tex),
      BOTH_FORMS("half", FillTexturedHalf, tex),
      BOTH_FORMS("sub", FillTexturedSub, tex),
      BOTH_FORMS("add", FillTexturedAdd, tex),
      BOTH_FORMS("add scaled", FillTexturedAddScaled, tex, 77),
      BOTH_FORMS("flat blend", FillFlatBlend, 0x30C0F0, 140),
      BOTH_FORMS("flat add", FillFlatAdd, 0xF08020, 200),
  };
  const std::vector<uint32_t> texture = NoisePicture(256, 256, 2);
  // Depths that let about half the pixels through, laid out width by width.
  const auto fillDepths = [](RasterState& r) {
    for (size_t i = 0; i < r.DepthBuffer.size(); ++i) {
      r.DepthBuffer[i] = static_cast<int32_t>((i * 7919) % 200);
    }
  };
  for (const std::array<int32_t, 2> size : {std::array<int32_t, 2>{320, 240}, {640, 480}}) {
    const int32_t width = size[0], height = size[1];
    // Hanging off the left, top and bottom edges, so every span is clipped somewhere.
    std::array<PolyVertex, 3> t{};
    MakeTriangleZ(t, -40, height / 8, 100, 0, 0, width - 30, -20, 100, 255, 40, width / 2,
                  height + 30, 100, 90, 255);
    for (const Filler& f : fillers) {
      SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(width));
      WindowAndScreen run(width, height);
      ResetEdgeTables();
      fillDepths(Raster);
      f.screen(t[0], t[1], t[2], run.ScreenPixels(), texture.data());
      const auto raster = std::make_unique<RasterState>();
      ResetEdgeTables(*raster);
      fillDepths(*raster);
      f.context(*raster, run.Window(), t[0], t[1], t[2], texture.data());
      run.ExpectSameBytes();
      // Both leave their edge tables empty for the next triangle.
      for (int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(raster->LeftX[static_cast<size_t>(y)], kEmptyLeftX) << "row " << y;
        ASSERT_EQ(raster->RightX[static_cast<size_t>(y)], kEmptyRightX) << "row " << y;
      }
    }
  }
}

#undef BOTH_FORMS

TEST(TargetForms, SceneRoutinesDrawTheScreenWideBytesIntoAWindow) {
  const std::vector<uint32_t> texture = NoisePicture(256, 256, 3);
  const std::vector<uint8_t> shade = ShadeTable();
  struct Case {
    const char* name;
    int32_t width, height;
    std::function<void(uint32_t* screen)> screenWide;
    std::function<void(const Target& window)> targetForm;
  };
  // Scene state of the screen-wide runs, and of the target-form runs.
  RasterSceneState arrows{};
  RayTracerState tracer;
  std::vector<GridNode> nodes(kGridNodes);
  std::vector<Vector3> directions(kGridNodes);
  for (int32_t j = 0; j < kGridRows; ++j) {
    for (int32_t i = 0; i < kGridColumns; ++i) {
      directions[static_cast<size_t>(j * kGridColumns + i)] = {
          static_cast<float>(i * 8 - 160), static_cast<float>(j * 8 - 120), 180.0f};
    }
  }
  MapTunnel(0.1f, 0.2f, 0.7f, directions.data(), nodes.data());
  const std::vector<uint32_t> source = NoisePicture(640, 480, 4);
  const auto resetArrows = [&](RasterSceneState& s) {
    s = RasterSceneState{};
    s.ArrowCount = 20;
    s.SteerAngle = 0.6f;
  };
  const std::vector<Case> cases = {
      {"arrow burst, three frames", 640, 480,
       [&](uint32_t* screen) {
         ResetEdgeTables();
         resetArrows(RasterScene);
         for (int32_t k = 0; k < 3; ++k) DrawArrowBurst(300, 250, 1000 + 40 * k, 256, screen);
       },
       [&](const Target& window) {
         const auto raster = std::make_unique<RasterState>();
         ResetEdgeTables(*raster);
         resetArrows(arrows);
         for (int32_t k = 0; k < 3; ++k) {
           DrawArrowBurst(*raster, arrows, window, 300, 250, 1000 + 40 * k, 256);
         }
         EXPECT_EQ(arrows.Spin, RasterScene.Spin);
         EXPECT_EQ(arrows.SpinVelocity, RasterScene.SpinVelocity);
       }},
      {"picture strip", 640, 480,
       [&](uint32_t* screen) {
         ResetEdgeTables();
         Screen.PictureTable[5] = const_cast<uint32_t*>(texture.data());
         DrawPictureStrip(40, 30, 320, 200, 0.4f, 0.8f, 5, 180, screen);
         Screen.PictureTable[5] = nullptr;
       },
       [&](const Target& window) {
         const auto raster = std::make_unique<RasterState>();
         ResetEdgeTables(*raster);
         DrawPictureStrip(*raster, window, texture.data(), 40, 30, 320, 200, 0.4f, 0.8f, 180);
       }},
      {"traced spheres at 320", 320, 240,
       [&](uint32_t* screen) {
         ResetRayTracer();
         RayTracer.TraceTexture = texture.data();
         RayTracer.ShadeTable = shade.data();
         RenderTracedFrame(screen, 0.2f, 0.1f, 0.3f, 2500);
       },
       [&](const Target& window) {
         ResetRayTracer(tracer);
         tracer.TraceTexture = texture.data();
         tracer.ShadeTable = shade.data();
         RenderTracedFrame(tracer, window, 0.2f, 0.1f, 0.3f, 2500);
         EXPECT_EQ(tracer.RaysTraced, RayTracer.RaysTraced);
       }},
      {"traced spheres at 640", 640, 480,
       [&](uint32_t* screen) {
         ResetRayTracer();
         RayTracer.TraceTexture = texture.data();
         RayTracer.ShadeTable = shade.data();
         RenderTracedFrame(screen, -0.4f, 0.0f, 1.1f, 7100);
       },
       [&](const Target& window) {
         ResetRayTracer(tracer);
         tracer.TraceTexture = texture.data();
         tracer.ShadeTable = shade.data();
         RenderTracedFrame(tracer, window, -0.4f, 0.0f, 1.1f, 7100);
       }},
      {"grid", 320, 240,
       [&](uint32_t* screen) { RenderGrid(screen, nodes.data(), texture.data(), shade.data()); },
       [&](const Target& window) {
         RenderGrid(window, nodes.data(), texture.data(), shade.data());
       }},
      {"scaled blits", 640, 480,
       [&](uint32_t* screen) {
         BlitScaled(600, 10, 20, 400, 5, 7, 630, 470, source.data(), screen);
         BlitScaledKeyed(0, 0, 639, 479, 100, 100, 300, 200, source.data(), screen);
         BlitScaledAdditive(0, 0, 255, 255, 50, 60, 500, 300, texture.data(), screen, 150);
       },
       [&](const Target& window) {
         // The source is a window of a larger picture too.
         std::vector<uint32_t> wide(static_cast<size_t>(700 * 500), 0xABCDEFu);
         for (int32_t y = 0; y < 480; ++y) {
           std::copy_n(source.begin() + y * 640, 640, wide.begin() + (y + 9) * 700 + 31);
         }
         const PictureView from{wide.data() + 9 * 700 + 31, 640, 480, 700};
         BlitScaled(window, from, 600, 10, 20, 400, 5, 7, 630, 470);
         BlitScaledKeyed(window, from, 0, 0, 639, 479, 100, 100, 300, 200);
         BlitScaledAdditive(window, texture.data(), 0, 0, 255, 255, 50, 60, 500, 300, 150);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowAndScreen run(c.width, c.height);
    c.screenWide(run.ScreenPixels());
    c.targetForm(run.Window());
    run.ExpectSameBytes();
  }
  Screen = ScreenState{};
  ResetRayTracer();
  RasterScene = RasterSceneState{};
}

TEST(TargetForms, LightRaysExpandIntoAWindowAsIntoTheirOwnBuffer) {
  constexpr int32_t kWidth = 320, kHeight = 240;
  std::vector<uint8_t> mask(64000);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i / 320 + i % 320) % 37 == 0;
  LightRays rays;
  rays.Pixels = static_cast<uint8_t*>(std::calloc(kWidth * kHeight, 1));
  ASSERT_NE(rays.Pixels, nullptr);
  rays.BufferWidth = kWidth;
  rays.BufferHeight = kHeight;
  rays.Mask = mask.data();
  rays.Prepare();
  for (int k = 0; k < 4; ++k) rays.CastRays(1);
  WindowAndScreen run(kWidth, kHeight);
  rays.ExpandToColour(run.ScreenPixels());
  rays.ExpandToColour(run.Window());
  run.ExpectSameBytes();

  // A target smaller than the buffer gets the part they share, and nothing past it.
  std::vector<uint32_t> small(static_cast<size_t>(100 * 50), 0x123456u);
  rays.ExpandToColour(Target{small.data(), 90, 40, 100});
  for (int32_t y = 0; y < 50; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      const uint32_t expected = x < 90 && y < 40 ? run.ScreenPixels()[y * kWidth + x] : 0x123456u;
      ASSERT_EQ(small[static_cast<size_t>(y * 100 + x)], expected) << x << "," << y;
    }
  }
}

TEST(TargetForms, AGridTooSmallForItsAreaIsLeftUntouched) {
  const std::vector<uint32_t> texture = NoisePicture(256, 256, 5);
  const std::vector<uint8_t> shade = ShadeTable();
  std::vector<GridNode> nodes(kGridNodes, GridNode{1 << 16, 2 << 16, 200 << 16});
  for (const std::array<int32_t, 2> size : {std::array<int32_t, 2>{319, 240}, {320, 239}}) {
    const int32_t width = size[0], height = size[1];
    std::vector<uint32_t> pixels(static_cast<size_t>(320 * 240), 0x5A5A5Au);
    RenderGrid(Target{pixels.data(), width, height, 320}, nodes.data(), texture.data(),
               shade.data());
    EXPECT_TRUE(
        std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0x5A5A5Au; }))
        << width << "x" << height;
  }
}

}  // namespace
}  // namespace ket
