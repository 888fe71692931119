/*
 * Draws a numbered list of animated effects, each as a still frame for a given time, and arranges
 * them into a captioned contact sheet or a label strip. DrawGalleryFrame is the one way in to the
 * effects: it checks the request, blackens the target, bundles it with the time and the shared
 * tables into a Frame, calls the effect through kEffects and clears the top byte of each pixel.
 * RenderGalleryFrame gives it a buffer of its own, GallerySheet a window of the sheet. Effects
 * build their working state afresh from the time, so frames can be asked for in any order; the
 * shared Material is only read.
 */
#include "ket-gallery/gallery.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>

#include "common/arith.h"
#include "common/pixel.h"
#include "common/target.h"
#include "ket-assets/text.h"
#include "library/gridfx/grid.h"
#include "library/gridfx/sprites.h"
#include "library/image/filters.h"
#include "library/image/light_rays.h"
#include "library/image/pictures.h"
#include "library/raster/raster.h"
#include "library/raytracer/maths.h"
#include "library/raytracer/raytracer.h"
#include "picture/picture.h"
#include "showassets/show_assets.h"
#include "showfx/glow_field.h"
#include "showfx/tables.h"

namespace ket {
namespace {

using Image = std::vector<uint32_t>;

constexpr int32_t kTextureSide = 256;
constexpr size_t kTexels = static_cast<size_t>(kTextureSide * kTextureSide);
constexpr uint32_t kSheetBackground = 0x101828;
constexpr uint32_t kCaptionColour = 0xE8D8B0;
constexpr double kCaptionPixelHeight = 14.0;
// The live window's strip at 100%: two lines of captions, the keys' line dimmer.
constexpr double kLabelLinePixels = 17.0;
// At scale 1 the strip is 2 * 17 + 6 = 40 pixels high, with baselines at 17 and 34, which leaves 6
// pixels below the second line.
constexpr double kLabelMarginPixels = 6.0;
constexpr uint32_t kKeysColour = 0xA0A8B8;

// Channel-wise a + (b - a) * k / 255 for k in 0..255.
uint32_t Mix(uint32_t a, uint32_t b, int32_t k) {
  // The channels are signed so that b may be darker than a: from 200 to 100 with k = 128 gives 200
  // - 12800 / 255 = 150. k = 0 returns a and k = 255 returns b exactly.
  const auto channel = [&](int shift) {
    const auto ca = static_cast<int32_t>(a >> shift & 255u);
    const auto cb = static_cast<int32_t>(b >> shift & 255u);
    return ca + (cb - ca) * k / 255;
  };
  return PackRgb(channel(16), channel(8), channel(0));
}

// Letters one line of text into the target with its left end at left_x and its baseline at
// baseline_y, mixing colour in by how much of each pixel the text covers.
void Letter(const Target& target, const TextFont& font, std::string_view text, double pixel_height,
            double left_x, double baseline_y, uint32_t colour) {
  // Coverage is packed at the target's width, one byte per pixel, while the target's rows may lie
  // further apart; hence the two ways of indexing in the loop.
  const std::vector<uint8_t> coverage =
      TextCoverage(font, text, pixel_height, target.width, target.height, left_x, baseline_y);
  for (int32_t y = 0; y < target.height; ++y) {
    uint32_t* row = target.Row(y);
    for (int32_t x = 0; x < target.width; ++x) {
      row[x] = Mix(row[x], colour, coverage[static_cast<size_t>(y * target.width + x)]);
    }
  }
}

float Seconds(int32_t time_ms) {
  return static_cast<float>(time_ms) / 1000.0f;
}

// A 256 x 256 colour texture that tiles: warm diagonal bands over a blue checkerboard.
Image ColourTexture() {
  Image texture(kTexels);
  for (int32_t v = 0; v < kTextureSide; ++v) {
    for (int32_t u = 0; u < kTextureSide; ++u) {
      // Checks are 32 texels wide and repeat every 64, as do the bands; 256 is a multiple of 64,
      // so both patterns meet at the texture's edges.
      const int32_t check = ((u >> 5) ^ (v >> 5)) & 1;
      const double band = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * (u + v) / 64.0);
      // Squaring narrows the bright part of each band. warm stays within 0 to 255, so green peaks
      // at 127 + 20 = 147 and no channel overflows.
      const auto warm = static_cast<int32_t>(band * band * 255.0);
      texture[static_cast<size_t>(v * kTextureSide + u)] =
          PackRgb(warm, warm / 2 + 20 * check, 60 + 110 * check);
    }
  }
  return texture;
}

// Tables and texture every frame reads, built once and never written again.
struct Material {
  // The tables get their full size here because the builders below write through bare pointers.
  Material() : shade(kLookupTableBytes), contrast(kLookupTableBytes), texture(ColourTexture()) {
    BuildShadeTable(shade.data());
    BuildContrastTable(contrast.data());
  }
  std::vector<uint8_t> shade;
  std::vector<uint8_t> contrast;
  Image texture;
};

const Material& SharedMaterial() {
  // A function-local static is built on the first call, and C++ makes other threads wait for it;
  // being const afterwards, it can be read by several frames at once.
  static const Material material;
  return material;
}

using Picture = std::unique_ptr<uint32_t, decltype(&std::free)>;

// Embedded picture n, decoded and resampled to width x height (pitch width).
Picture LoadPicture(int n, int32_t width, int32_t height) {
  // The decoded original is freed on return; the caller owns only the resampled copy. Both blocks
  // are released with std::free, and a null from either step becomes std::bad_alloc.
  const Picture decoded(DecodePicture(kPictureWidth, kPictureHeight, PictureStream(n).data()),
                        &std::free);
  if (!decoded) throw std::bad_alloc();
  Picture resampled(ResamplePicture(decoded.get(), kPictureWidth, kPictureHeight, width, height),
                    &std::free);
  if (!resampled) throw std::bad_alloc();
  return resampled;
}

// What an effect gets to work with. width and height repeat the target's; its rows may be further
// apart than width when it is a window of a sheet, so effects reach pixels through target.Row.
struct Frame {
  int32_t width;
  int32_t height;
  int32_t time_ms;
  const Material& material;
  Target target;
};

void Backdrop(Frame& f, uint32_t top, uint32_t bottom) {
  for (int32_t y = 0; y < f.height; ++y) {
    // The last row stops just short of bottom: with 240 rows, 239 * 255 / 240 = 253 of 255.
    std::fill_n(f.target.Row(y), f.width, Mix(top, bottom, y * 255 / f.height));
  }
}

// Ten triangles, one per filler, each turning about its own cell.
void TriangleFillers(Frame& f) {
  Backdrop(f, 0x203060, 0x603020);
  const uint32_t* tex = f.material.texture.data();
  const Target& out = f.target;
  // The raster state belongs to this call alone, so frames on other threads do not share it; its
  // edge tables are reset before the first filler uses them.
  const auto raster = std::make_unique<RasterState>();
  RasterState& r = *raster;
  ResetEdgeTables(r);
  constexpr int32_t kColumns = 5;
  const int32_t cell_w = f.width / kColumns, cell_h = f.height / 2;
  // At 320x240 a cell is 64 x 120 and the radius 35.2, a little over half the cell's width, so
  // turning corners can reach into the neighbouring cell.
  const double radius = 0.55 * std::min(cell_w, cell_h);
  for (int32_t k = 0; k < 10; ++k) {
    const double cx = cell_w * (k % kColumns + 0.5), cy = cell_h * (k / kColumns + 0.5);
    // Triangle k turns at 0.6 + 0.1 * k radians a second, from 0.6 to 1.5, and starts k radians
    // ahead so that the ten are out of step.
    const double turn = Seconds(f.time_ms) * (0.6 + 0.1 * k) + k;
    std::array<PolyVertex, 3> t{};
    std::array<int32_t, 6> corner{};
    for (int32_t n = 0; n < 3; ++n) {
      const double angle = turn + n * 2.0 * std::numbers::pi / 3.0;
      corner[static_cast<size_t>(2 * n)] = RealToInt32(cx + radius * std::cos(angle));
      corner[static_cast<size_t>(2 * n + 1)] = RealToInt32(cy + radius * std::sin(angle));
    }
    // Each corner passes x, y, the same 100, and a texture position: (0, 0), (255, 0) and (128,
    // 255), which spans the 256-texel side.
    MakeTriangleZ(t, corner[0], corner[1], 100, 0, 0, corner[2], corner[3], 100, 255, 0, corner[4],
                  corner[5], 100, 128, 255);
    // Swings between about 65 and 255 in a little over three seconds, shifted by k. The clamps to
    // 255 below matter only if this range is widened.
    const int32_t pulse = 160 + RealToInt32(95.0 * std::sin(Seconds(f.time_ms) * 2.0 + k));
    switch (k) {
      case 0:
        FillTextured(r, out, t[0], t[1], t[2], tex);
        break;
      case 1:
        FillTexturedDepth(r, out, t[0], t[1], t[2], tex);
        break;
      case 2:
        FillTexturedDepthLit(r, out, t[0], t[1], t[2], tex, pulse);
        break;
      case 3:
        FillTexturedDepthHalf(r, out, t[0], t[1], t[2], tex);
        break;
      case 4:
        FillTexturedHalf(r, out, t[0], t[1], t[2], tex);
        break;
      case 5:
        FillTexturedSub(r, out, t[0], t[1], t[2], tex);
        break;
      case 6:
        FillTexturedAdd(r, out, t[0], t[1], t[2], tex);
        break;
      case 7:
        FillTexturedAddScaled(r, out, t[0], t[1], t[2], tex, std::min(pulse, 255));
        break;
      case 8:
        FillFlatBlend(r, out, t[0], t[1], t[2], 0xFFC040, std::min(pulse, 255));
        break;
      default:
        FillFlatAdd(r, out, t[0], t[1], t[2], 0x40A0FF, pulse);
        break;
    }
  }
}

void ArrowBurst(Frame& f) {
  Backdrop(f, 0x0C1440, 0x301040);
  const auto raster = std::make_unique<RasterState>();
  ResetEdgeTables(*raster);
  RasterSceneState burst{};
  // The burst starts from an empty state each time; its angle comes straight from the time, not
  // from adding up earlier frames.
  burst.ArrowCount = 24;
  burst.SteerAngle = Seconds(f.time_ms) * 0.7f;
  DrawArrowBurst(*raster, burst, f.target, f.width / 2, f.height / 2, f.time_ms, 256);
}

// Bands of three pictures crossing at angles that drift with time.
void PictureStrips(Frame& f) {
  Backdrop(f, 0x101830, 0x282038);
  const auto raster = std::make_unique<RasterState>();
  ResetEdgeTables(*raster);
  struct Strip {
    int picture;
    // The band of rows taken from the 256-row picture; first_row + rows must stay within it. The
    // first strip uses rows 60 to 99.
    int32_t first_row, rows;
    // cx and cy are fractions of the frame, so the strips keep their places at both gallery sizes.
    float cx, cy, angle, scale;
  };
  constexpr std::array<Strip, 3> kStrips = {{
      {1, 60, 40, 0.5f, 0.3f, -0.3f, 0.7f},
      {3, 100, 30, 0.45f, 0.6f, 0.25f, 0.75f},
      {4, 90, 36, 0.55f, 0.8f, 1.2f, 0.6f},
  }};
  for (const Strip& s : kStrips) {
    const Picture picture = LoadPicture(s.picture, kTextureSide, kTextureSide);
    // The strip's own angle doubles as its phase, so the three do not sway together. The sway is
    // at most 0.4 radians either way.
    const float drift = 0.4f * std::sin(Seconds(f.time_ms) * 0.8f + s.angle);
    DrawPictureStrip(*raster, f.target, picture.get(), s.first_row, s.rows,
                     RealToInt32(s.cx * static_cast<float>(f.width)),
                     RealToInt32(s.cy * static_cast<float>(f.height)), s.angle + drift, s.scale,
                     220);
  }
}

void TracedSpheres(Frame& f) {
  RayTracerState tracer;
  // The tracer borrows the shared texture and shade table; both must be set before it renders.
  tracer.TraceTexture = f.material.texture.data();
  tracer.ShadeTable = f.material.shade.data();
  const float t = Seconds(f.time_ms);
  RenderTracedFrame(tracer, f.target, 0.2f * std::sin(t * 0.3f), 0.0f, 0.1f * t, f.time_ms);
}

// The three-sphere sampler seen through a wide lens from an eye that circles slowly.
void ThreeSpheres(Frame& f) {
  const double t = Seconds(f.time_ms);
  // The eye moves only along y, 40 units either way, and takes about 12.6 seconds for a full
  // swing.
  const Vector3 eye = {0.0f, static_cast<float>(40.0 * std::sin(t * 0.5)), -200.0f};
  // The view spans 2.8 radians across, about 160 degrees, at either size: 0.00875 a pixel at 320
  // wide and half that at 640. Rows use the same step, so the picture is not stretched.
  const double radians_per_pixel = 2.8 / f.width;
  for (int32_t y = 0; y < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) {
      // The half pixel aims through pixel centres; the sine term slowly pans the view by up to 0.3
      // radians.
      const double across = (x - f.width / 2 + 0.5) * radians_per_pixel + 0.3 * std::sin(t * 0.4);
      const double up = (y - f.height / 2 + 0.5) * radians_per_pixel;
      // Built from two angles, the direction has length 1 before rounding to float: sin² + cos² *
      // (sin² + cos²) = 1. With both angles zero it points along +z.
      const Vector3 d = {static_cast<float>(std::sin(up)),
                         static_cast<float>(std::cos(up) * std::sin(across)),
                         static_cast<float>(std::cos(up) * std::cos(across))};
      const TraceSample s = TraceThreeSpheres(d, eye);
      // A miss keeps the black that DrawGalleryFrame put there.
      if (s.Hit == 0) continue;
      const uint32_t texel = f.material.texture[WrappedTexelIndex(s.U, s.V)];
      // Depth is 65,536 x the distance from the eye: nearer is brighter.
      const double distance = static_cast<double>(s.Depth) / 65536.0;
      // Full brightness up to a distance of 135, then a linear fall, 200 at 300 for example, down
      // to the floor of 40 from 780 on.
      const auto level = static_cast<uint32_t>(std::clamp(300.0 - distance / 3.0, 40.0, 255.0));
      // Object 0 is drawn at half brightness. The shift lets the lowest bit of one channel fall
      // into the top bit of the next, 0x010000 becoming 0x008000; the mask clears it.
      f.target.Row(y)[x] = ShadeColour(s.Object == 0 ? texel >> 1 & 0x7F7F7Fu : texel, level,
                                       f.material.shade.data());
    }
  }
}

