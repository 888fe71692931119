// Picture decoding speed: twelve varied 320x240 intra pictures coded by our encoder at
// quantizer_scale 4 (the embedded form), decoded one after another, beside a memcpy of
// the same output bytes. The stage benchmarks split the time between the transform, the
// colour conversion and the rest (bit reading, variable-length decoding, placement).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baseline.h"
#include "picture/decoder_parts.h"
#include "picture/encoder.h"
#include "picture/picture.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;
constexpr int kPictures = 12;

uint32_t Clamp8(double v) {
  return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Twelve kinds of artwork, from flat and smooth to busy: gradients, plasma, rings,
// stripes, hard-edged tiles, fine checkers and mid-range noise.
std::vector<uint32_t> Artwork(int kind) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kPixels));
  uint32_t noise = 0x12345678u + static_cast<uint32_t>(kind);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const double grain = static_cast<double>(noise >> 24) - 128;
      const double fx = x / 320.0, fy = y / 240.0, k = kind;
      double r = 0, g = 0, b = 0;
      switch (kind % 6) {
        case 0:  // soft gradients
          r = 255 * fx, g = 255 * fy, b = 128 + 100 * std::sin(6 * fx * fy + k);
          break;
        case 1:  // plasma
          r = 128 + 127 * std::sin(x / (9.0 + k) + std::sin(y / 23.0));
          g = 128 + 127 * std::sin(y / (7.0 + k) + std::cos(x / 31.0));
          b = 128 + 127 * std::sin((x + y) / 17.0);
          break;
        case 2:  // rings with grain
          r = g = b = 128 + 120 * std::sin(std::hypot(x - 160, y - 120) / (3.0 + k / 4));
          r += grain / 4, b -= grain / 4;
          break;
        case 3: {  // stripes and tiles, hard edges
          const int32_t w = 8 + kind;
          r = ((x / w + y / 24) % 2) * 200 + 30, g = ((x / (5 * w)) % 3) * 90;
          b = (y / 16 % 2) * 180;
          break;
        }
        case 4: {  // fine checkers and text-like marks
          const int32_t cell = kind < 6 ? 4 : 8;
          r = g = b = ((x ^ y) & cell) != 0 ? 230 : 25;
          g += ((x * 7 + y * 3) % 13 == 0) ? -20 : 0;
          break;
        }
        default:  // mid-range noise over a gradient
          r = 80 + 100 * fx + grain / (kind < 6 ? 2 : 4), g = 90 + grain / 3;
          b = 160 - 100 * fy + grain / 2;
          break;
      }
      pixels[static_cast<size_t>(y * kWidth + x)] = Clamp8(r) << 16 | Clamp8(g) << 8 | Clamp8(b);
    }
  }
  return pixels;
}

const std::vector<std::vector<uint8_t>>& Streams() {
  static const std::vector<std::vector<uint8_t>> streams = [] {
    std::vector<std::vector<uint8_t>> all;
    for (int kind = 0; kind < kPictures; ++kind) {
      const std::vector<uint32_t> pixels = Artwork(kind);
      all.push_back(ket::EncodePicture(pixels.data(), kWidth, kHeight));
    }
    return all;
  }();
  return streams;
}

// The time per pixel: pixels a second, inverted, is seconds a pixel, which the report prints
// with its unit ("1.6ns"); a counter scaled to nanoseconds would still be printed as seconds.
void SetPixelCounters(benchmark::State& state, int64_t pixelsPerIteration) {
  state.SetBytesProcessed(state.iterations() * pixelsPerIteration * 4);
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(pixelsPerIteration),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DecodeTwelvePictures(benchmark::State& state) {
  const auto& streams = Streams();
  int64_t streamBytes = 0;
  for (const auto& stream : streams) streamBytes += static_cast<int64_t>(stream.size());
  for (auto _ : state) {
    for (const auto& stream : streams) {
      uint32_t* block = ket::DecodePicture(kWidth, kHeight, stream.data());
      benchmark::DoNotOptimize(block);
      std::free(block);
    }
  }
  SetPixelCounters(state, kPixels * kPictures);
  state.counters["stream_bytes"] = static_cast<double>(streamBytes);
}
BENCHMARK(BM_DecodeTwelvePictures)->Unit(benchmark::kMillisecond);

void BM_DecodeTwelvePicturesBounded(benchmark::State& state) {
  const auto& streams = Streams();
  for (auto _ : state) {
    for (const auto& stream : streams) {
      uint32_t* block = ket::DecodePicture(kWidth, kHeight, stream.data(), stream.size());
      benchmark::DoNotOptimize(block);
      std::free(block);
    }
  }
  SetPixelCounters(state, kPixels * kPictures);
}
BENCHMARK(BM_DecodeTwelvePicturesBounded)->Unit(benchmark::kMillisecond);

// The same output bytes, twelve pictures' worth, copied.
void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<uint32_t> source(static_cast<size_t>(kPixels) * kPictures, 0x00808080u);
  std::vector<uint32_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, kPixels * kPictures);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// Stage costs for the same amount of work as the twelve pictures: 1,800 blocks of the
