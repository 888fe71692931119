#include "ket-assets/assetgen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "assetio/assetio.h"
#include "ket-assets/text.h"

namespace ket {
namespace {

// ---------------------------------------------------------------------------------------
// Tiling value noise: random values on a lattice of `cells` x `cells` points spread over
// 256 texels, blended with a quintic fade. The lattice index wraps, so the field repeats
// every 256 texels in both directions and the texture has no seam.

class TilingNoise {
 public:
  TilingNoise(SeededRandom& rng, int cells)
      : cells_(cells), values_(static_cast<size_t>(cells * cells)) {
    for (double& v : values_) v = rng.Unit();
  }

  double At(double x, double y) const {
    const double cell = 256.0 / cells_;
    const double fx = x / cell, fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = Fade(fx - ix), ty = Fade(fy - iy);
    const double top = Lerp(Value(ix, iy), Value(ix + 1, iy), tx);
    const double bottom = Lerp(Value(ix, iy + 1), Value(ix + 1, iy + 1), tx);
    return Lerp(top, bottom, ty);
  }

 private:
  static double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
  static double Lerp(double a, double b, double t) { return a + (b - a) * t; }
  double Value(int x, int y) const {
    const int wx = ((x % cells_) + cells_) % cells_, wy = ((y % cells_) + cells_) % cells_;
    return values_[static_cast<size_t>(wy * cells_ + wx)];
  }

