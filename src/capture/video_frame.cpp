// The video encoder's frames. See video_frame.h for the contract.
#include "capture/video_frame.h"

#include <algorithm>
#include <cstring>

namespace ket {

namespace {

// The matrix in 16.16 fixed point, scaled for 8-bit limited range: Y from R, G, B over
// 0..255; Cb and Cr from B - Y' and R - Y'. In 32 bits: four pixels' sums times these stay
// below 2^31.
struct Coefficients {
  int32_t YR, YG, YB;  // 219/255 x Kr, Kg, Kb
  int32_t CbR, CbG, CbB, CrR, CrG, CrB;
};

constexpr int kShift = 16;

constexpr Coefficients CoefficientsFor(double kr, double kb) {
  const double kg = 1 - kr - kb;
  const double y = 219.0 / 255.0, c = 224.0 / 255.0;
  const double cb = c / (2 * (1 - kb)), cr = c / (2 * (1 - kr));
  const auto fixed = [](double v) {
    return static_cast<int32_t>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5));
  };
  return {fixed(y * kr),        fixed(y * kg),   fixed(y * kb),
          fixed(-cb * kr),      fixed(-cb * kg), fixed(cb * (1 - kb)),
          fixed(cr * (1 - kr)), fixed(-cr * kg), fixed(-cr * kb)};
}

constexpr Coefficients kBt601 = CoefficientsFor(0.299, 0.114);
constexpr Coefficients kBt709 = CoefficientsFor(0.2126, 0.0722);

// value / 2^(kShift + sumShift) + offset, rounded to nearest (a shift, not a division:
// this runs for every pixel of every frame). No clamp: the coefficients keep Y within
// 16..235 and Cb, Cr within 16..240 for every R, G, B of 0..255.
inline uint8_t Rounded(int32_t value, int sumShift, int32_t offset) {
  const int shift = kShift + sumShift;
  return static_cast<uint8_t>(((value + (1 << (shift - 1))) >> shift) + offset);
}

// One row of the show's (or the sum of 2^sumShift of them, pixel for pixel) as Y, Cb or Cr:
// tight loops the compiler vectorises.
struct RowConverter {
  const Coefficients& K;
  void Luma(const uint8_t* rgb, int32_t width, uint8_t* out) const {
    for (int32_t x = 0; x < width; ++x, rgb += 3) {
      out[x] = Rounded(K.YR * rgb[0] + K.YG * rgb[1] + K.YB * rgb[2], 0, 16);
    }
  }
  void Chroma(const int32_t* r, const int32_t* g, const int32_t* b, int32_t width, int sumShift,
              uint8_t* cb, uint8_t* cr) const {
    for (int32_t x = 0; x < width; ++x) {
      cb[x] = Rounded(K.CbR * r[x] + K.CbG * g[x] + K.CbB * b[x], sumShift, 128);
      cr[x] = Rounded(K.CrR * r[x] + K.CrG * g[x] + K.CrB * b[x], sumShift, 128);
    }
  }
};

// A row of samples, each repeated `repeat` times, placed at `left` in a row of `width`
// filled with `black` around it.
void Expand(const uint8_t* samples, int32_t count, int32_t repeat, int32_t left, int32_t width,
            uint8_t black, uint8_t* out) {
  std::memset(out, black, static_cast<size_t>(left));
  uint8_t* p = out + left;
  if (repeat == 1) {
    std::memcpy(p, samples, static_cast<size_t>(count));
  } else {
    for (int32_t x = 0; x < count; ++x, p += repeat) {
      for (int32_t k = 0; k < repeat; ++k) p[k] = samples[x];
    }
  }
  const int32_t end = left + count * repeat;
  std::memset(out + end, black, static_cast<size_t>(width - end));
}

// A plane of the video's size whose rows are made from the show's rows by `make(row, out)`:
// each made once and copied for the rest of its block, black above and below.
template <typename MakeRow>
void Plane(int32_t sourceRows, int32_t scale, int32_t top, int32_t width, int32_t height,
           uint8_t black, uint8_t* plane, MakeRow make) {
  const auto w = static_cast<size_t>(width);
  const int32_t end = top + sourceRows * scale;
  std::memset(plane, black, w * static_cast<size_t>(top));
  for (int32_t y = top; y < end; ++y) {
    uint8_t* out = plane + w * static_cast<size_t>(y);
    if ((y - top) % scale == 0) {
      make((y - top) / scale, out);
    } else {
      std::memcpy(out, out - w, w);
    }
  }
  std::memset(plane + w * static_cast<size_t>(end), black, w * static_cast<size_t>(height - end));
}

// Chroma planes of width x height whose rows `rows` from `top` on (in blocks of `repeat`)
// come from make(row, r, g, b), which fills `samples` sums of the show's channels and
// says how many pixels each sums (as a power of two); the rest is black (128).
template <typename Sums>
void ChromaPlanes(const RowConverter& convert, int32_t samples, int32_t rows, int32_t repeat,
                  int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* cb,
                  uint8_t* cr, Sums make) {
  std::vector<int32_t> sums(static_cast<size_t>(samples) * 3);
  std::vector<uint8_t> made(static_cast<size_t>(samples) * 2);
  int32_t* r = sums.data();
  int32_t* g = r + samples;
  int32_t* b = g + samples;
  const auto w = static_cast<size_t>(width);
  for (int32_t row = 0; row < rows; ++row) {
    const int sumShift = make(row, r, g, b);
    convert.Chroma(r, g, b, samples, sumShift, made.data(), made.data() + samples);
    const size_t at = w * static_cast<size_t>(top + row * repeat);
    Expand(made.data(), samples, repeat, left, width, 128, cb + at);
    Expand(made.data() + samples, samples, repeat, left, width, 128, cr + at);
    for (int32_t k = 1; k < repeat; ++k) {
      std::memcpy(cb + at + w * static_cast<size_t>(k), cb + at, w);
      std::memcpy(cr + at + w * static_cast<size_t>(k), cr + at, w);
    }
  }
  const int32_t end = top + rows * repeat;
  for (uint8_t* plane : {cb, cr}) {
    std::memset(plane, 128, w * static_cast<size_t>(top));
    std::memset(plane + w * static_cast<size_t>(end), 128, w * static_cast<size_t>(height - end));
  }
}

}  // namespace

