#include "ket-artwork/artwork.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>

#include "assetio/assetio.h"
#include "common/arith.h"
#include "common/pixel.h"
#include "common/target.h"
#include "ket-assets/text.h"
#include "library/gridfx/grid.h"
#include "library/image/filters.h"
#include "library/image/light_rays.h"
#include "library/image/pictures.h"
#include "library/raster/raster.h"
#include "library/raytracer/raytracer.h"
#include "picture/encoder.h"
#include "showfx/tables.h"

namespace ket {
namespace {

using Image = std::vector<uint32_t>;
using Coverage = std::vector<uint8_t>;

constexpr int32_t kW = kArtworkWidth;
constexpr int32_t kH = kArtworkHeight;
constexpr size_t kPixels = static_cast<size_t>(kArtworkPixels);
constexpr int32_t kTextureSide = 256;
constexpr size_t kTexels = static_cast<size_t>(kTextureSide * kTextureSide);
constexpr double kTau = 2.0 * std::numbers::pi;

// ---------------------------------------------------------------------------------------
// Colour

struct Colour {
  double r, g, b;
};

struct ColourStop {
  double at;  // 0..1 along the ramp
  Colour colour;
};

// The glow field's scheme: black, deep blue, blue, a violet turn, orange, then white.
constexpr std::array<ColourStop, 7> kHeatStops = {{
    {0.00, {0, 0, 0}},
    {0.18, {6, 14, 60}},
    {0.38, {28, 64, 190}},
    {0.55, {140, 70, 170}},
    {0.70, {250, 128, 40}},
    {0.86, {255, 206, 130}},
    {1.00, {255, 255, 255}},
}};

int32_t Red(uint32_t p) {
  return static_cast<int32_t>(p >> 16 & 255u);
}
int32_t Green(uint32_t p) {
  return static_cast<int32_t>(p >> 8 & 255u);
}
int32_t Blue(uint32_t p) {
  return static_cast<int32_t>(p & 255u);
}

// t in 0..1 (clamped) along the scheme.
uint32_t Heat(double t) {
  t = std::clamp(t, 0.0, 1.0);
  size_t k = 1;
  while (k + 1 < kHeatStops.size() && kHeatStops[k].at < t) ++k;
  const ColourStop& a = kHeatStops[k - 1];
  const ColourStop& b = kHeatStops[k];
  const double f = (t - a.at) / (b.at - a.at);
  return PackRgb(a.colour.r + (b.colour.r - a.colour.r) * f,
                 a.colour.g + (b.colour.g - a.colour.g) * f,
                 a.colour.b + (b.colour.b - a.colour.b) * f);
}

uint32_t Mix(uint32_t a, uint32_t b, double f) {
  return PackRgb(Red(a) + (Red(b) - Red(a)) * f, Green(a) + (Green(b) - Green(a)) * f,
                 Blue(a) + (Blue(b) - Blue(a)) * f);
}

uint32_t AddColour(uint32_t a, uint32_t b, double k = 1.0) {
  return PackRgb(Red(a) + Red(b) * k, Green(a) + Green(b) * k, Blue(a) + Blue(b) * k);
}

uint32_t ScaleColour(uint32_t a, double k) {
  return PackRgb(Red(a) * k, Green(a) * k, Blue(a) * k);
}

int32_t Luma(uint32_t p) {
  return (Red(p) * 77 + Green(p) * 150 + Blue(p) * 29) >> 8;
}

// ---------------------------------------------------------------------------------------
// Whole-picture operations

Image Blank(uint32_t colour = 0) {
  return Image(kPixels, colour);
}

void AddInto(Image& target, const Image& layer, double k) {
  for (size_t i = 0; i < kPixels; ++i) target[i] = AddColour(target[i], layer[i], k);
}

// Screen blend: brightens without clipping as hard as an addition.
void ScreenInto(Image& target, const Image& layer) {
  for (size_t i = 0; i < kPixels; ++i) {
    const uint32_t a = target[i], b = layer[i];
    target[i] = PackRgb(255 - (255 - Red(a)) * (255 - Red(b)) / 255.0,
                        255 - (255 - Green(a)) * (255 - Green(b)) / 255.0,
                        255 - (255 - Blue(a)) * (255 - Blue(b)) / 255.0);
  }
}

// Repeated four-neighbour smoothing from the image library: a soft, wide blur.
void Blur(Image& image, int32_t passes) {
  for (int32_t k = 0; k < passes; ++k) SmoothChannels(image.data(), kW, kH);
}

// A glow around the bright parts: what lies above `threshold` in luma, blurred and added.
void Bloom(Image& image, int32_t threshold, int32_t passes, double k) {
  Image bright = Blank();
  for (size_t i = 0; i < kPixels; ++i) {
    if (Luma(image[i]) > threshold) bright[i] = image[i];
  }
  Blur(bright, passes);
  AddInto(image, bright, k);
}

// Darkens towards the corners so the eye rests on the middle.
void Vignette(Image& image, double strength) {
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const double dx = (x - kW / 2.0) / (kW / 2.0), dy = (y - kH / 2.0) / (kH / 2.0);
      const double k = std::max(0.0, 1.0 - strength * (dx * dx + dy * dy) * 0.5);
      uint32_t& p = image[static_cast<size_t>(y * kW + x)];
      p = ScaleColour(p, k);
    }
  }
}