// transform and 300 macroblocks of colour conversion per picture. The transform runs
// through each of its kernels, the plain one first, so the SIMD gain reads directly.
void BM_StageIdct(benchmark::State& state) {
  const auto& kernel = ket::AvailableTransformKernels()[static_cast<size_t>(state.range(0))];
  // Coefficient blocks as a quantizer_scale 4 picture gives them: a DC and a few low ACs.
  std::vector<std::array<int32_t, 64>> blocks(64);
  std::vector<uint32_t> acColumns(blocks.size(), 0);
  uint32_t seed = 1;
  for (size_t b = 0; b < blocks.size(); ++b) {
    blocks[b].fill(0);
    for (int k = 0; k < 6; ++k) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t at = 1 + (seed >> 8) % 19;
      blocks[b][at] = static_cast<int32_t>(seed >> 24) - 128;
      acColumns[b] |= 1u << (at % 8);
    }
  }
  std::array<int32_t, 64> work{}, out{};
  for (auto _ : state) {
    for (int n = 0; n < 1800 * kPictures; ++n) {
      const size_t b = static_cast<size_t>(n) & 63;
      work = blocks[b];
      kernel.Run(work.data(), acColumns[b], out.data(), 8);
      benchmark::DoNotOptimize(out.data());
    }
  }
  SetPixelCounters(state, kPixels * kPictures);
  state.SetLabel(kernel.Name);
}
BENCHMARK(BM_StageIdct)
    ->DenseRange(0, static_cast<int>(ket::AvailableTransformKernels().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// Each conversion kernel, the plain one first, writing in place as ConvertMacroblock does:
// the full-range list, then the studio-range one.
void RunColourConversion(benchmark::State& state, const ket::ConvertKernel& kernel) {
  ket::BuildColourTables();
  auto& buffer = ket::Decoder.MacroblockBuffer;
  std::array<int32_t, 384> samples;
  for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<int32_t>(k * 37 % 200) - 100;
  for (auto _ : state) {
    for (int n = 0; n < 300 * kPictures; ++n) {
      buffer = samples;
      kernel.Run(reinterpret_cast<uint32_t*>(buffer.data()), 16);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  SetPixelCounters(state, kPixels * kPictures);
  state.SetLabel(kernel.Name);
}

void BM_StageColourConversion(benchmark::State& state) {
  RunColourConversion(state, ket::AvailableConvertKernels()[static_cast<size_t>(state.range(0))]);
}
BENCHMARK(BM_StageColourConversion)
    ->DenseRange(0, static_cast<int>(ket::AvailableConvertKernels().size()) - 1)
    ->Unit(benchmark::kMillisecond);

void BM_StageLimitedColourConversion(benchmark::State& state) {
  RunColourConversion(state,
                      ket::AvailableLimitedConvertKernels()[static_cast<size_t>(state.range(0))]);
}
BENCHMARK(BM_StageLimitedColourConversion)
    ->DenseRange(0, static_cast<int>(ket::AvailableLimitedConvertKernels().size()) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return ket::bench::RunBenchmarks(
      argc, argv,
      {{"transform", ket::AvailableTransformKernels().back().Name},
       {"colour", ket::AvailableConvertKernels().back().Name},
       {"colour limited", ket::AvailableLimitedConvertKernels().back().Name}});
}
