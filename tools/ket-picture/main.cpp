// ket-picture: codes a PNG as an MPEG-1 intra picture with our encoder, and decodes such a
// stream back to a PNG with our decoder.
//
//   ket-picture encode IN.png OUT.m1v [--qscale N] [--slice-per-row]
//   ket-picture decode IN.m1v OUT.png [--range full|limited]
//
// Bad arguments exit with 2, a failure while working with 1, each with one line on
// standard error.
#include <stb_image.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assetio/png.h"
#include "common/command_line.h"
#include "common/files.h"
#include "picture/encoder.h"
#include "picture/picture.h"

namespace {

constexpr const char* kProgram = "ket-picture";
// The second member is true where the option is followed by a value. Both commands share this one
// table, so the parser accepts any option with either command, and Encode and Decode each refuse
// those of the other.
constexpr ket::CommandLineOption kOptions[] = {
    {"--qscale", true}, {"--slice-per-row", false}, {"--range", true}};
constexpr const char* kHelp =
    "usage: ket-picture encode IN.png OUT.m1v [--qscale N] [--slice-per-row]\n"
    "       ket-picture decode IN.m1v OUT.png [--range full|limited]\n"
    "encode codes a PNG (both sides multiples of 16, at most 4080) as an MPEG-1 video\n"
    "stream of one intra picture, the form the show embeds; decode turns the first picture\n"
    "of such a stream back into a PNG.\n"
    "  --qscale N         encode: the quantiser scale, 1 (finest) to 31 (default 4)\n"
    "  --slice-per-row    encode: one slice per macroblock row instead of one for the picture\n"
    "  --range R          decode: how the stream's YCbCr maps to RGB. full (the default) is\n"
    "                     the show's own pictures, every component over 0..255; limited is\n"
    "                     ordinary MPEG-1 video, as ffmpeg and cameras make it (luminance\n"
    "                     16..235, chrominance 16..240): without it such video looks\n"
    "                     washed out\n"
    "  -h, --help         this help\n"
    "      --version      the version\n";

// Needs the three positionals main has checked. Arguments are judged before any file is read, so a
// usage error (2) comes ahead of a failure while working (1), and the output is written last, once
// the whole stream exists.
int Encode(const ket::ParsedCommandLine& line) {
  const std::string& input = line.Positionals[1];
  const std::string& output = line.Positionals[2];
  if (line.Has("--range")) return ket::UsageError(kProgram, "option '--range' goes with decode");
  ket::EncoderOptions options;
  options.SlicePerRow = line.Has("--slice-per-row");
  if (const std::optional<std::string> text = line.Value("--qscale")) {
    char* end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12x" leaves end at 'x' and is
    // refused. An empty text leaves end at its terminator and needs its own test. An overflowing
    // number is clamped to the limits of long, which the range check then catches.
    if (text->empty() || *end != '\0' || value < 1 || value > 31) {
      return ket::UsageError(
          kProgram, "--qscale takes a whole number from 1 to 31, not " + ket::Quoted(*text));
    }
    options.QuantizerScale = static_cast<int32_t>(value);
  }
  // Inputs are known by their content; an output's name must not promise another format.
  if (const auto error =
          ket::ExtensionError(output, "an MPEG-1 video", {".m1v", ".mpv", ".mpg", ".mpeg"})) {
    return ket::UsageError(kProgram, *error);
  }
  std::vector<uint8_t> file;
  if (const auto error = ket::ReadBinaryFile(input, file)) {
    return ket::RuntimeError(kProgram, *error);
  }
  int width = 0, height = 0, channels = 0;
  // stb takes the length as an int, so a longer file never reaches it and becomes a null pointer,
  // as does one it cannot decode. The final 3 asks for packed RGB whatever the file holds;
  // channels only receives the file's own count.
  std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
      file.size() > INT_MAX ? nullptr
                            : stbi_load_from_memory(file.data(), static_cast<int>(file.size()),
                                                    &width, &height, &channels, 3),
      stbi_image_free);
  if (!rgb) return ket::RuntimeError(kProgram, "'" + input + "' is not a PNG image");
  // The encoder gets whole 16x16 macroblocks, with no padding done here: 640x480 passes, while
  // 1920x1080 is refused because 1080 % 16 is 8.
  if (width % 16 != 0 || height % 16 != 0 || width > 4080 || height > 4080) {
    return ket::RuntimeError(kProgram, "'" + input + "' is " + std::to_string(width) + "x" +
                                           std::to_string(height) +
                                           "; both sides must be multiples of 16 up to 4080");
  }
  // An MPEG-1 slice start code carries its row number in one byte, with 175 as the highest. A
  // height of 2800 gives 2800 / 16 = 175 and passes; 2816 gives 176 and is refused, though it can
  // still be coded without this option.
  if (options.SlicePerRow && height / 16 > 175) {
    return ket::RuntimeError(kProgram,
                             "one slice per row allows at most 175 macroblock rows (2800 pixels)");
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t k = 0; k < pixels.size(); ++k) {
    const stbi_uc* p = rgb.get() + 3 * k;
    // Packs to 0x00RRGGBB, the top byte zero: red 255, green 128, blue 0 becomes 0xFF8000.
    pixels[k] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  const std::vector<uint8_t> stream = ket::EncodePicture(pixels.data(), width, height, options);
  // An empty stream is the encoder's sign of failure. Testing it before the write leaves an
  // existing output file as it was.
  if (stream.empty()) return ket::RuntimeError(kProgram, "cannot encode '" + input + "'");
  if (const auto error = ket::WriteBinaryFile(output, stream)) {
    return ket::RuntimeError(kProgram, *error);
  }
  return 0;
}

int Decode(const ket::ParsedCommandLine& line) {
  const std::string& input = line.Positionals[1];
  const std::string& output = line.Positionals[2];
  for (const char* option : {"--qscale", "--slice-per-row"}) {
    if (line.Has(option)) {
      return ket::UsageError(kProgram, "option " + ket::Quoted(option) + " goes with encode");
    }
  }
  ket::ColourRange range = ket::ColourRange::Full;
  if (const std::optional<std::string> text = line.Value("--range")) {
    if (*text == "limited") {
      range = ket::ColourRange::Limited;
    } else if (*text != "full") {
      // "full" matches neither branch and keeps the default set above; the comparison is exact, so
      // "Full" ends here.
      return ket::UsageError(kProgram, "--range takes full or limited, not " + ket::Quoted(*text));
    }
  }
  if (const auto error = ket::ExtensionError(output, "a PNG", {".png"})) {
    return ket::UsageError(kProgram, *error);
  }
  std::vector<uint8_t> stream;
  if (const auto error = ket::ReadBinaryFile(input, stream)) {
    return ket::RuntimeError(kProgram, *error);
  }

  // Check the headers first, so that a refusal gets its own message.
  ket::PictureHeaders headers;
  if (!ket::ReadPictureHeaders(stream.data(), stream.size(), headers)) {
    return ket::RuntimeError(
        kProgram, "'" + input + "' is not an MPEG-1 video stream starting with an intra picture");
  }
  const int32_t width = headers.Width;
  // Rounds up to the next multiple of 16: 1080 becomes 1095 / 16 * 16 = 1088, and 1088 stays 1088.
  const int32_t height = headers.Height;
  // Decode into the whole macroblock grid, then keep the picture's own size.
  const int32_t gridWidth = (width + 15) / 16 * 16;
  const int32_t gridHeight = (height + 15) / 16 * 16;
  // For 1920x1080 this is 120 * 68 = 8160 macroblocks, the count a complete picture must reach.
  const int32_t mbCount = gridWidth / 16 * (gridHeight / 16);
  // The pixels are released with std::free, on every return path below.
  std::unique_ptr<uint32_t, void (*)(void*)> block(
      ket::DecodePicture(gridWidth, gridHeight, stream.data(), stream.size(), range), std::free);
  if (!block) return ket::RuntimeError(kProgram, "out of memory decoding '" + input + "'");
  // A stream cut short still yields a block, so only this count tells a partial picture from a
  // full one. It must be read after DecodePicture has run.
  if (ket::DecodedMacroblocks() != mbCount) {
    return ket::RuntimeError(kProgram, "'" + input + "' breaks off after " +
                                           std::to_string(ket::DecodedMacroblocks()) + " of " +
                                           std::to_string(mbCount) + " macroblocks");
  }
  // Rows lie gridWidth pixels apart while only width by height are kept, which drops the padding
  // at the right and bottom.
  if (const auto error = ket::WritePngFile(output, block.get(), width, height, gridWidth)) {
    return ket::RuntimeError(kProgram, *error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ket::ParsedCommandLine line;
  // A returned status ends the program at once; otherwise line is filled in. With OwnPositionals
  // the positionals are checked below, since their names depend on the command.
  if (const auto status = ket::ReadCommandLine(
          argc, argv,
          {.Program = kProgram, .Help = kHelp, .Options = kOptions, .OwnPositionals = true},
          line)) {
    return *status;
  }
  if (line.Positionals.empty())
    return ket::UsageError(kProgram, "missing COMMAND (encode or decode)");
  const std::string& command = line.Positionals[0];
  if (command != "encode" && command != "decode") {
    return ket::UsageError(kProgram, "unknown command " + ket::Quoted(command));
  }
  // This check must come before the dispatch: Encode and Decode index positionals 1 and 2 without
  // looking at the count.
  const std::optional<std::string> error =
      command == "encode"
          ? ket::PositionalError(line.Positionals, {"COMMAND", "IN.png", "OUT.m1v"}, 3)
          : ket::PositionalError(line.Positionals, {"COMMAND", "IN.m1v", "OUT.png"}, 3);
  if (error) return ket::UsageError(kProgram, *error);
  return command == "encode" ? Encode(line) : Decode(line);
}