// A vertical backdrop from `top` to `bottom`.
Image Backdrop(uint32_t top, uint32_t bottom) {
  Image image = Blank();
  for (int32_t y = 0; y < kH; ++y) {
    const uint32_t c = Mix(top, bottom, static_cast<double>(y) / (kH - 1));
    std::fill_n(image.begin() + y * kW, kW, c);
  }
  return image;
}

// Seeded stars: single pixels and a few with a cross-shaped sparkle.
void Stars(Image& image, SeededRandom& rng, int32_t count) {
  for (int32_t n = 0; n < count; ++n) {
    const int32_t x = static_cast<int32_t>(rng.Below(kW));
    const int32_t y = static_cast<int32_t>(rng.Below(kH));
    const double level = 0.3 + 0.7 * rng.Unit() * rng.Unit();
    const uint32_t c = Heat(0.55 + 0.45 * level);
    uint32_t& p = image[static_cast<size_t>(y * kW + x)];
    p = AddColour(p, c, level);
    if (level > 0.8) {
      for (const auto& [ox, oy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int32_t sx = x + ox, sy = y + oy;
        if (sx < 0 || sx >= kW || sy < 0 || sy >= kH) continue;
        uint32_t& q = image[static_cast<size_t>(sy * kW + sx)];
        q = AddColour(q, c, 0.4);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Textures, 256 x 256 texels 0x00RRGGBB that tile (every wave fits a whole number of times)

struct Wave {
  double fu, fv;  // cycles across the texture
  double phase;   // radians
  double weight;
};

std::vector<Wave> RandomWaves(SeededRandom& rng, int32_t count, int32_t maxCycles) {
  std::vector<Wave> waves;
  for (int32_t k = 0; k < count; ++k) {
    const auto cycles = static_cast<uint32_t>(maxCycles);
    waves.push_back({static_cast<double>(rng.Below(cycles)) + 1.0,
                     static_cast<double>(rng.Below(cycles)) - maxCycles / 2.0, rng.Unit() * kTau,
                     0.5 + rng.Unit()});
  }
  return waves;
}

double WaveSum(const std::vector<Wave>& waves, double u, double v) {
  double sum = 0.0, total = 0.0;
  for (const Wave& w : waves) {
    sum += w.weight * std::sin(kTau * (w.fu * u + w.fv * v) / kTextureSide + w.phase);
    total += w.weight;
  }
  return sum / total;  // -1..1
}

// Flowing bands of the whole scheme, for the traced spheres.
Image PlasmaTexture(SeededRandom& rng) {
  const std::vector<Wave> waves = RandomWaves(rng, 5, 4);
  Image texture(kTexels);
  for (int32_t v = 0; v < kTextureSide; ++v) {
    for (int32_t u = 0; u < kTextureSide; ++u) {
      const double s = WaveSum(waves, u, v);
      // Folding the sum makes thin bright seams where it crosses zero.
      const double fold = 1.0 - std::fabs(s);
      texture[static_cast<size_t>(v * kTextureSide + u)] = Heat(0.25 + 0.75 * fold * fold * fold);
    }
  }
  return texture;
}

// Glowing orange lines on dark blue tiles, white where they cross, for tunnels and planes.
Image TileTexture(SeededRandom& rng, int32_t tiles, double line_texels) {
  const std::vector<Wave> waves = RandomWaves(rng, 3, 3);
  const double period = static_cast<double>(kTextureSide) / tiles;
  Image texture(kTexels);
  for (int32_t v = 0; v < kTextureSide; ++v) {
    for (int32_t u = 0; u < kTextureSide; ++u) {
      const double du = std::fabs(std::fmod(u + 0.5, period) - period / 2.0);
      const double dv = std::fabs(std::fmod(v + 0.5, period) - period / 2.0);
      const double edge = period / 2.0 - std::min(du, dv);  // distance to the nearest line
      const double line = std::exp(-edge * edge / (line_texels * line_texels));
      const double cross = std::exp(
          -((period / 2 - du) * (period / 2 - du) + (period / 2 - dv) * (period / 2 - dv)) / 12.0);
      const double cloud = 0.5 + 0.5 * WaveSum(waves, u, v);
      const double t = 0.34 + 0.2 * cloud + 0.4 * line + 0.3 * cross;
      texture[static_cast<size_t>(v * kTextureSide + u)] = Heat(t);
    }
  }
  return texture;
}

// Concentric rings rippled by waves, for the mapped sphere and the three-sphere scene.
Image RingTexture(SeededRandom& rng) {
  const std::vector<Wave> waves = RandomWaves(rng, 4, 3);
  Image texture(kTexels);
  for (int32_t v = 0; v < kTextureSide; ++v) {
    for (int32_t u = 0; u < kTextureSide; ++u) {
      const double ring = std::sin(kTau * 6.0 * v / kTextureSide + 2.0 * WaveSum(waves, u, v));
      const double stripe = std::pow(0.5 + 0.5 * ring, 4.0);
      texture[static_cast<size_t>(v * kTextureSide + u)] = Heat(0.3 + 0.68 * stripe);
    }
  }
  return texture;
}

// ---------------------------------------------------------------------------------------
// Scenes drawn with the library, on tables and contexts of the artwork's own

struct Kit {
  explicit Kit(const ArtworkFonts& lettering)
      : fonts(lettering),
        shade(kLookupTableBytes),
        contrast(kLookupTableBytes),
        raster(std::make_unique<RasterState>()) {
    BuildShadeTable(shade.data());
    BuildContrastTable(contrast.data());
    ResetEdgeTables(*raster);
  }
  const ArtworkFonts& fonts;
  std::vector<uint8_t> shade;
  std::vector<uint8_t> contrast;
  std::unique_ptr<RasterState> raster;  // edge tables and depth buffer, 1.2 MB
};

Target Canvas(Image& image) {
  return {image.data(), kW, kH, kW};
}

// The ray tracer's two animated spheres at `time_ms`, seen turned by (a, b, c).
Image TracedSpheres(const Kit& kit, const Image& texture, float a, float b, float c,
                    int32_t time_ms) {
  Image image = Blank();
  RayTracerState tracer;
  tracer.TraceTexture = texture.data();
  tracer.ShadeTable = kit.shade.data();
  RenderTracedFrame(tracer, Canvas(image), a, b, c, time_ms);
  // The renderer leaves the top four rows alone; carry the first drawn row up into them.
  constexpr int32_t kFirstTracedRow = 4;
  for (int32_t y = 0; y < kFirstTracedRow; ++y) {
    std::copy_n(image.begin() + kFirstTracedRow * kW, kW, image.begin() + y * kW);
  }
  return image;
}

enum class GridScene { Planes, Sphere, Tunnel };

// A grid effect: one view direction per node, a focal length of `focal` pixels.
Image GridView(GridScene scene, const Image& texture, const uint8_t* shade, float a, float b,
               float c, double focal) {
  std::vector<Vector3> directions(kGridNodes);
  for (int32_t j = 0; j < kGridRows; ++j) {
    for (int32_t i = 0; i < kGridColumns; ++i) {
      directions[static_cast<size_t>(j * kGridColumns + i)] = {
          static_cast<float>(i * kGridBlockPixels - kW / 2),
          static_cast<float>(j * kGridBlockPixels - kH / 2), static_cast<float>(focal)};
    }
  }
  std::vector<GridNode> nodes(kGridNodes);
  switch (scene) {
    case GridScene::Planes:
      MapPlanes(a, b, c, directions.data(), nodes.data());
      break;
    case GridScene::Sphere:
      MapSphere(a, b, c, directions.data(), nodes.data());
      break;
    case GridScene::Tunnel:
      MapTunnel(a, b, c, directions.data(), nodes.data());
      break;
  }
  Image image = Blank();
  RenderGrid(Canvas(image), nodes.data(), texture.data(), shade);
  return image;
}

// ---------------------------------------------------------------------------------------
// Lettering

// Coverage of one line of text centred on column centre_x.
Coverage CentredText(const TextFont& font, std::string_view text, double pixel_height,
                     double centre_x, double baseline_y) {
  const double width = TextWidth(font, text, pixel_height);
  return TextCoverage(font, text, pixel_height, kW, kH, centre_x - width / 2.0, baseline_y);
}

// The coverage spread out by the image library's smoothing: a soft halo, 0..255.
Coverage Halo(const Coverage& coverage, int32_t passes) {
  Image grey(kPixels);
  for (size_t i = 0; i < kPixels; ++i) grey[i] = coverage[i] * 0x010101u;
  Blur(grey, passes);
  Coverage halo(kPixels);
  for (size_t i = 0; i < kPixels; ++i) halo[i] = static_cast<uint8_t>(grey[i] & 255u);
  return halo;
}

void Paint(Image& image, const Coverage& coverage, uint32_t colour, double opacity = 1.0) {
  for (size_t i = 0; i < kPixels; ++i) {
    if (coverage[i] != 0) image[i] = Mix(image[i], colour, coverage[i] / 255.0 * opacity);
  }
}

void Glow(Image& image, const Coverage& halo, uint32_t colour, double k) {
  for (size_t i = 0; i < kPixels; ++i) {
    if (halo[i] != 0) image[i] = AddColour(image[i], colour, halo[i] / 255.0 * k);
  }
}

// Text with a halo in `glow` behind a face in `face`.
void GlowingText(Image& image, const Coverage& text, uint32_t face, uint32_t glow, int32_t passes,
                 double k) {
  Glow(image, Halo(text, passes), glow, k);
  Paint(image, text, face);
}

// ---------------------------------------------------------------------------------------
// Light rays streaming out from behind a shape

// Casts `frames` frames of rays around the shape, the light held at (centre_x, centre_y);
// returns the light alone, coloured along the scheme.
Image RaysBehind(const Coverage& shape, int32_t centre_x, int32_t centre_y, int32_t frames,
                 double gain) {
  // The mask covers the first 64,000 positions: rows 0 to 199 of a 320-wide buffer.
  constexpr size_t kMaskBytes = 64000;
  std::vector<uint8_t> mask(kMaskBytes);
  for (size_t i = 0; i < kMaskBytes; ++i) mask[i] = shape[i] > 96 ? 1 : 0;
  LightRays rays;
  rays.Pixels = static_cast<uint8_t*>(std::calloc(kPixels, 1));
  if (rays.Pixels == nullptr) throw std::bad_alloc();
  rays.BufferWidth = kW;
  rays.BufferHeight = kH;
  rays.Mask = mask.data();
  rays.Prepare();
  // Phase pi / 2 pulls along y only; holding the offset before each cast pins the centre.
  rays.Phase = static_cast<float>(std::numbers::pi / 2.0);
  for (int32_t f = 0; f < frames; ++f) {
    rays.OffsetX = centre_x - kW / 2;
    rays.OffsetY = centre_y - kH / 2 + kH / 30;  // the pull moves it up by kH / 30
    rays.VelocityX = 0.0f;
    rays.VelocityY = 0.0f;
    rays.CastRays(1);
  }
  for (size_t i = 0; i < rays.RayPalette.size(); ++i) {
    rays.RayPalette[i] = Heat(std::pow(static_cast<double>(i) / 255.0, 1.3) * gain);
  }
  Image light = Blank();
  rays.ExpandToColour(Canvas(light));
  return light;
}

// ---------------------------------------------------------------------------------------
// The pictures

// 1: the ray tracer's textured sphere caught between the two fields it bends.
Image TracedSpheresPicture(const Kit& kit, const Image& plasma) {
  Image image = TracedSpheres(kit, plasma, 0.0f, 0.0f, 0.0f, 4200);
  Bloom(image, 150, 6, 0.6);
  Vignette(image, 0.5);
  return image;
}

// 2: a tunnel of glowing tiles, its far end burning white.
Image TunnelPicture(const Image& tiles, const uint8_t* shade) {
  Image image = GridView(GridScene::Tunnel, tiles, shade, 0.15f, 0.1f, 0.0f, 190.0);
  // The far end is where the walls fade to black: light it from the middle of that dark.
  double sumX = 0.0, sumY = 0.0, count = 0.0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      if (Luma(image[static_cast<size_t>(y * kW + x)]) >= 12) continue;
      sumX += x;
      sumY += y;
      count += 1.0;
    }
  }
  if (count > 0.0) {
    const double cx = sumX / count, cy = sumY / count;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const double r = std::hypot(x - cx, y - cy);
        uint32_t& p = image[static_cast<size_t>(y * kW + x)];
        p = AddColour(p, Heat(1.0 - r / 150.0), std::exp(-r / 60.0));
      }
    }
  }
  Bloom(image, 170, 5, 0.7);
  Vignette(image, 0.6);
  return image;
}

// 3: floor and ceiling planes reaching to a bright horizon.
Image PlanesPicture(const Image& tiles, const uint8_t* shade) {
  Image image = GridView(GridScene::Planes, tiles, shade, 0.35f, 0.0f, 0.06f, 220.0);
  // Haze towards the horizon, where the texture shrinks below a pixel and would sparkle.
  const uint32_t haze = Heat(0.3);
  for (int32_t y = 0; y < kH; ++y) {
    const double d = std::fabs(y - kH / 2.0 + 8.0);
    const double k = std::exp(-d / 22.0);
    for (int32_t x = 0; x < kW; ++x) {
      uint32_t& p = image[static_cast<size_t>(y * kW + x)];
      p = Mix(p, haze, k);
    }
  }
  // A band of light along the horizon, where the planes fade out.
  Image band = Blank();
  for (int32_t y = 0; y < kH; ++y) {
    const double d = (y - kH / 2.0 + 8.0) / 10.0;
    const uint32_t c = ScaleColour(Heat(0.8), std::exp(-d * d));
    std::fill_n(band.begin() + y * kW, kW, c);
  }
  ScreenInto(image, band);
  Bloom(image, 180, 4, 0.5);
  return image;
}

// 4: the mapped sphere hanging in rings of light.
Image SpherePicture(SeededRandom& rng, const Image& rings, const uint8_t* shade) {
  constexpr float kTurnC = 0.785f;  // turns the view's axis onto the sphere's centre
  constexpr double kFocal = 150.0;
  Image image = GridView(GridScene::Sphere, rings, shade, 0.0f, 0.0f, kTurnC, kFocal);
  Image sky = Blank();
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const double r = std::hypot(x - kW / 2.0, y - kH / 2.0);
      const double ripple = 0.5 + 0.5 * std::cos(r / 5.0);
      sky[static_cast<size_t>(y * kW + x)] =
          Heat(0.08 + 0.22 * std::exp(-r / 120.0) + 0.1 * ripple * std::exp(-r / 60.0));
    }
  }
  Stars(sky, rng, 90);
  // The grid interpolates over 8 x 8 blocks, so its outline is coarse: cut the sphere out
  // again along its true outline, found by casting each pixel's own ray at four points.
  const AngleRotation turn(0.0, 0.0, kTurnC);
  const Vector3 offset = {0.0f, -100.0f, -100.0f};
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      int32_t inside = 0;
      for (const auto& [ox, oy] :
           {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
        Vector3 d = turn({static_cast<float>(x + ox - kW / 2.0),
                          static_cast<float>(y + oy - kH / 2.0), static_cast<float>(kFocal)});
        Normalize(d);
        if (SolveOffsetSphere(offset, d, 64.0f).Met) ++inside;
      }
      const size_t at = static_cast<size_t>(y * kW + x);
      if (inside > 0) {
        // Light falls from the eye: the rim turns away and darkens, which also hides the
        // coarse texture the grid interpolates there.
        Vector3 d = turn({static_cast<float>(x + 0.5 - kW / 2.0),
                          static_cast<float>(y + 0.5 - kH / 2.0), static_cast<float>(kFocal)});
        Normalize(d);
        const OffsetSphereSolution hit =
            SolveOffsetSphere(offset, d, 64.0f, {NegativeDiscRule::NearestApproach});
        const Vector3& n = hit.Point;
        const double facing = std::fabs(Dot3(n, d)) / 64.0;
        image[at] = ScaleColour(image[at], 0.12 + 1.0 * facing);
      }
      image[at] = Mix(sky[at], image[at], inside / 4.0);
    }
  }
  Bloom(image, 160, 6, 0.6);
  return image;
}