// Rays streaming from behind a toothed ring; the light's spring swings with time.
void Rays(Frame& f) {
  // The mask is a 320 x 200 map (read at half resolution on a 640-wide buffer).
  constexpr int32_t kMaskWidth = 320, kMaskHeight = 200;
  std::vector<uint8_t> mask(static_cast<size_t>(kMaskWidth * kMaskHeight));
  const double t = Seconds(f.time_ms);
  for (int32_t y = 0; y < kMaskHeight; ++y) {
    for (int32_t x = 0; x < kMaskWidth; ++x) {
      // The ring is centred on row 120, the middle of a 240-row frame rather than of the 200-row
      // mask, so it sits in the middle of the picture.
      const double dx = x - 160.0, dy = y - 120.0;
      const double r = std::hypot(dx, dy);
      // Ten teeth move the ring's edges in and out by 5. The jump in atan2 from pi to -pi does not
      // show, since ten times a full turn is a whole number of sine periods.
      const double teeth = 5.0 * std::sin(10.0 * std::atan2(dy, dx) + t);
      // Stores 1 inside the ring and 0 elsewhere; the ring is 14 wide everywhere because both
      // limits shift by the same amount.
      mask[static_cast<size_t>(y * kMaskWidth + x)] = r > 24.0 + teeth && r < 38.0 + teeth;
    }
  }
  LightRays rays;
  // One byte per pixel, starting at zero. Buffer, size and mask are all in place before Prepare is
  // called.
  rays.Pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(f.width * f.height), 1));
  if (rays.Pixels == nullptr) throw std::bad_alloc();
  rays.BufferWidth = f.width;
  rays.BufferHeight = f.height;
  rays.Mask = mask.data();
  rays.Prepare();
  // Phase pi / 2 pulls along y only; holding the offset and stilling the spring before each
  // cast pins the light just behind the ring, circling it a little with time.
  rays.Phase = static_cast<float>(std::numbers::pi / 2.0);
  // Six casts make up one picture. t does not change in the loop, so each pass gets the same
  // offset.
  for (int32_t frame = 0; frame < 6; ++frame) {
    rays.OffsetX = RealToInt32(6.0 * std::cos(t * 1.5));
    rays.OffsetY = RealToInt32(6.0 * std::sin(t * 1.5)) + f.height / 30;
    rays.VelocityX = 0.0f;
    rays.VelocityY = 0.0f;
    rays.CastRays(1);
  }
  // The ring is painted after this step so that it covers the rays.
  rays.ExpandToColour(f.target);
  // Frame pixels per mask pixel: 1 on the small frame, 2 on the large.
  const int32_t half = f.width == kPictureWidth ? 1 : 2;
  for (int32_t y = 0; y < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) {
      const int32_t mx = x / half, my = y / half;
      // The frame, reduced to 240 rows, is taller than the 200-row mask, so the row is checked
      // before the mask is read.
      if (my < kMaskHeight && mask[static_cast<size_t>(my * kMaskWidth + mx)] != 0) {
        f.target.Row(y)[x] = 0x402010;
      }
    }
  }
}

