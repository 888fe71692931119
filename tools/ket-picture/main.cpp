// ket-picture: codes a PNG as an MPEG-1 intra picture with our encoder, and decodes such a
// stream back to a PNG with our decoder.
//
//   ket-picture encode IN.png OUT.m1v [--qscale N] [--slice-per-row]
//   ket-picture decode IN.m1v OUT.png
//
// Any failure prints one line on standard error and exits with status 1.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/encoder.h"
#include "picture/picture.h"

namespace {

constexpr const char* kUsage =
    "usage: ket-picture encode IN.png OUT.m1v [--qscale N] [--slice-per-row] | "
    "ket-picture decode IN.m1v OUT.png";

int Fail(const std::string& message) {
  std::fprintf(stderr, "ket-picture: %s\n", message.c_str());
  return 1;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

int Encode(const std::vector<std::string>& args) {
  if (args.size() < 2) return Fail(kUsage);
  ket::EncoderOptions options;
  for (size_t k = 2; k < args.size(); ++k) {
    if (args[k] == "--slice-per-row") {
      options.SlicePerRow = true;
    } else if (args[k] == "--qscale" && k + 1 < args.size()) {
      const std::string& text = args[++k];
      char* end = nullptr;
      const long value = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || value < 1 || value > 31) {
        return Fail("--qscale takes a whole number from 1 to 31, not '" + text + "'");
      }
      options.QuantizerScale = static_cast<int32_t>(value);
    } else {
      return Fail("unknown option '" + args[k] + "'; " + kUsage);
    }
  }
  const std::string& input = args[0];
  const std::optional<std::vector<uint8_t>> file = ReadFile(input);
  if (!file) return Fail("cannot read " + input);
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
      stbi_load_from_memory(file->data(), static_cast<int>(file->size()), &width, &height,
                            &channels, 3),
      stbi_image_free);
  if (!rgb) return Fail(input + " is not a PNG image");
  if (width % 16 != 0 || height % 16 != 0 || width > 4080 || height > 4080) {
    return Fail(input + " is " + std::to_string(width) + "x" + std::to_string(height) +
                "; both sides must be multiples of 16 up to 4080");
  }
  if (options.SlicePerRow && height / 16 > 175) {
    return Fail("one slice per row allows at most 175 macroblock rows (2800 pixels)");
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t k = 0; k < pixels.size(); ++k) {
    const stbi_uc* p = rgb.get() + 3 * k;
    pixels[k] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  const std::vector<uint8_t> stream = ket::EncodePicture(pixels.data(), width, height, options);
  if (stream.empty()) return Fail("cannot encode " + input);
  if (!WriteFile(args[1], stream)) return Fail("cannot write " + args[1]);
  return 0;
}

int Decode(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail(kUsage);
  const std::string& input = args[0];
  const std::optional<std::vector<uint8_t>> stream = ReadFile(input);
  if (!stream) return Fail("cannot read " + input);

  // Check the headers first, so that a refusal gets its own message.
  ket::PictureHeaders headers;
  if (!ket::ReadPictureHeaders(stream->data(), stream->size(), headers)) {
    return Fail(input + " is not an MPEG-1 video stream starting with an intra picture");
  }
  const int32_t width = headers.Width;
  const int32_t height = headers.Height;
  // Decode into the whole macroblock grid, then keep the picture's own size.
  const int32_t gridWidth = (width + 15) / 16 * 16;
  const int32_t gridHeight = (height + 15) / 16 * 16;
  const int32_t mbCount = gridWidth / 16 * (gridHeight / 16);
  std::unique_ptr<uint32_t, void (*)(void*)> block(
      ket::DecodePicture(gridWidth, gridHeight, stream->data(), stream->size()), std::free);
  if (!block) return Fail("out of memory decoding " + input);
  if (ket::DecodedMacroblocks() != mbCount) {
    return Fail(input + " breaks off after " + std::to_string(ket::DecodedMacroblocks()) + " of " +
                std::to_string(mbCount) + " macroblocks");
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t pixel = block.get()[static_cast<size_t>(y) * static_cast<size_t>(gridWidth) +
                                         static_cast<size_t>(x)];
      uint8_t* out = rgb.data() + 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) +
                                       static_cast<size_t>(x));
      out[0] = static_cast<uint8_t>(pixel >> 16);
      out[1] = static_cast<uint8_t>(pixel >> 8);
      out[2] = static_cast<uint8_t>(pixel);
    }
  }
  if (stbi_write_png(args[1].c_str(), width, height, 3, rgb.data(), width * 3) == 0) {
    return Fail("cannot write " + args[1]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail(kUsage);
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "encode") return Encode(args);
  if (command == "decode") return Decode(args);
  return Fail("unknown command '" + command + "'; " + kUsage);
}