size_t VideoFrameBytes(const VideoFrameLayout& layout) {
  const size_t pixels =
      static_cast<size_t>(layout.Picture.Width) * static_cast<size_t>(layout.Picture.Height);
  switch (layout.Pixels) {
    case VideoPixels::Yuv420:
      return pixels + pixels / 2;
    case VideoPixels::Yuv444:
    case VideoPixels::Rgb:
      break;
  }
  return pixels * 3;
}

void MakeVideoFrame(const VideoFrameLayout& layout, const uint8_t* rgb, std::vector<uint8_t>& out) {
  out.resize(VideoFrameBytes(layout));
  const VideoPicture& picture = layout.Picture;
  const int32_t sw = layout.SourceWidth, sh = layout.SourceHeight, scale = picture.Scale;
  const auto pixel = [&](int32_t column, int32_t row) {
    return rgb +
           (static_cast<size_t>(row) * static_cast<size_t>(sw) + static_cast<size_t>(column)) * 3;
  };
  if (layout.Pixels == VideoPixels::Rgb) {
    Plane(sh, scale, picture.Top, picture.Width * 3, picture.Height, 0, out.data(),
          [&](int32_t row, uint8_t* o) {
            std::memset(o, 0, static_cast<size_t>(picture.Left) * 3);
            uint8_t* p = o + picture.Left * 3;
            const uint8_t* in = pixel(0, row);
            if (scale == 1) {
              std::memcpy(p, in, static_cast<size_t>(sw) * 3);
              p += sw * 3;
            }
            for (int32_t x = 0; x < sw && scale > 1; ++x, in += 3) {
              for (int32_t k = 0; k < scale; ++k, p += 3) std::memcpy(p, in, 3);
            }
            std::memset(p, 0, static_cast<size_t>(o + picture.Width * 3 - p));
          });
    return;
  }
  const RowConverter convert{layout.Matrix == YuvMatrix::Bt709 ? kBt709 : kBt601};
  const size_t pixels = static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height);
  std::vector<uint8_t> luma(static_cast<size_t>(sw));
  uint8_t* y = out.data();
  Plane(sh, scale, picture.Top, picture.Width, picture.Height, 16, y, [&](int32_t row, uint8_t* o) {
    convert.Luma(pixel(0, row), sw, luma.data());
    Expand(luma.data(), sw, scale, picture.Left, picture.Width, 16, o);
  });
  uint8_t* cb = y + pixels;
  // One of the show's pixels per sample, spread over `repeat` x `repeat` samples.
  const auto onePixel = [&](int32_t row, int32_t* r, int32_t* g, int32_t* b) {
    const uint8_t* in = pixel(0, row);
    for (int32_t x = 0; x < sw; ++x, in += 3) r[x] = in[0], g[x] = in[1], b[x] = in[2];
    return 0;
  };
  if (layout.Pixels == VideoPixels::Yuv444) {
    ChromaPlanes(convert, sw, sh, scale, picture.Left, picture.Top, picture.Width, picture.Height,
                 cb, cb + pixels, onePixel);
    return;
  }
  const int32_t width = picture.Width / 2, height = picture.Height / 2;
  const int32_t left = picture.Left / 2, top = picture.Top / 2;
  uint8_t* cr = cb + pixels / 4;
  if (scale % 2 == 0) {
    // Each 2 x 2 block lies within one of the show's pixels: that pixel's colour.
    ChromaPlanes(convert, sw, sh, scale / 2, left, top, width, height, cb, cr, onePixel);
    return;
  }
  // At an odd scale a block can straddle two of the show's pixels: the mean of its four.
  const int32_t samples = sw * scale / 2, rows = sh * scale / 2;
  std::vector<int32_t> columns(static_cast<size_t>(samples) * 2);  // each sample's two
  for (int32_t x = 0; x < samples; ++x) {
    columns[2 * static_cast<size_t>(x)] = 3 * (2 * x / scale);
    columns[2 * static_cast<size_t>(x) + 1] = 3 * ((2 * x + 1) / scale);
  }
  ChromaPlanes(convert, samples, rows, 1, left, top, width, height, cb, cr,
               [&](int32_t row, int32_t* r, int32_t* g, int32_t* b) {
                 const uint8_t* row0 = pixel(0, 2 * row / scale);
                 const uint8_t* row1 = pixel(0, (2 * row + 1) / scale);
                 for (int32_t x = 0; x < samples; ++x) {
                   const int32_t c0 = columns[2 * static_cast<size_t>(x)];
                   const int32_t c1 = columns[2 * static_cast<size_t>(x) + 1];
                   r[x] = row0[c0] + row0[c1] + row1[c0] + row1[c1];
                   g[x] = row0[c0 + 1] + row0[c1 + 1] + row1[c0 + 1] + row1[c1 + 1];
                   b[x] = row0[c0 + 2] + row0[c1 + 2] + row1[c0 + 2] + row1[c1 + 2];
                 }
                 return 2;
               });
}

}  // namespace ket