// One picture in four quarters: scaled channels, the contrast table, squared channels and
// the four-neighbour blur, each with a parameter that moves with time.
void FiltersAndBlurs(Frame& f) {
  const Picture picture = LoadPicture(2, f.width, f.height);
  for (int32_t y = 0; y < f.height; ++y) {
    // Copied row by row because the picture has no gaps between rows while the target may.
    std::copy_n(picture.get() + static_cast<ptrdiff_t>(y) * f.width, f.width, f.target.Row(y));
  }
  const int32_t qw = f.width / 2, qh = f.height / 2;
  const float t = Seconds(f.time_ms);
  const float swing = 0.5f + 0.5f * std::sin(t);
  for (int32_t y = 0; y < qh; ++y) {
    uint32_t* left = f.target.Row(y);
    // The first factor rises from 0.2 to 1.8 while the third falls from 1.4 to 0.4, so the tint
    // shifts as well as the brightness.
    ScaleChannels(left, qw, 1.6f * swing + 0.2f, 0.8f, 1.4f - swing);
    // The right quarter of the same row, changed in place; its first parameter runs from 40 to
    // 190.
    MapChannels(left + qw, qw, RealToInt32(40.0f + 150.0f * swing), 0.0f,
                f.material.contrast.data());
  }
  for (int32_t y = qh; y < f.height; ++y) {
    SquareChannels(f.target.Row(y), qw, 100 + RealToInt32(200.0f * swing), 10.0f);
  }
  // The blur runs over a picture without gaps between rows: the quarter, copied out.
  Image quarter(static_cast<size_t>(qw * qh));
  for (int32_t y = 0; y < qh; ++y) {
    std::copy_n(f.target.Row(qh + y) + qw, qw, quarter.begin() + y * qw);
  }
  // From 1 to 9 passes, each blurring the result of the last; swing = 0.5 gives 5.
  const int32_t passes = 1 + RealToInt32(8.0f * swing);
  for (int32_t k = 0; k < passes; ++k) SmoothChannels(quarter.data(), qw, qh);
  for (int32_t y = 0; y < qh; ++y) {
    std::copy_n(quarter.begin() + y * qw, qw, f.target.Row(qh + y) + qw);
  }
}