// 5: a filtered variant of the traced scene: pushed through the contrast table, warmed,
// blurred into a haze, with the sharp frame laid over it by a screen blend.
Image HazePicture(const Kit& kit, const Image& plasma) {
  const uint8_t* contrast = kit.contrast.data();
  const Image sharp = TracedSpheres(kit, plasma, 0.0f, 0.0f, 0.4f, 4900);
  Image image = sharp;
  MapChannels(image.data(), kArtworkPixels, 70, 0.0f, contrast);
  ScaleChannels(image.data(), kArtworkPixels, 1.3f, 0.9f, 0.7f);
  Blur(image, 12);
  Image detail = sharp;
  ScaleChannels(detail.data(), kArtworkPixels, 0.5f, 0.5f, 0.6f);
  ScreenInto(image, detail);
  Vignette(image, 0.5);
  return image;
}

// 6: an arrow burst with orange halos on a blue field.
Image ArrowBurstPicture(const Kit& kit) {
  Image image = Blank();
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const double r = std::hypot(x - kW / 2.0, y - kH / 2.0) / 200.0;
      image[static_cast<size_t>(y * kW + x)] = Heat(0.42 - 0.3 * r);
    }
  }
  Image arrows = Blank();
  RasterSceneState burst{};
  burst.ArrowCount = 26;
  burst.SteerAngle = 0.0f;
  DrawArrowBurst(*kit.raster, burst, Canvas(arrows), kW / 2, kH / 2, 1200, 256);
  Image halo = arrows;
  Blur(halo, 6);
  ScaleChannels(halo.data(), kArtworkPixels, 2.2f, 1.1f, 0.3f);
  AddInto(image, halo, 1.0);
  AddInto(image, arrows, 1.0);
  return image;
}

