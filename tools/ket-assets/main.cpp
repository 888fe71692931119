// ket-assets KIND SEED OUTPUT: writes one of the show's non-picture assets.
//   KIND: grey-texture | intensity-map | logo | dialog-banner
// The seed varies the texture's clouds and the banner's sky; the map and the logo take
// no randomness and accept any seed.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "assetio/assetio.h"
#include "ket-assets/assetgen.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: ket-assets KIND SEED OUTPUT\n"
               "  KIND: grey-texture | intensity-map | logo | dialog-banner (the show's "
               "assets use seed %u)\n",
               ket::kGreyTextureSeed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    Usage();
    return 2;
  }
  const std::string_view kind = argv[1];
  const std::optional<uint32_t> seed = ket::ParseSeed(argv[2]);
  if (!seed) {
    std::fprintf(stderr, "ket-assets: bad seed '%s': expected a number from 0 to 4294967295\n",
                 argv[2]);
    return 2;
  }
  std::vector<uint8_t> bytes;
  try {
    if (kind == "grey-texture") {
      bytes = ket::MakeGreyTexture(*seed);
    } else if (kind == "intensity-map") {
      bytes = ket::MakeIntensityMap();
    } else if (kind == "logo") {
      bytes = ket::MakeLogo();
    } else if (kind == "dialog-banner") {
      bytes = ket::MakeDialogBanner(*seed);
    } else {
      std::fprintf(stderr, "ket-assets: unknown kind '%s'\n", argv[1]);
      Usage();
      return 2;
    }
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "ket-assets: %s\n", e.what());
    return 1;
  }
  const std::string error = ket::WriteBinaryFile(argv[3], bytes);
  if (!error.empty()) {
    std::fprintf(stderr, "ket-assets: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