enum class GridScene { Planes, Sphere, Tunnel };

// A grid scene drawn into its 320 x 240 area, doubled by the scaled blit on a 640-wide
// canvas.
void GridView(Frame& f, GridScene scene) {
  std::vector<Vector3> directions(kGridNodes);
  constexpr double kFocal = 180.0;
  for (int32_t j = 0; j < kGridRows; ++j) {
    for (int32_t i = 0; i < kGridColumns; ++i) {
      // One ray per grid node, measured from the centre of the area: node 0 points to (-160, -120,
      // 180). The focal length of 180 gives a view about 83 degrees wide. The rays are not scaled
      // to length 1.
      directions[static_cast<size_t>(j * kGridColumns + i)] = {
          static_cast<float>(i * kGridBlockPixels - kGridAreaWidth / 2),
          static_cast<float>(j * kGridBlockPixels - kGridAreaHeight / 2),
          static_cast<float>(kFocal)};
    }
  }
  const float t = Seconds(f.time_ms);
  std::vector<GridNode> nodes(kGridNodes);
  // Each mapper turns the rays into grid nodes for its scene; RenderGrid then draws from the nodes
  // alone, whichever scene made them.
  switch (scene) {
    case GridScene::Planes:
      MapPlanes(0.3f + 0.2f * std::sin(t * 0.5f), 0.1f * t, 0.05f, directions.data(), nodes.data());
      break;
    case GridScene::Sphere:
      MapSphere(0.1f * std::sin(t * 0.7f), 0.1f * std::cos(t * 0.5f), 0.785f, directions.data(),
                nodes.data());
      break;
    case GridScene::Tunnel:
      MapTunnel(0.15f * std::sin(t * 0.6f), 0.1f, 0.3f * t, directions.data(), nodes.data());
      break;
  }
  const uint32_t* texture = f.material.texture.data();
  const uint8_t* shade = f.material.shade.data();
  // A 320-wide gallery frame is also 240 high, which is exactly the grid area, so no blit is
  // needed.
  if (f.width == kGridAreaWidth) {
    RenderGrid(f.target, nodes.data(), texture, shade);
    return;
  }
  Image pixels(static_cast<size_t>(kGridAreaWidth * kGridAreaHeight));
  const Target area{pixels.data(), kGridAreaWidth, kGridAreaHeight, kGridAreaWidth};
  RenderGrid(area, nodes.data(), texture, shade);
  // Corners are inclusive: 0 to 319 is stretched over 0 to 639, and 0 to 239 over 0 to 479.
  BlitScaled(f.target, area, 0, 0, kGridAreaWidth - 1, kGridAreaHeight - 1, 0, 0, f.width - 1,
             f.height - 1);
}