// 7: a sunburst: dense light rays out of a toothed ring.
Image RingRaysPicture() {
  Coverage ring(kPixels);
  constexpr double kCx = kW / 2.0, kCy = 100.0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const double dx = x - kCx, dy = y - kCy;
      const double r = std::hypot(dx, dy);
      const double teeth = 4.0 * std::sin(12.0 * std::atan2(dy, dx));
      const double inner = 22.0 + teeth, outer = 34.0 + teeth;
      const double edge = std::min(r - inner, outer - r);
      ring[static_cast<size_t>(y * kW + x)] =
          static_cast<uint8_t>(std::clamp(edge * 128.0 + 128.0, 0.0, 255.0));
    }
  }
  Image image = RaysBehind(ring, static_cast<int32_t>(kCx), static_cast<int32_t>(kCy), 4, 1.0);
  Bloom(image, 60, 5, 0.7);
  GlowingText(image, ring, Heat(0.93), Heat(0.7), 5, 1.2);
  Vignette(image, 0.3);
  return image;
}

// 8: bands of the other pictures crossing, each a strip of a 256 x 256 resample.
Image StripsPicture(const Kit& kit, const std::array<ArtworkPicture, kArtworkCount>& pictures) {
  Image image = Backdrop(Heat(0.12), Heat(0.22));
  struct Strip {
    int32_t source;  // picture number
    int32_t firstRow, rows;
    int32_t cx, cy;
    float angle, scale;
    int32_t k;
  };
  constexpr std::array<Strip, 6> kStrips = {{
      {2, 96, 24, 160, 60, -0.35f, 0.7f, 220},
      {1, 40, 30, 150, 130, 0.22f, 0.75f, 200},
      {3, 100, 20, 180, 190, -0.12f, 0.8f, 200},
      {4, 80, 40, 90, 120, 1.25f, 0.55f, 160},
      {5, 120, 20, 250, 110, -1.1f, 0.6f, 170},
      {2, 20, 10, 160, 20, 0.05f, 0.9f, 150},
  }};
  for (const Strip& s : kStrips) {
    const std::unique_ptr<uint32_t, decltype(&std::free)> square(
        ResamplePicture(pictures[static_cast<size_t>(s.source - 1)].data(), kW, kH, kTextureSide,
                        kTextureSide),
        &std::free);
    if (!square) throw std::bad_alloc();
    DrawPictureStrip(*kit.raster, Canvas(image), square.get(), s.firstRow, s.rows, s.cx, s.cy,
                     s.angle, s.scale, s.k);
  }
  Bloom(image, 190, 4, 0.5);
  Vignette(image, 0.4);
  return image;
}

