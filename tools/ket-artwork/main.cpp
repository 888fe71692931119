// ket-artwork SEED OUTDIR [--png DIR] [--sheet FILE]: renders the show's twelve pictures and
// writes them as OUTDIR/picture-01.m1v .. picture-12.m1v, coded as the show embeds them.
//   --png DIR     also writes DIR/picture-01.png .. picture-12.png
//   --sheet FILE  also writes a contact sheet of the twelve as a PNG
// The show's pictures use seed 0x6B6574. Any failure prints one line on standard error and
// exits with status 1 (2 for bad arguments).
#include <stb_image_write.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assetio/assetio.h"
#include "ket-artwork/artwork.h"

namespace {

constexpr const char* kUsage = "usage: ket-artwork SEED OUTDIR [--png DIR] [--sheet FILE]";

int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "ket-artwork: %s\n", message.c_str());
  return status;
}

std::string Numbered(const std::string& directory, int32_t n, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "picture-%02d.%s", n, extension);
  return directory + "/" + name;
}

// pixels 0x00RRGGBB -> an RGB PNG file; an empty string on success, else the reason.
std::string WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width,
                     int32_t height) {
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const uint32_t p : pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  if (stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) == 0) {
    return "cannot write '" + path + "'";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail(kUsage, 2);
  const std::optional<uint32_t> seed = ket::ParseSeed(argv[1]);
  if (!seed) {
    return Fail(std::string("bad seed '") + argv[1] + "': expected a number from 0 to 4294967295",
                2);
  }
  const std::string output = argv[2];
  std::string png_directory, sheet_path;
  for (int k = 3; k < argc; ++k) {
    const std::string option = argv[k];
    if (option == "--png" || option == "--sheet") {
      if (k + 1 == argc) return Fail("option '" + option + "' needs a path; " + kUsage, 2);
      (option == "--png" ? png_directory : sheet_path) = argv[++k];
    } else {
      return Fail("unknown option '" + option + "'; " + kUsage, 2);
    }
  }

  std::array<ket::ArtworkPicture, ket::kArtworkCount> pictures;
  try {
    pictures = ket::RenderArtwork(*seed);
  } catch (const std::runtime_error& e) {
    return Fail(e.what());
  }
  for (int32_t n = 1; n <= ket::kArtworkCount; ++n) {
    const ket::ArtworkPicture& picture = pictures[static_cast<size_t>(n - 1)];
    const std::vector<uint8_t> stream = ket::EncodeArtwork(picture);
    if (stream.empty()) return Fail("cannot encode picture " + std::to_string(n));
    std::string error = ket::WriteBinaryFile(Numbered(output, n, "m1v"), stream);
    if (error.empty() && !png_directory.empty()) {
      error = WritePng(Numbered(png_directory, n, "png"), picture, ket::kArtworkWidth,
                       ket::kArtworkHeight);
    }
    if (!error.empty()) return Fail(error);
  }
  if (!sheet_path.empty()) {
    std::vector<uint32_t> sheet;
    try {
      sheet = ket::ContactSheet(pictures);
    } catch (const std::runtime_error& e) {
      return Fail(e.what());
    }
    const std::string error = WritePng(sheet_path, sheet, ket::kSheetWidth, ket::kSheetHeight);
    if (!error.empty()) return Fail(error);
  }
  return 0;
}