// A picture shrunk, mirrored with its black keyed out, and the texture added on top.
void ScaledBlits(Frame& f) {
  Backdrop(f, 0x182848, 0x081020);
  // Resampled to the frame's size, so w and h are the last column and row of both picture and
  // target.
  const Picture loaded = LoadPicture(9, f.width, f.height);
  const PictureView picture{loaded.get(), f.width, f.height, f.width};
  const int32_t w = f.width - 1, h = f.height - 1;
  const double swing = 0.5 + 0.5 * std::sin(Seconds(f.time_ms) * 1.3);
  const int32_t inset = RealToInt32(swing * f.width / 16.0);
  // Shrinks towards the middle of the top left quarter. At 320 wide the inset reaches 20, leaving
  // columns 20 to 139 instead of 0 to 159.
  BlitScaled(f.target, picture, 0, 0, w, h, inset, inset, f.width / 2 - 1 - inset,
             f.height / 2 - 1 - inset);
  // The source's left and right columns are given in reverse order, which mirrors the picture.
  BlitScaledKeyed(f.target, picture, w, 0, 0, h, f.width / 2, 0, w, f.height / 2 - 1);
  // Takes the whole texture into the lower half, an eighth of the width in from each side: columns
  // 40 to 279 at 320 wide. The last argument moves between 64 and 256.
  BlitScaledAdditive(f.target, f.material.texture.data(), 0, 0, kTextureSide - 1, kTextureSide - 1,
                     f.width / 8, f.height / 2, f.width - 1 - f.width / 8, h,
                     RealToInt32(64.0 + 192.0 * swing));
}