// 9: the three-sphere sampler: the two small spheres, a quarter turn apart, inside the
// large one, seen through a wide equirectangular lens so both stay round.
Image ThreeSpheresPicture(const Image& rings) {
  Image image = Blank();
  const Vector3 eye = {0.0f, 0.0f, -200.0f};
  constexpr double kRadiansPerPixel = 1.4 / (kW / 2);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      // Screen columns sweep round the x axis, where the spheres lie at +-45 degrees.
      const double across = (x - kW / 2 + 0.5) * kRadiansPerPixel;
      const double up = (y - kH / 2 + 0.5) * kRadiansPerPixel;
      const Vector3 d = {static_cast<float>(std::sin(up)),
                         static_cast<float>(std::cos(up) * std::sin(across)),
                         static_cast<float>(std::cos(up) * std::cos(across))};
      const TraceSample s = TraceThreeSpheres(d, eye);
      if (s.Hit == 0) continue;
      const uint32_t texel = rings[WrappedTexelIndex(s.U, s.V)];
      // Depth is 65,536 x distance from the eye: nearer is brighter.
      const double distance = static_cast<double>(s.Depth) / 65536.0;
      const double light = std::clamp(1.5 - distance / 600.0, 0.2, 1.2);
      const uint32_t tint = s.Object == 0 ? Heat(0.42) : Heat(0.75);
      image[static_cast<size_t>(y * kW + x)] =
          Mix(ScaleColour(texel, light), tint, s.Object == 0 ? 0.6 : 0.2);
    }
  }
  Bloom(image, 170, 5, 0.6);
  Vignette(image, 0.5);
  return image;
}

