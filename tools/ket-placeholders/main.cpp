// ket-placeholders: writes twelve interim picture streams, assets/picture-01.m1v to
// picture-12.m1v, so that the show runs before its artwork exists. Each is a simple
// procedural image (rings over a blue-to-orange gradient, the picture's number in large
// segments) coded by our own MPEG-1 intra encoder in the form the decoder expects.
// Dropping real artwork under the same names replaces them.
//
//   ket-placeholders OUTDIR
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "picture/encoder.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Seven-segment masks for 0..9: bits a (top) b c d e f g (middle), a in bit 0.
constexpr int kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

bool InSegment(int digit, int x, int y) {
  // A digit 60 wide and 100 tall with 12-pixel strokes, x and y relative to its corner.
  constexpr int w = 60, h = 100, t = 12;
  const int mask = kDigitSegments[digit];
  const bool top = y < t, mid = y >= h / 2 - t / 2 && y < h / 2 + t / 2, bottom = y >= h - t;
  const bool left = x < t, right = x >= w - t, upper = y < h / 2, lower = y >= h / 2;
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  return ((mask & 1) && top) || ((mask & 2) && right && upper) || ((mask & 4) && right && lower) ||
         ((mask & 8) && bottom) || ((mask & 16) && left && lower) ||
         ((mask & 32) && left && upper) || ((mask & 64) && mid);
}

uint32_t Pack(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

std::vector<uint32_t> Placeholder(int n) {
  std::vector<uint32_t> px(kWidth * kHeight);
  const double cx = 160 + 60 * std::cos(n * 0.9), cy = 120 + 40 * std::sin(n * 1.3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double f = static_cast<double>(y) / kHeight;
      const double ring = 0.5 + 0.5 * std::cos(std::hypot(x - cx, y - cy) * (0.08 + 0.01 * n));
      double r = 30 + 200 * f * ring, g = 20 + 110 * f * ring, b = 120 * (1 - f) + 60 * ring;
      const int tens = n / 10, ones = n % 10;
      const bool ink =
          (n >= 10 && InSegment(tens, x - 90, y - 70)) || InSegment(ones, x - 170, y - 70);
      if (ink) r = g = b = 250;
      px[static_cast<size_t>(y * kWidth + x)] = Pack(r, g, b);
    }
  }
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ket-placeholders OUTDIR\n");
    return 1;
  }
  for (int n = 1; n <= 12; ++n) {
    const std::vector<uint32_t> px = Placeholder(n);
    const std::vector<uint8_t> stream = ket::EncodePicture(px.data(), kWidth, kHeight);
    char name[32];
    std::snprintf(name, sizeof name, "/picture-%02d.m1v", n);
    const std::string path = std::string(argv[1]) + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()),
              static_cast<std::streamsize>(stream.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "ket-placeholders: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