// The glow field as the show runs it, one update per 60 Hz frame over the last four
// seconds before time_ms. Its block size follows its row pitch, so it renders into a
// frame of its own that is then copied into the target.
void Glow(Frame& f) {
  constexpr int32_t kFrameMs = 16;
  constexpr int32_t kHistoryMs = 4000;
  GlowField field;
  if (!field.Setup()) throw std::bad_alloc();
  field.Shade = f.material.shade.data();
  field.Texture = GreyTexture.data();
  field.Width = f.width;
  // Replays the history from a fresh field, so the result does not depend on earlier calls. At
  // 10000 ms it runs from 6000 to 10000 inclusive, 251 updates; near time 0 the history is
  // shorter.
  for (int32_t ms = std::max(0, f.time_ms - kHistoryMs); ms <= f.time_ms; ms += kFrameMs) {
    // Whole division makes six or seven updates in a row share one clock value.
    field.Update(ms / 100, 220);  // its clock counts tenths of a second
  }
  Image frame(static_cast<size_t>(f.width * f.height), 0);
  field.Render(frame.data());
  for (int32_t y = 0; y < f.height; ++y) {
    std::copy_n(frame.begin() + y * f.width, f.width, f.target.Row(y));
  }
}

// The gallery's effects in the order it shows them: each caption beside what draws it.
struct Effect {
  // Views a string literal, so what GalleryCaption returns stays valid for the whole run.
  std::string_view caption;
  // A plain function pointer; the lambdas below capture nothing and so convert to it, fixing the
  // scene for GridView.
  void (*draw)(Frame&);
};
// Position here is the effect's public number. The count and the sheet's rows follow from the
// array's size, so a new entry needs no other change in this code.
constexpr auto kEffects = std::to_array<Effect>({
    {"triangle fillers", TriangleFillers},
    {"arrow burst", ArrowBurst},
    {"picture strips", PictureStrips},
    {"traced spheres", TracedSpheres},
    {"three spheres", ThreeSpheres},
    {"light rays", Rays},
    {"filters & blurs", FiltersAndBlurs},
    {"grid planes", [](Frame& f) { GridView(f, GridScene::Planes); }},
    {"grid sphere", [](Frame& f) { GridView(f, GridScene::Sphere); }},
    {"grid tunnel", [](Frame& f) { GridView(f, GridScene::Tunnel); }},
    {"scaled blits", ScaledBlits},
    {"glow field", Glow},
});

}  // namespace

