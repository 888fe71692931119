// The offline renderer's arguments. See options.h for the contract.
#include "capture/options.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/command_line.h"
#include "common/depth_layout.h"
#include "common/files.h"

namespace ket {

namespace {

constexpr const char* kCaptureHelp =
    "Renders the show offline, frame-exact. By default the video ket.mp4 (H.264 + AAC, made\n"
    "with ffmpeg); --video names another; --out DIR writes every frame as\n"
    "DIR/frame-NNNNNN.png with the music in DIR/audio.wav; --at writes the first frame at or\n"
    "after that music position (to --out FILE.png, or with several --at into the folder --out\n"
    "as frame-ORDER-ROW.png); --null renders and writes nothing.\n"
    "  --size WxH     320x240 or 640x480 (default)\n"
    "  --depth N      the display depth the frames are converted through: 15, 16, 24 or 32\n"
    "                 (default)\n"
    "  --fps N        frames per second of music, 1 to 1000 (default 60)\n"
    "  --module FILE  the music (default vorn.it, from the working directory, else from the\n"
#if defined(_WIN32)
    "                 folder of this program)\n"
#else
    "                 installed data folder)\n"
#endif
    "  --quiet        nothing on standard error but notes and errors (no progress, no\n"
    "                 closing line saying where the output went)\n"
    "  -h, --help     this help\n"
    "      --version  the version\n"
    "Folders that do not exist yet are created. Ctrl+C stops a capture and removes the\n"
    "video it was making.\n";

constexpr CommandLineOption kOptions[] = {
    {"--size", true},  {"--depth", true}, {"--fps", true},   {"--module", true}, {"--out", true},
    {"--video", true}, {"--at", true},    {"--null", false}, {"--quiet", false},
};

// A whole number of at most nine digits within lo..hi (no sign, no spaces).
bool ParseWhole(const std::string& text, long lo, long hi, long& value) {
  if (text.empty() || text.size() > 9) return false;
  long result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  value = result;
  return value >= lo && value <= hi;
}

bool NamedLikeAPng(const std::string& path) {
  return !ExtensionError(path, "a PNG", {".png"}) && !FilePath(path).extension().empty();
}

// The outcome of one option: what is wrong with it, nothing when it was accepted.
// Each output option sets its own bit in `modes`, so that repeating one is no conflict.
std::optional<std::string> ApplyOption(const std::string& name, const std::string& v,
                                       CaptureOptions& o, unsigned& modes) {
  long n = 0;
  if (name == "--size") {
    if (v == "320x240") {
      o.Width = 320, o.Height = 240;
    } else if (v == "640x480") {
      o.Width = 640, o.Height = 480;
    } else {
      return "--size must be 320x240 or 640x480, not " + Quoted(v);
    }
  } else if (name == "--depth") {
    if (!ParseWhole(v, 15, 32, n) || DepthLayoutOf(static_cast<int32_t>(n)) == nullptr) {
      return "--depth must be 15, 16, 24 or 32, not " + Quoted(v);
    }
    o.Depth = static_cast<int32_t>(n);
  } else if (name == "--fps") {
    if (!ParseWhole(v, 1, 1000, n)) {
      return "--fps must be a whole number from 1 to 1000, not " + Quoted(v);
    }
    o.Fps = static_cast<uint32_t>(n);
  } else if (name == "--module") {
    if (v.empty()) return "--module needs a file name";
    o.Module = v;
  } else if (name == "--out") {
    if (v.empty()) return "--out needs a folder or file name";
    o.Out = v;
  } else if (name == "--video") {
    if (v.empty()) return "--video needs a file name";
    if (auto error = ExtensionError(v, "a video", {".mp4", ".mkv", ".mov"})) return error;
    o.Video = v;
    o.Mode = CaptureOutput::Video;
    modes |= 1u;
  } else if (name == "--at") {
    const size_t colon = v.find(':');
    long order = 0, row = 0;
    if (colon == std::string::npos || !ParseWhole(v.substr(0, colon), 0, 255, order) ||
        !ParseWhole(v.substr(colon + 1), 0, 1023, row)) {
      return "--at takes ORDER:ROW, two whole numbers such as 6:32, not " + Quoted(v);
    }
    o.At.push_back({static_cast<int32_t>(order), static_cast<int32_t>(row), {}});
    o.Mode = CaptureOutput::At;
    modes |= 2u;
  } else if (name == "--null") {
    o.Mode = CaptureOutput::Null;
    modes |= 4u;
  } else if (name == "--quiet") {
    o.Progress = false;
  }
  return std::nullopt;
}

// Which output the options chose, and where each --at frame goes; what is wrong, if anything.
std::optional<std::string> SettleOutput(CaptureOptions& o, unsigned modes) {
  if ((modes & (modes - 1)) != 0) return "--video, --at and --null exclude each other";
  if (modes == 0) {
    if (o.Out.empty()) {
      o.Mode = CaptureOutput::Video;
      o.Video = "ket.mp4";
      o.DefaultOutput = true;
    } else {
      o.Mode = CaptureOutput::Frames;
    }
  }
  if ((o.Mode == CaptureOutput::Video || o.Mode == CaptureOutput::Null) && !o.Out.empty()) {
    return "--out goes with frame output or --at, not with --video or --null";
  }
  const bool outIsFolder =
      o.Mode == CaptureOutput::Frames || (o.Mode == CaptureOutput::At && o.At.size() > 1);
  if (outIsFolder && NamedLikeAPng(o.Out)) {
    return "--out " + Quoted(o.Out) + " names a folder here (" +
           (o.Mode == CaptureOutput::Frames ? std::string("frames")
                                            : std::to_string(o.At.size()) + " positions") +
           "), not a PNG file";
  }
  if (o.Mode == CaptureOutput::At && o.At.size() == 1 && !o.Out.empty()) {
    if (auto error = ExtensionError(o.Out, "a PNG", {".png"})) return error;
  }
  for (CapturePosition& at : o.At) {
    const std::string name =
        "frame-" + std::to_string(at.Order) + "-" + std::to_string(at.Row) + ".png";
    if (o.At.size() == 1) {
      at.Path = o.Out.empty() ? name : o.Out;
    } else {
      at.Path = (o.Out.empty() ? std::string(".") : o.Out) + "/" + name;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string CaptureUsage(std::string_view program) {
  const std::string head = "usage: " + std::string(program) + " ";
  const std::string indent(head.size(), ' ');
  return head + "[--size 320x240|640x480] [--depth 15|16|24|32] [--fps N]\n" + indent +
         "[--module FILE] [--quiet]\n" + indent +
         "[--video FILE.mp4 | --out DIR | --at ORDER:ROW... [--out PATH] | --null]\n" +
         kCaptureHelp;
}

ParsedCommandLine ParsedCaptureOptions::Standard() const {
  ParsedCommandLine standard;
  standard.Help = Help;
  standard.Version = Version;
  standard.Error = Error;
  return standard;
}

ParsedCaptureOptions ParseCaptureOptions(const std::vector<std::string>& args) {
  ParsedCaptureOptions parsed;
  const ParsedCommandLine line = ParseCommandLine(args, kOptions);
  parsed.Help = line.Help;
  parsed.Version = line.Version && !line.Help;
  if (parsed.Help || parsed.Version) return parsed;
  if (line.Error) {
    parsed.Error = line.Error;
    return parsed;
  }
  if (!line.Positionals.empty()) {
    parsed.Error = "unexpected argument " + Quoted(line.Positionals.front());
    return parsed;
  }
  unsigned modes = 0;
  for (const auto& [name, value] : line.Options) {
    parsed.Error = ApplyOption(name, value, parsed.Options, modes);
    if (parsed.Error) return parsed;
  }
  parsed.Error = SettleOutput(parsed.Options, modes);
  return parsed;
}

}  // namespace ket
