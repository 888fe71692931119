// ket-assets KIND SEED OUTPUT: writes one of the show's non-picture assets.
//   KIND: grey-texture | intensity-map | logo | dialog-banner
// The seed varies the texture's clouds and the banner's sky; the map and the logo take
// no randomness and accept any seed.
#include <cstdio>
#include <string>
#include <string_view>

#include "assetio/assetio.h"
#include "common/command_line.h"
#include "ket-assets/assetgen.h"

namespace {

// Makes one asset in memory and writes it to one file. main checks the kind, the seed and the
// output's extension in that order, reads the font if the kind has lettering, and picks the
// matching maker. The output is written only once all its bytes exist, so an earlier failure
// leaves an existing file untouched.
constexpr const char* kProgram = "ket-assets";

// Built at run time because the seed comes from kGreyTextureSeed; to_string shows it in decimal,
// so 0x6B6574 appears as 7038324.
std::string Help() {
  return "usage: ket-assets KIND SEED OUTPUT\n"
         "Writes one of the show's assets other than the pictures:\n"
         "  grey-texture   256x256 grey bytes (OUTPUT.raw)\n"
         "  intensity-map  the 1,200-byte map of the glow's intensity (OUTPUT.raw)\n"
         "  logo           the 128x20 grey caption (OUTPUT.raw)\n"
         "  dialog-banner  the start dialog's picture, an 8-bit BMP (OUTPUT.bmp)\n"
         "SEED is a number from 0 to 4294967295 (decimal or 0x hexadecimal); the show's\n"
         "assets use seed " +
         std::to_string(ket::kGreyTextureSeed) +
         ".\n"
         "  -h, --help     this help\n"
         "      --version  the version\n";
}

}  // namespace

int main(int argc, char** argv) {
  ket::ParsedCommandLine line;
  const std::string help = Help();
  if (const auto status = ket::ReadCommandLine(argc, argv,
                                               {.Program = kProgram,
                                                .Help = help,
                                                .Positionals = {"KIND", "SEED", "OUTPUT"},
                                                .Required = 3},
                                               line)) {
    return *status;
  }
  const std::string& kind = line.Positionals[0];
  const std::string& output = line.Positionals[2];
  // Must come first: the extension check and the last branch of the maker choice both treat a kind
  // they do not name as one of those listed here. A new kind has to be added in all these places.
  if (kind != "grey-texture" && kind != "intensity-map" && kind != "logo" &&
      kind != "dialog-banner") {
    return ket::UsageError(kProgram, "unknown kind " + ket::Quoted(kind));
  }
  // Checked for every kind, so a malformed seed is refused even for the logo and the map, which do
  // not use it.
  const std::optional<uint32_t> seed = ket::ParseSeed(line.Positionals[1]);
  if (!seed) return ket::UsageError(kProgram, ket::BadSeed(line.Positionals[1]));
  // The banner is a complete BMP with its own header; the other kinds are bare bytes that carry no
  // dimensions, hence .raw.
  const std::optional<std::string> extensionError =
      kind == "dialog-banner" ? ket::ExtensionError(output, "a BMP", {".bmp"})
                              : ket::ExtensionError(output, "a raw", {".raw"});
  if (extensionError) return ket::UsageError(kProgram, *extensionError);
  // Every kind but the texture is lettered.
  ket::TextFont bold;
  // For grey-texture the font stays null and is never passed on, so that kind works on a machine
  // without the font file.
  if (kind != "grey-texture") {
    if (const auto error = ket::ReadFont(ket::kFontPath, bold)) {
      return ket::RuntimeError(kProgram, *error);
    }
  }
  std::vector<uint8_t> bytes;
  if (kind == "grey-texture") {
    bytes = ket::MakeGreyTexture(*seed);
  } else if (kind == "intensity-map") {
    bytes = ket::MakeIntensityMap(bold);
  } else if (kind == "logo") {
    bytes = ket::MakeLogo(bold);
  } else {
    // Reached only for dialog-banner, since other names were refused above.
    bytes = ket::MakeDialogBanner(*seed, bold);
  }
  if (const auto error = ket::WriteBinaryFile(output, bytes)) {
    return ket::RuntimeError(kProgram, *error);
  }
  return 0;
}