int32_t GalleryEffectCount() {
  return static_cast<int32_t>(kEffects.size());
}

std::string_view GalleryCaption(int32_t effect) {
  // Checked only where assert is enabled; the index below relies on the caller keeping to the
  // range.
  assert(effect >= 0 && effect < GalleryEffectCount());
  return kEffects[static_cast<size_t>(effect)].caption;
}

bool IsGallerySize(int32_t width, int32_t height) {
  // Effects depend on this pair of sizes: GridView and Rays treat any width that is not the small
  // one as exactly double.
  return (width == 320 && height == 240) || (width == 640 && height == 480);
}

bool DrawGalleryFrame(int32_t effect, const Target& target, int32_t time_ms) {
  // Refuses before the first write, leaving the target as it was.
  if (!IsGallerySize(target.width, target.height) || effect < 0 || effect >= GalleryEffectCount()) {
    return false;
  }
  // Every effect starts from a black frame.
  for (int32_t y = 0; y < target.height; ++y) std::fill_n(target.Row(y), target.width, 0u);
  Frame f{target.width, target.height, time_ms, SharedMaterial(), target};
  kEffects[static_cast<size_t>(effect)].draw(f);
  for (int32_t y = 0; y < target.height; ++y) {
    uint32_t* row = target.Row(y);
    // Effects may leave bits in the top byte; clearing them here gives every caller plain
    // 0x00RRGGBB.
    for (int32_t x = 0; x < target.width; ++x) row[x] &= 0xFFFFFFu;
  }
  return true;
}

std::optional<std::vector<uint32_t>> RenderGalleryFrame(int32_t effect, int32_t width,
                                                        int32_t height, int32_t time_ms) {
  // Checked before the allocation, so the product below is only taken for the two known sizes; the
  // draw call then refuses a bad effect number.
  if (!IsGallerySize(width, height)) return std::nullopt;
  Image pixels(static_cast<size_t>(width * height), 0);
  if (!DrawGalleryFrame(effect, Target{pixels.data(), width, height, width}, time_ms)) {
    return std::nullopt;
  }
  return pixels;
}

