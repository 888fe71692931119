// The example show's scenes. See scenes.h for the contract.
#include "scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/arith.h"
#include "common/pixel.h"
#include "common/screen.h"
#include "common/target.h"
#include "ket-show-tracks.h"
#include "library/gridfx/grid.h"
#include "library/gridfx/sprites.h"
#include "library/image/light_rays.h"
#include "library/raster/raster.h"
#include "library/raytracer/raytracer.h"
#include "showfx/blend.h"
#include "showfx/tables.h"

namespace myshow {

namespace {

constexpr int32_t kTextureSide = 256;
constexpr int32_t kMaskWidth = 320;  // the light rays' shape: a 320 x 200 map
constexpr int32_t kMaskHeight = 200;

// Everything the scenes own, made by PrepareScenes and dropped by ReleaseScenes.
struct SceneState {
  std::vector<uint8_t> Shade;
  std::vector<uint32_t> Texture;         // 256 x 256, 0x00RRGGBB
  std::vector<uint8_t> Mask;             // kMaskWidth x kMaskHeight, non-zero is opaque
  std::vector<ket::Vector3> Directions;  // one per grid node
  std::vector<ket::GridNode> Nodes;
  std::vector<uint32_t> GridArea;  // the grid's 320 x 240 area before it is scaled up
  std::vector<uint32_t> White;     // one screen of white, for the kick's flash
  std::unique_ptr<ket::LightRays> Rays;
  // The effects' own contexts: nothing here touches the library's process-wide state.
  std::unique_ptr<ket::RasterState> Raster;  // edge tables and depth buffer, 1.2 MB
  ket::RasterSceneState Arrows{};
  ket::RayTracerState Tracer;
};

std::unique_ptr<SceneState> State;

// A tiling texture: hot rings on deep blue, every other 32-texel square a little darker.
std::vector<uint32_t> MakeTexture() {
  std::vector<uint32_t> texture(static_cast<size_t>(kTextureSide * kTextureSide));
  for (int32_t v = 0; v < kTextureSide; ++v) {
    for (int32_t u = 0; u < kTextureSide; ++u) {
      const double ring = 0.5 + 0.5 * std::cos(std::hypot(u % 64 - 32.0, v % 64 - 32.0) * 0.5);
      const double heat = ring * ring * ((((u >> 5) + (v >> 5)) & 1) != 0 ? 0.7 : 1.0);
      texture[static_cast<size_t>(v * kTextureSide + u)] =
          ket::PackRgb(static_cast<int32_t>(20 + 235 * heat), static_cast<int32_t>(30 + 130 * heat),
                       static_cast<int32_t>(110 - 70 * heat));
    }
  }
  return texture;
}

// A five-pointed star at the screen's centre, for the light to shine out from behind.
std::vector<uint8_t> MakeMask() {
  std::vector<uint8_t> mask(static_cast<size_t>(kMaskWidth * kMaskHeight));
  for (int32_t y = 0; y < kMaskHeight; ++y) {
    for (int32_t x = 0; x < kMaskWidth; ++x) {
      const double dx = x - 160.0, dy = y - 120.0;  // the screen's centre at 320 x 240
      const double reach = 22.0 + 12.0 * std::cos(5.0 * std::atan2(dy, dx));
      mask[static_cast<size_t>(y * kMaskWidth + x)] = std::hypot(dx, dy) < reach;
    }
  }
  return mask;
}

// The direction through each grid node's pixel, from an eye 180 pixels before the area.
std::vector<ket::Vector3> MakeDirections() {
  std::vector<ket::Vector3> directions(ket::kGridNodes);
  for (int32_t j = 0; j < ket::kGridRows; ++j) {
    for (int32_t i = 0; i < ket::kGridColumns; ++i) {
      directions[static_cast<size_t>(j * ket::kGridColumns + i)] = {
          static_cast<float>(i * ket::kGridBlockPixels - ket::kGridAreaWidth / 2),
          static_cast<float>(j * ket::kGridBlockPixels - ket::kGridAreaHeight / 2), 180.0f};
    }
  }
  return directions;
}

float Seconds(const ket::MusicPosition& music) {
  return static_cast<float>(music.MusicTime) / 1000.0f;
}

void TracedSpheres(const ket::Target& screen, const ket::MusicPosition& music) {
  const float t = Seconds(music);
  // How far the camera swings, from the tracks file.
  const float swing = ket_show::Track("spheres:swing", music);
  ket::RenderTracedFrame(State->Tracer, screen, swing * std::sin(t * 0.3f), 0.0f, 0.1f * t,
                         music.MusicTime);
}

void ArrowBurst(const ket::Target& screen, const ket::MusicPosition& music) {
  SceneState& s = *State;
  const int32_t w = screen.width, h = screen.height;
  for (int32_t y = 0; y < h; ++y) {
    std::fill_n(screen.Row(y), w, ket::PackRgb(30 + y * 60 / h, 10, 60 - y * 40 / h));
  }
  // More arrows every order of the section; the spin settles where the row steers it.
  s.Arrows.ArrowCount = 12 + 8 * (music.MusicOrder - 3);
  s.Arrows.SteerAngle = static_cast<float>(music.MusicRow) * 0.2f;
  ket::DrawArrowBurst(*s.Raster, s.Arrows, screen, w / 2, h / 2, music.MusicTime, 256);
}

void GridTunnel(const ket::Target& screen, const ket::MusicPosition& music) {
  SceneState& s = *State;
  const float t = Seconds(music);
  // The tunnel's sway, from the tracks file.
  const float sway = ket_show::Track("tunnel:sway", music);
  ket::MapTunnel(sway * std::sin(t * 0.6f), 0.1f, 0.3f * t, s.Directions.data(), s.Nodes.data());
  if (screen.width == ket::kGridAreaWidth) {
    ket::RenderGrid(screen, s.Nodes.data(), s.Texture.data(), s.Shade.data());
    return;
  }
  // The grid fills a 320 x 240 area; a larger screen gets it scaled up.
  const ket::Target area{s.GridArea.data(), ket::kGridAreaWidth, ket::kGridAreaHeight,
                         ket::kGridAreaWidth};
  ket::RenderGrid(area, s.Nodes.data(), s.Texture.data(), s.Shade.data());
  ket::BlitScaled(screen, area, 0, 0, ket::kGridAreaWidth - 1, ket::kGridAreaHeight - 1, 0, 0,
                  screen.width - 1, screen.height - 1);
}

void Rays(const ket::Target& screen, const ket::MusicPosition& music) {
  ket::LightRays& rays = *State->Rays;
  // The light circles just behind the star: its offset is set each frame and the spring
  // stilled, so the spring's pull (Phase pi / 2 pulls along y only) cannot carry it off.
  const float t = Seconds(music);
  rays.Phase = 1.5707964f;
  rays.OffsetX = ket::RealToInt32(8.0f * std::cos(t * 1.5f));
  rays.OffsetY = ket::RealToInt32(8.0f * std::sin(t * 1.5f));
  rays.VelocityX = 0.0f;
  rays.VelocityY = 0.0f;
  // Dense rays, twice as bright, on the beat's first rows.
  rays.CastRays(music.MusicRow % 8 < 2 ? 1 : 0);
  rays.ExpandToColour(screen);
  // The star itself, dark against the light (the mask is read at half size on 640 wide).
  const int32_t w = screen.width, h = screen.height;
  const int32_t step = w == 640 ? 2 : 1;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t mx = x / step, my = y / step;
      if (my < kMaskHeight && State->Mask[static_cast<size_t>(my * kMaskWidth + mx)] != 0) {
        screen.Row(y)[x] = 0x301838;
      }
    }
  }
}

}  // namespace