// 10: the title card: "ket" in large type, light streaming from behind the letters, over
// the traced spheres.
Image TitlePicture(const Kit& kit, const Image& plasma) {
  Image image = TracedSpheres(kit, plasma, 0.0f, 0.0f, 0.0f, 3500);
  ScaleChannels(image.data(), kArtworkPixels, 0.45f, 0.45f, 0.55f);
  const Coverage title = CentredText(kit.fonts.Bold, "ket", 150.0, kW / 2.0, 150.0);
  const Image light = RaysBehind(title, kW / 2, 105, 4, 1.0);
  AddInto(image, light, 1.0);
  // Dark letters with a warm rim: the light is behind them.
  GlowingText(image, title, Heat(0.14), Heat(0.72), 3, 0.9);
  const Coverage line = CentredText(kit.fonts.Plain, "a real-time show", 15.0, kW / 2.0, 222.0);
  GlowingText(image, line, Heat(0.92), Heat(0.45), 2, 0.8);
  return image;
}

struct CreditLine {
  const char* label;
  const char* text;
};

// 11 and 12: credits over a blurred, darkened scene.
Image CreditsPicture(const ArtworkFonts& fonts, const Image& scene,
                     const std::array<CreditLine, 2>& lines) {
  Image image = scene;
  Blur(image, 8);
  ScaleChannels(image.data(), kArtworkPixels, 0.5f, 0.5f, 0.6f);
  Vignette(image, 0.7);
  // A thin bar of light between the two credits.
  Image bar = Blank();
  for (int32_t y = 116; y < 124; ++y) {
    for (int32_t x = 40; x < kW - 40; ++x) {
      const double fx = std::sin(std::numbers::pi * (x - 40) / (kW - 80));
      const double fy = std::exp(-(y - 119.5) * (y - 119.5) / 2.0);
      bar[static_cast<size_t>(y * kW + x)] = ScaleColour(Heat(0.72), fx * fy);
    }
  }
  AddInto(image, bar, 1.0);
  for (size_t n = 0; n < lines.size(); ++n) {
    const double top = n == 0 ? 46.0 : 160.0;
    const Coverage label =
        CentredText(fonts.CondensedBold, lines[n].label, 15.0, kW / 2.0, top + 12.0);
    GlowingText(image, label, Heat(0.74), Heat(0.6), 2, 0.6);
    const Coverage text = CentredText(fonts.Plain, lines[n].text, 25.0, kW / 2.0, top + 42.0);
    GlowingText(image, text, Heat(1.0), Heat(0.42), 4, 1.0);
  }
  return image;
}

}  // namespace