std::array<int32_t, 2> GalleryTileOrigin(int32_t effect, int32_t width, int32_t height) {
  // Tiles fill a row from left to right. At 320x240 effect 5 is in column 1 of row 1: x = 8 + 328
  // = 336, y = 8 + 268 = 276.
  return {kGallerySheetMargin + (effect % kGallerySheetColumns) * (width + kGallerySheetMargin),
          kGallerySheetMargin + (effect / kGallerySheetColumns) *
                                    (height + kGallerySheetCaption + kGallerySheetMargin)};
}

std::array<int32_t, 2> GallerySheetSize(int32_t width, int32_t height) {
  // Rounds up so that a partly filled last row still gets its space: 12 effects in 4 columns need
  // 15 / 4 = 3 rows. At 320x240 the sheet is 1320 x 812.
  const int32_t rows = (GalleryEffectCount() + kGallerySheetColumns - 1) / kGallerySheetColumns;
  return {kGallerySheetMargin + kGallerySheetColumns * (width + kGallerySheetMargin),
          kGallerySheetMargin + rows * (height + kGallerySheetCaption + kGallerySheetMargin)};
}

int32_t GalleryLabelHeight(float scale) {
  // Rounds to whole pixels: scale 1.25 gives 50. GalleryLabel takes its height from here, so a
  // window that reserves this much fits the strip.
  return static_cast<int32_t>(std::lround((2 * kLabelLinePixels + kLabelMarginPixels) * scale));
}

std::optional<GalleryImage> GalleryLabel(int32_t effect, int32_t width, float scale,
                                         const TextFont& captions) {
  // Written as a negated comparison so that a NaN scale is refused too.
  if (effect < 0 || effect >= GalleryEffectCount() || width <= 0 || !(scale > 0)) {
    return std::nullopt;
  }
  GalleryImage label;
  label.Width = width;
  label.Height = GalleryLabelHeight(scale);
  label.Pixels.assign(static_cast<size_t>(label.Width) * static_cast<size_t>(label.Height),
                      kSheetBackground);
  // Effects count from 0 in code but from 1 in the caption, so the last one reads 12/12.
  const std::string caption = std::string(GalleryCaption(effect)) + "  (" +
                              std::to_string(effect + 1) + "/" +
                              std::to_string(GalleryEffectCount()) + ")";
  const double size = kCaptionPixelHeight * scale;
  const double left = kLabelMarginPixels * scale;
  const double line = kLabelLinePixels * scale;
  const Target target{label.Pixels.data(), label.Width, label.Height, label.Width};
  Letter(target, captions, caption, size, left, line, kCaptionColour);
  Letter(target, captions, kGalleryKeys, size, left, 2 * line, kKeysColour);
  return label;
}

std::optional<GalleryImage> GallerySheet(int32_t width, int32_t height, int32_t time_ms,
                                         const TextFont& captions) {
  if (!IsGallerySize(width, height)) return std::nullopt;
  GalleryImage sheet;
  const std::array<int32_t, 2> size = GallerySheetSize(width, height);
  sheet.Width = size[0];
  sheet.Height = size[1];
  sheet.Pixels.assign(static_cast<size_t>(sheet.Width * sheet.Height), kSheetBackground);
  for (int32_t effect = 0; effect < GalleryEffectCount(); ++effect) {
    const auto [left, top] = GalleryTileOrigin(effect, width, height);
    // The tile is a window of the sheet: the effect draws straight into it.
    const Target sheetTarget{sheet.Pixels.data(), sheet.Width, sheet.Height, sheet.Width};
    // The result can be ignored: the size was checked above and the loop stays within the list.
    DrawGalleryFrame(effect, sheetTarget.Window(left, top, width, height), time_ms);
    const std::string_view caption = GalleryCaption(effect);
    const double text_width = TextWidth(captions, caption, kCaptionPixelHeight);
    // The caption has a window of its own below the tile, so lettering is cut off at the strip's
    // edges. Its left end centres the measured text, and the baseline is 15 rows down in the
    // 20-row strip.
    Letter(sheetTarget.Window(left, top + height, width, kGallerySheetCaption), captions, caption,
           kCaptionPixelHeight, (width - text_width) / 2.0, 15.0, kCaptionColour);
  }
  return sheet;
}

}  // namespace ket
