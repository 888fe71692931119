// ket-compose SEED OUTPUT: writes the show's music module, composed from SEED, to OUTPUT.
#include <cstdio>
#include <string>

#include "assetio/assetio.h"
#include "ket-compose/compose.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ket-compose SEED OUTPUT.it  (the show's module uses seed %u)\n",
                 ket::kVornSeed);
    return 2;
  }
  const std::optional<uint32_t> seed = ket::ParseSeed(argv[1]);
  if (!seed) {
    std::fprintf(stderr, "ket-compose: bad seed '%s': expected a number from 0 to 4294967295\n",
                 argv[1]);
    return 2;
  }
  const std::string error = ket::WriteBinaryFile(argv[2], ket::ComposeVornFile(*seed));
  if (!error.empty()) {
    std::fprintf(stderr, "ket-compose: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
