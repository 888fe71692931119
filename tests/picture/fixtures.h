// Shared helpers of the picture tests: synthetic images, stream builders on top of the
// encoder's writers, picture comparison and a private scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "picture/encoder.h"
#include "picture/picture.h"

namespace ket::testing {

using Picture = std::vector<uint32_t>;

// A small deterministic generator (xorshift), so fixtures are the same on every run.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Uniform in [low, high].
  int32_t Between(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(Next() % static_cast<uint64_t>(high - low + 1));
  }

 private:
  uint64_t state_;
};

inline uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Smooth value noise summed over octaves: the statistics of a photograph (most energy at
// low frequencies, some fine texture), different for every seed.
inline Picture NaturalImage(int32_t width, int32_t height, uint64_t seed) {
  Random random(seed);
  constexpr int32_t kLattice = 33;
  std::vector<double> lattice(static_cast<size_t>(3 * kLattice * kLattice));
  for (double& value : lattice) value = static_cast<double>(random.Between(0, 1000)) / 1000.0;
  auto noise = [&](int32_t channel, double x, double y) {
    const auto x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [&](int32_t ix, int32_t iy) {
      return lattice[static_cast<size_t>((channel * kLattice + iy % kLattice) * kLattice +
                                         ix % kLattice)];
    };
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
  };
  Picture picture(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      double channel[3];
      for (int32_t c = 0; c < 3; ++c) {
        double sum = 0, amplitude = 1, scale = 1.0 / 64;
        for (int32_t octave = 0; octave < 5; ++octave) {
          sum += amplitude * noise(c, x * scale + c * 3.1, y * scale + octave * 1.7);
          amplitude *= 0.5;
          scale *= 2;
        }
        channel[c] = sum / 1.9375;
      }
      // Mix the channels so colours correlate the way real ones do.
      const double luma = channel[0];
      auto level = [](double v) {
        return static_cast<int32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      picture[static_cast<size_t>(y * width + x)] =
          Rgb(level(0.7 * luma + 0.3 * channel[1]), level(0.8 * luma + 0.2 * channel[2]),
              level(0.6 * luma + 0.4 * channel[1] * channel[2] * 2));
    }
  }
  return picture;
}

// Uniform noise: the hardest case for the coder, many large coefficients and escapes.
// Grey noise keeps all of it in luminance, which 4:2:0 chroma cannot lose.
inline Picture NoiseImage(int32_t width, int32_t height, uint64_t seed, bool grey = false,
                          int32_t low = 0, int32_t high = 255) {
  Random random(seed);
  Picture picture(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (uint32_t& pixel : picture) {
    const int32_t r = random.Between(low, high);
    pixel = grey ? Rgb(r, r, r) : Rgb(r, random.Between(low, high), random.Between(low, high));
  }
  return picture;
}

inline std::vector<uint8_t> Encode(const Picture& picture, int32_t width, int32_t height,
                                   int32_t quantizerScale = 4, bool slicePerRow = false) {
  return EncodePicture(picture.data(), width, height, EncoderOptions{quantizerScale, slicePerRow});
}

// Leaves a freed block of the picture's size full of non-black bytes, which the allocator
// is likely to hand to the next decode: a pixel the decoder forgets to clear then shows.
inline void DirtyTheHeap(int32_t width, int32_t height) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  void* scrap = std::malloc(bytes);
  if (scrap == nullptr) return;
  std::memset(scrap, 0x5A, bytes);
  // Read back, so the filling cannot be dropped as a dead store before the free.
  volatile const uint8_t* const check = static_cast<const uint8_t*>(scrap);
  if (check[bytes - 1] != 0x5A) std::abort();
  std::free(scrap);
}

// Decodes with the bounded decoder into a width x height picture.
inline Picture Decode(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
  DirtyTheHeap(width, height);
  std::unique_ptr<uint32_t, void (*)(void*)> block(
      DecodePicture(width, height, stream.data(), stream.size()), std::free);
  if (!block) return {};
  return Picture(block.get(),
                 block.get() + static_cast<size_t>(width) * static_cast<size_t>(height));
}

inline double Psnr(const Picture& a, const Picture& b) {
  double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    for (int32_t shift : {16, 8, 0}) {
      const double d =
          static_cast<double>((a[k] >> shift) & 255u) - static_cast<double>((b[k] >> shift) & 255u);
      sum += d * d;
    }
  }
  const double mse = sum / (3.0 * static_cast<double>(a.size()));
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

inline int32_t MaxChannelDifference(const Picture& a, const Picture& b) {
  int32_t worst = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    for (int32_t shift : {16, 8, 0}) {
      const int32_t d = static_cast<int32_t>((a[k] >> shift) & 255u) -
                        static_cast<int32_t>((b[k] >> shift) & 255u);
      worst = std::max(worst, std::abs(d));
    }
  }
  return worst;
}

// One block of a hand-made macroblock: the DC differential and the (run, level) pairs.
struct BlockContents {
  int32_t DcDifference = 0;
  std::vector<std::pair<int32_t, int32_t>> Ac;
};

inline void PutBlock(BitWriter& writer, int32_t component, const BlockContents& block) {
  PutDcDifferential(writer, component, block.DcDifference);
  for (const auto& [run, level] : block.Ac) PutRunLevel(writer, run, level);
  PutEndOfBlock(writer);
}

// A macroblock whose six blocks all follow `block`.
inline void PutUniformMacroblock(BitWriter& writer, const BlockContents& block,
                                 int32_t newQuantizerScale = 0) {
  PutMacroblockHeader(writer, newQuantizerScale);
  for (int32_t index = 0; index < 6; ++index) PutBlock(writer, index < 4 ? 0 : index - 3, block);
}

// Headers of a plain I-picture stream, up to (not including) the first slice.
inline void PutPictureHeaders(BitWriter& writer, int32_t width, int32_t height) {
  PutSequenceHeader(writer, width, height);
  PutGroupOfPicturesHeader(writer);
  PutPictureHeader(writer, 1);
}

}  // namespace ket::testing
