// ket-artwork SEED OUTDIR [--png DIR] [--sheet FILE.png]: renders the show's twelve pictures
// and writes them as OUTDIR/picture-01.m1v .. picture-12.m1v, coded as the show embeds them.
// Folders that do not exist yet are created. Bad arguments exit with 2, a failure while
// working with 1, each with one line on standard error.
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "assetio/assetio.h"
#include "assetio/png.h"
#include "common/command_line.h"
#include "common/files.h"
#include "ket-artwork/artwork.h"

namespace {

// Turns a seed into numbered picture files, with optional PNG copies and a contact sheet. main
// settles everything that can be refused cheaply first: arguments, then folders, then fonts. Only
// then does it pass the work to WriteArtwork, which renders the whole set before it writes the
// first file. The first error ends the run, and files written before it stay on disk.
constexpr const char* kProgram = "ket-artwork";
constexpr ket::CommandLineOption kOptions[] = {{"--png", true}, {"--sheet", true}};
constexpr const char* kHelp =
    "usage: ket-artwork SEED OUTDIR [--png DIR] [--sheet FILE.png]\n"
    "Renders the show's twelve pictures from SEED (0 to 4294967295, decimal or 0x\n"
    "hexadecimal; the show's pictures use 0x6B6574) and writes them as\n"
    "OUTDIR/picture-01.m1v .. picture-12.m1v, MPEG-1 intra pictures as the show embeds them.\n"
    "  --png DIR         also write DIR/picture-01.png .. picture-12.png\n"
    "  --sheet FILE.png  also write a contact sheet of the twelve\n"
    "  -h, --help        this help\n"
    "      --version     the version\n"
    "Folders that do not exist yet are created.\n";

// Two digits keep the names in picture order when sorted: directory "out", n = 3 and "m1v" give
// "out/picture-03.m1v". The name takes 15 bytes with its terminator, well within the buffer;
// snprintf would cut a longer one short.
std::string Numbered(const std::string& directory, int32_t n, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "picture-%02d.%s", n, extension);
  return directory + "/" + name;
}

// Renders the twelve pictures and writes every file asked for; the exit status.
int WriteArtwork(uint32_t seed, const ket::ArtworkFonts& fonts, const std::string& output,
                 const std::string& pngDirectory, const std::string& sheetPath) {
  // All pictures stay in memory until the end, about 3.7 MB (12 x 76,800 words of 4 bytes),
  // because the contact sheet needs the full set after the loop.
  const std::array<ket::ArtworkPicture, ket::kArtworkCount> pictures =
      ket::RenderArtwork(seed, fonts);
  // n counts from 1 to match the file names, hence the n - 1 when indexing.
  for (int32_t n = 1; n <= ket::kArtworkCount; ++n) {
    const ket::ArtworkPicture& picture = pictures[static_cast<size_t>(n - 1)];
    const std::vector<uint8_t> stream = ket::EncodeArtwork(picture);
    // An empty stream is how a failed encode shows; stopping here keeps an empty .m1v from being
    // written.
    if (stream.empty())
      return ket::RuntimeError(kProgram, "cannot encode picture " + std::to_string(n));
    std::optional<std::string> error = ket::WriteBinaryFile(Numbered(output, n, "m1v"), stream);
    // The PNG is tried only after the stream was written, so error still holds the first failure
    // when it is tested below.
    if (!error && !pngDirectory.empty()) {
      error = ket::WritePngFile(Numbered(pngDirectory, n, "png"), picture.data(),
                                ket::kArtworkWidth, ket::kArtworkHeight, ket::kArtworkWidth);
    }
    if (error) return ket::RuntimeError(kProgram, *error);
  }
  if (!sheetPath.empty()) {
    const std::vector<uint32_t> sheet = ket::ContactSheet(pictures, fonts);
    if (const auto error = ket::WritePngFile(sheetPath, sheet.data(), ket::kSheetWidth,
                                             ket::kSheetHeight, ket::kSheetWidth)) {
      return ket::RuntimeError(kProgram, *error);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ket::ParsedCommandLine line;
  if (const auto status = ket::ReadCommandLine(argc, argv,
                                               {.Program = kProgram,
                                                .Help = kHelp,
                                                .Options = kOptions,
                                                .Positionals = {"SEED", "OUTDIR"},
                                                .Required = 2},
                                               line)) {
    return *status;
  }
  const std::optional<uint32_t> seed = ket::ParseSeed(line.Positionals[0]);
  if (!seed) return ket::UsageError(kProgram, ket::BadSeed(line.Positionals[0]));
  const std::string& output = line.Positionals[1];
  // From here on an empty string means the option was not asked for; WriteArtwork relies on the
  // same convention.
  const std::string pngDirectory = line.Value("--png").value_or("");
  const std::string sheetPath = line.Value("--sheet").value_or("");
  // Has tells an option given with an empty value from one left out; without this test, --png ""
  // would be silently ignored.
  if (line.Has("--png") && pngDirectory.empty()) {
    return ket::UsageError(kProgram, "option '--png' needs a folder");
  }
  if (line.Has("--sheet") && sheetPath.empty()) {
    return ket::UsageError(kProgram, "option '--sheet' needs a file name");
  }
  if (const auto error = ket::ExtensionError(sheetPath, "a PNG", {".png"})) {
    return ket::UsageError(kProgram, *error);
  }
  // The folders first: a failure here leaves nothing half written.
  const std::string sheetFolder = ket::PathText(ket::FilePath(sheetPath).parent_path());
  // An entry is empty when its option is absent, or when the sheet path has no folder part:
  // "sheet.png" goes to the current folder, so there is nothing to create.
  for (const std::string& folder : {output, pngDirectory, sheetFolder}) {
    if (folder.empty()) continue;
    if (const auto error = ket::MakeFolders(folder)) {
      return ket::RuntimeError(kProgram, *error);
    }
  }

  ket::ArtworkFonts fonts;
  if (const auto error = ket::ReadArtworkFonts(fonts)) return ket::RuntimeError(kProgram, *error);
  // The lambda borrows main's locals by reference, so it must run before main returns. Rendering
  // may throw std::bad_alloc, which is why the call is wrapped.
  return ket::RunWork(kProgram,
                      [&] { return WriteArtwork(*seed, fonts, output, pngDirectory, sheetPath); });
}