void PrepareScenes() {
  State = std::make_unique<SceneState>();
  SceneState& s = *State;
  const int32_t w = ket::Screen.ScreenWidth, h = ket::Screen.ScreenHeight;
  s.Shade.resize(ket::kLookupTableBytes);
  ket::BuildShadeTable(s.Shade.data());
  s.Texture = MakeTexture();
  s.Mask = MakeMask();
  s.Directions = MakeDirections();
  s.Nodes.resize(ket::kGridNodes);
  s.GridArea.resize(static_cast<size_t>(ket::kGridAreaWidth * ket::kGridAreaHeight));
  s.White.assign(static_cast<size_t>(w * h), 0xFFFFFFu);

  s.Raster = std::make_unique<ket::RasterState>();
  ket::ResetEdgeTables(*s.Raster);
  s.Tracer.TraceTexture = s.Texture.data();  // 256 x 256, 0x00RRGGBB, not owned
  s.Tracer.ShadeTable = s.Shade.data();      // BuildShadeTable's 65,536 bytes

  s.Rays = std::make_unique<ket::LightRays>();
  s.Rays->Pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w * h), 1));
  s.Rays->BufferWidth = w;
  s.Rays->BufferHeight = h;
  s.Rays->Mask = s.Mask.data();
  s.Rays->Prepare();
}

void ComposeScene(ket::FrameContext frame) {
  if (!State || State->Rays->Pixels == nullptr) return;  // out of memory at start-up
  const ket::Target& screen = frame.Canvas;
  const ket::MusicPosition& music = frame.Position;
  const int32_t order = music.MusicOrder;
  if (order < 3) {
    TracedSpheres(screen, music);
  } else if (order < 6) {
    ArrowBurst(screen, music);
  } else if (order < 9) {
    GridTunnel(screen, music);
  } else {
    Rays(screen, music);
  }
  // The kick's flash: the louder channel 0, the more of the screen turns white.
  const auto level = static_cast<int32_t>(music.MusicVU * 64.0f);
  const auto keep = static_cast<uint32_t>(255 - std::clamp(level, 0, 255));
  if (keep < 255) {
    ket::BlendPicture(keep, State->White.data(), screen.pixels,
                      State->White.size() * sizeof(uint32_t));
  }
}

void ReleaseScenes() {
  if (!State) return;
  State.reset();
}

}  // namespace myshow