  int cells_;
  std::vector<double> values_;
};

// Five octaves, each twice as fine and half as strong: 0..1 with most values near 0.5.
std::vector<double> CloudField(SeededRandom& rng, int width, int height, double texels_per_pixel) {
  constexpr std::array<int, 5> kOctaveCells = {4, 8, 16, 32, 64};
  std::vector<TilingNoise> octaves;
  for (int cells : kOctaveCells) octaves.emplace_back(rng, cells);
  std::vector<double> field(static_cast<size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum = 0.0, weight = 1.0, total = 0.0;
      for (const TilingNoise& octave : octaves) {
        sum += weight * octave.At(x * texels_per_pixel, y * texels_per_pixel);
        total += weight;
        weight *= 0.5;
      }
      field[static_cast<size_t>(y * width + x)] = sum / total;
    }
  }
  return field;
}

// The texture's level ladder: 0, then 4k + 3 for k = 1..63.
uint8_t TextureLevel(double cloud) {
  const long k = std::lround(std::clamp(cloud, 0.0, 1.0) * 63.0);
  return static_cast<uint8_t>(k == 0 ? 0 : 4 * k + 3);
}

std::vector<uint8_t> CloudLevels(const std::vector<double>& field, double threshold, double gain) {
  std::vector<uint8_t> levels(field.size());
  for (size_t i = 0; i < field.size(); ++i) levels[i] = TextureLevel((field[i] - threshold) * gain);
  return levels;
}

double Mean(const std::vector<uint8_t>& bytes) {
  double sum = 0.0;
  for (uint8_t b : bytes) sum += b;
  return sum / static_cast<double>(bytes.size());
}

// ---------------------------------------------------------------------------------------
// The banner's palette: deep blue through blue and orange to white, the glow field's
// colours.
struct Rgb {
  double r, g, b;
};
constexpr std::array<std::pair<double, Rgb>, 5> kBannerGradient = {{
    {0.0, {6, 8, 34}},
    {0.3, {28, 58, 168}},
    {0.55, {150, 90, 120}},
    {0.75, {244, 136, 36}},
    {1.0, {255, 250, 236}},
}};

Rgb BannerColour(double t) {
  for (size_t i = 1; i < kBannerGradient.size(); ++i) {
    const auto& [t1, c1] = kBannerGradient[i];
    const auto& [t0, c0] = kBannerGradient[i - 1];
    if (t <= t1) {
      const double f = (t - t0) / (t1 - t0);
      return {c0.r + (c1.r - c0.r) * f, c0.g + (c1.g - c0.g) * f, c0.b + (c1.b - c0.b) * f};
    }
  }
  return kBannerGradient.back().second;
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// An uncompressed 8-bit BMP: file header, 40-byte info header, 256 palette entries
// (blue, green, red, 0), then the rows bottom-up, each padded to a multiple of 4 bytes.
std::vector<uint8_t> EightBitBmp(int width, int height, const std::array<Rgb, 256>& palette,
                                 const std::vector<uint8_t>& indices) {
  constexpr uint32_t kFileHeaderBytes = 14, kInfoHeaderBytes = 40, kPaletteBytes = 256 * 4;
  constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
  const uint32_t stride = (static_cast<uint32_t>(width) + 3u) & ~3u;
  const uint32_t image_bytes = stride * static_cast<uint32_t>(height);
  const uint32_t data_at = kFileHeaderBytes + kInfoHeaderBytes + kPaletteBytes;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutU32(out, data_at + image_bytes);
  PutU32(out, 0);
  PutU32(out, data_at);
  PutU32(out, kInfoHeaderBytes);
  PutU32(out, static_cast<uint32_t>(width));
  PutU32(out, static_cast<uint32_t>(height));  // positive: bottom-up rows
  PutU16(out, 1);
  PutU16(out, 8);
  PutU32(out, 0);  // no compression
  PutU32(out, image_bytes);
  PutU32(out, kPixelsPerMetre);
  PutU32(out, kPixelsPerMetre);
  PutU32(out, 256);
  PutU32(out, 0);
  for (const Rgb& c : palette) {
    out.push_back(static_cast<uint8_t>(std::lround(c.b)));
    out.push_back(static_cast<uint8_t>(std::lround(c.g)));
    out.push_back(static_cast<uint8_t>(std::lround(c.r)));
    out.push_back(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    const auto row = indices.begin() + static_cast<std::ptrdiff_t>(y * width);
    out.insert(out.end(), row, row + width);
    out.insert(out.end(), stride - static_cast<uint32_t>(width), 0);
  }
  return out;
}

// Box blur of a coverage map, radius r, edges clamped; used for the banner's halo.
std::vector<double> Blur(const std::vector<uint8_t>& src, int width, int height, int r) {
  std::vector<double> out(src.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum = 0.0;
      int n = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          const int sx = std::clamp(x + dx, 0, width - 1), sy = std::clamp(y + dy, 0, height - 1);
          sum += src[static_cast<size_t>(sy * width + sx)];
          ++n;
        }
      out[static_cast<size_t>(y * width + x)] = sum / n / 255.0;
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> MakeGreyTexture(uint32_t seed) {
  SeededRandom rng(seed);
  const std::vector<double> field = CloudField(rng, kGreyTextureSide, kGreyTextureSide, 1.0);
  // Everything below the threshold is clear sky (level 0); above it the cloud rises at a
  // gain chosen by bisection so that the mean level lands on 51.
  constexpr double kThreshold = 0.47;
  constexpr double kTargetMean = 51.0;
  double low = 0.5, high = 64.0;
  for (int i = 0; i < 60; ++i) {
    const double gain = 0.5 * (low + high);
    (Mean(CloudLevels(field, kThreshold, gain)) < kTargetMean ? low : high) = gain;
  }
  return CloudLevels(field, kThreshold, 0.5 * (low + high));
}

std::vector<uint8_t> MakeIntensityMap(const TextFont& bold) {
  constexpr int kRows = (kIntensityMapCells + kIntensityMapColumns - 1) / kIntensityMapColumns;
  constexpr double kMaxValue = 253.0;
  // "ket" as large as the grid allows: 37 of the 41 columns wide, centred in the 29 full
  // rows.
  const double height_px = std::min(30.0, 37.0 / TextWidth(bold, "ket", 1.0));
  const double width_px = TextWidth(bold, "ket", height_px);
  const double left = (kIntensityMapColumns - width_px) / 2.0;
  const double baseline = 29.0 / 2.0 + height_px * 0.36;
  const std::vector<uint8_t> letters =
      TextCoverage(bold, "ket", height_px, kIntensityMapColumns, kRows, left, baseline);

  // A glow around the letters that fades with the distance to the nearest inked cell; its
  // reach is picked so that about half of the map stays dark.
  std::vector<double> distance(letters.size(), 1e9);
  for (size_t i = 0; i < letters.size(); ++i) {
    const int x = static_cast<int>(i) % kIntensityMapColumns,
              y = static_cast<int>(i) / kIntensityMapColumns;
    for (size_t j = 0; j < letters.size(); ++j) {
      if (letters[j] < 128) continue;
      const int dx = static_cast<int>(j) % kIntensityMapColumns - x,
                dy = static_cast<int>(j) / kIntensityMapColumns - y;
      distance[i] = std::min(distance[i], std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    }
  }
  auto build = [&](double reach) {
    std::vector<uint8_t> map(kIntensityMapCells);
    for (size_t k = 0; k < map.size(); ++k) {
      const double ink = letters[k] / 255.0 * kMaxValue;
      const double fall = std::max(0.0, 1.0 - distance[k] / reach);
      const double glow = 0.55 * kMaxValue * fall * fall;
      map[k] = static_cast<uint8_t>(std::lround(std::max(ink, glow)));
    }
    return map;
  };
  constexpr long kTargetZeros = kIntensityMapCells / 2;
  std::vector<uint8_t> best;
  long best_miss = kIntensityMapCells;
  for (double reach = 1.0; reach <= 12.0; reach += 0.25) {
    std::vector<uint8_t> map = build(reach);
    const long miss =
        std::labs(static_cast<long>(std::count(map.begin(), map.end(), 0)) - kTargetZeros);
    if (miss < best_miss) best_miss = miss, best = std::move(map);
  }
  return best;
}

std::vector<uint8_t> MakeLogo(const TextFont& bold) {
  constexpr double kHeightPx = 15.0;
  const std::vector<uint8_t> coverage =
      TextCoverage(bold, kLogoCaption, kHeightPx, kLogoWidth, kLogoHeight, 3.0, 14.0);
  // Coverage 0..255 rounded to 14 steps, each step spread evenly over 0..255.
  constexpr int kSteps = kLogoGreyLevels - 1;
  std::vector<uint8_t> logo(coverage.size());
  for (size_t i = 0; i < coverage.size(); ++i) {
    const int step = (coverage[i] * kSteps + 127) / 255;
    logo[i] = static_cast<uint8_t>((step * 255 + kSteps / 2) / kSteps);
  }
  return logo;
}

std::vector<uint8_t> MakeDialogBanner(uint32_t seed, const TextFont& bold) {
  constexpr int kW = kBannerWidth, kH = kBannerHeight;
  std::array<Rgb, 256> palette{};
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = BannerColour(static_cast<double>(i) / 255.0);

  SeededRandom rng(seed);
  const std::vector<double> clouds = CloudField(rng, kW, kH, 1.6);
  constexpr double kTextHeightPx = 96.0;
  const double text_width = TextWidth(bold, "ket", kTextHeightPx);
  const std::vector<uint8_t> letters =
      TextCoverage(bold, "ket", kTextHeightPx, kW, kH, (kW - text_width) / 2.0, 76.0);
  const std::vector<double> halo = Blur(letters, kW, kH, 6);

  std::vector<uint8_t> indices(static_cast<size_t>(kW * kH));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y * kW + x);
      // A dark blue sky with drifting clouds, brighter towards the middle.
      const double dx = (x - kW / 2.0) / 110.0, dy = (y - kH / 2.0) / 60.0;
      double level = 0.08 + 0.22 * std::exp(-(dx * dx + dy * dy)) + 0.3 * (clouds[i] - 0.5);
      level += (0.72 - level) * std::min(1.0, 1.6 * halo[i]);  // orange glow behind the letters
      level += (1.0 - level) * letters[i] / 255.0;             // white lettering on top
      indices[i] = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0, 1.0) * 255.0));
    }
  }
  return EightBitBmp(kW, kH, palette, indices);
}

}  // namespace ket