std::optional<std::string> ReadArtworkFonts(ArtworkFonts& fonts) {
  const std::string folder = kArtworkFontDirectory;
  for (const auto& [font, file] :
       {std::pair{&fonts.Bold, "DejaVuSans-Bold.ttf"}, std::pair{&fonts.Plain, "DejaVuSans.ttf"},
        std::pair{&fonts.CondensedBold, "DejaVuSansCondensed-Bold.ttf"}}) {
    if (auto error = ReadFont(folder + file, *font)) return error;
  }
  return std::nullopt;
}

std::array<ArtworkPicture, kArtworkCount> RenderArtwork(uint32_t seed, const ArtworkFonts& fonts) {
  const Kit kit(fonts);
  SeededRandom rng(seed);
  const Image plasma = PlasmaTexture(rng);
  const Image tiles = TileTexture(rng, 8, 1.7);
  const Image rings = RingTexture(rng);

  std::array<ArtworkPicture, kArtworkCount> p;
  p[0] = TracedSpheresPicture(kit, plasma);
  p[1] = TunnelPicture(plasma, kit.shade.data());
  p[2] = PlanesPicture(tiles, kit.shade.data());
  p[3] = SpherePicture(rng, rings, kit.shade.data());
  p[4] = HazePicture(kit, plasma);
  p[5] = ArrowBurstPicture(kit);
  p[6] = RingRaysPicture();
  p[7] = StripsPicture(kit, p);
  p[8] = ThreeSpheresPicture(rings);
  p[9] = TitlePicture(kit, plasma);
  p[10] = CreditsPicture(fonts, p[1], {{{"MUSIC", "vorn.it"}, {"SOUND", "synthesized in code"}}});
  p[11] = CreditsPicture(
      fonts, p[2], {{{"PICTURES", "traced and grid-mapped"}, {"CODE", "the ket effect library"}}});
  return p;
}

