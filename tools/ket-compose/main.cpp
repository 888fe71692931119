// ket-compose SEED OUTPUT.it: writes the show's music module, composed from SEED, to OUTPUT.
#include <cstdio>
#include <string>

#include "assetio/assetio.h"
#include "common/command_line.h"
#include "compose/compose.h"

namespace {

constexpr const char* kProgram = "ket-compose";

std::string Help() {
  return "usage: ket-compose SEED OUTPUT.it\n"
         "Composes the show's music from SEED (a number from 0 to 4294967295, decimal or 0x\n"
         "hexadecimal) and writes it as an Impulse Tracker module. The show's module uses\n"
         "seed " +
         std::to_string(ket::kVornSeed) +
         ".\n"
         "  -h, --help     this help\n"
         "      --version  the version\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Stays unread until ReadCommandLine returns no status; a status, whatever its value, ends the
  // program before anything is composed.
  ket::ParsedCommandLine line;
  const std::string help = Help();
  if (const auto status = ket::ReadCommandLine(
          argc, argv,
          {.Program = kProgram, .Help = help, .Positionals = {"SEED", "OUTPUT"}, .Required = 2},
          line)) {
    return *status;
  }
  // Both entries can be indexed without a check because the call above asked for two required
  // positionals.
  const std::string& seedText = line.Positionals[0];
  const std::string& output = line.Positionals[1];
  const std::optional<uint32_t> seed = ket::ParseSeed(seedText);
  // Seed and file extension are both checked before any composing, so a bad argument costs no work
  // and writes no file.
  if (!seed) return ket::UsageError(kProgram, ket::BadSeed(seedText));
  if (const auto error = ket::ExtensionError(output, "an Impulse Tracker", {".it"})) {
    return ket::UsageError(kProgram, *error);
  }
  // The module is composed in full as the argument of this call, before writing starts; a failure
  // here counts as a runtime error, not a usage error.
  if (const auto error = ket::WriteBinaryFile(output, ket::ComposeVornFile(*seed))) {
    return ket::RuntimeError(kProgram, *error);
  }
  return 0;
}