std::vector<uint8_t> EncodeArtwork(const ArtworkPicture& picture) {
  EncoderOptions options;
  options.QuantizerScale = kArtworkQuantizerScale;
  options.SlicePerRow = false;
  return EncodePicture(picture.data(), kW, kH, options);
}

std::vector<uint32_t> ContactSheet(const std::array<ArtworkPicture, kArtworkCount>& pictures,
                                   const ArtworkFonts& fonts) {
  constexpr int32_t kCell = 160 + kSheetMargin;
  constexpr int32_t kRow = 120 + kSheetCaption + kSheetMargin;
  std::vector<uint32_t> sheet(static_cast<size_t>(kSheetWidth * kSheetHeight), Heat(0.08));
  for (int32_t n = 0; n < kArtworkCount; ++n) {
    const int32_t left = kSheetMargin + (n % kSheetColumns) * kCell;
    const int32_t top = kSheetMargin + (n / kSheetColumns) * kRow;
    const ArtworkPicture& picture = pictures[static_cast<size_t>(n)];
    // Half size: each sheet pixel is the mean of a 2 x 2 square.
    for (int32_t y = 0; y < 120; ++y) {
      for (int32_t x = 0; x < 160; ++x) {
        int32_t r = 0, g = 0, b = 0;
        for (const int32_t at : {(2 * y) * kW + 2 * x, (2 * y) * kW + 2 * x + 1,
                                 (2 * y + 1) * kW + 2 * x, (2 * y + 1) * kW + 2 * x + 1}) {
          const uint32_t q = picture[static_cast<size_t>(at)];
          r += Red(q);
          g += Green(q);
          b += Blue(q);
        }
        sheet[static_cast<size_t>((top + y) * kSheetWidth + left + x)] =
            static_cast<uint32_t>(r / 4) << 16 | static_cast<uint32_t>(g / 4) << 8 |
            static_cast<uint32_t>(b / 4);
      }
    }
    const std::string label = std::to_string(n + 1);
    const double width = TextWidth(fonts.CondensedBold, label, 13.0);
    const Coverage text = TextCoverage(fonts.CondensedBold, label, 13.0, 160, kSheetCaption,
                                       (160 - width) / 2.0, 12.0);
    for (int32_t y = 0; y < kSheetCaption; ++y) {
      for (int32_t x = 0; x < 160; ++x) {
        const uint8_t c = text[static_cast<size_t>(y * 160 + x)];
        uint32_t& q = sheet[static_cast<size_t>((top + 120 + y) * kSheetWidth + left + x)];
        q = Mix(q, Heat(0.86), c / 255.0);
      }
    }
  }
  return sheet;
}

}  // namespace ket
