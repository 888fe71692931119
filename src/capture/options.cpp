// The offline renderer's arguments. See options.h for the contract.
#include "capture/options.h"

#include <cstddef>
#include <cstdio>

namespace ket {

const char* const kCaptureUsage =
    "usage: ket-capture [--size 320x240|640x480] [--depth 15|16|24|32] [--fps N]\n"
    "                   [--module FILE] [--quiet]\n"
    "                   [--out DIR | --video FILE.mp4 | --at ORDER:ROW... [--out PATH] | --null]\n"
    "Renders the show offline. By default every frame becomes DIR/frame-NNNNNN.png (DIR is\n"
    "'capture') with the music in DIR/audio.wav; --video encodes H.264 + AAC with ffmpeg;\n"
    "--at writes the first frame at or after that music position (to --out FILE.png, or with\n"
    "several --at into the directory --out as frame-ORDER-ROW.png); --null renders and writes\n"
    "nothing. Defaults: 640x480, 32 bits, 60 frames per second, the module vorn.it.\n";

namespace {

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

// An argument as an error line shows it: quoted, with control characters as \xNN, so that
// the message stays one line whatever was typed.
std::string Shown(const std::string& text) {
  std::string shown = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown + "'";
}

// The outcome of one argument: an error text, empty when it was accepted.
std::string ParseOne(const std::vector<std::string>& args, size_t& i, ParsedCaptureOptions& parsed,
                     int& modes) {
  CaptureOptions& o = parsed.Options;
  const std::string& arg = args[i];
  auto value = [&](std::string& text) {
    if (i + 1 >= args.size()) return false;
    text = args[++i];
    return true;
  };
  std::string v;
  long n = 0;
  const bool takesValue = arg == "--size" || arg == "--depth" || arg == "--fps" ||
                          arg == "--module" || arg == "--out" || arg == "--video" || arg == "--at";
  if (takesValue && !value(v)) return arg + " needs a value (see --help)";
  if (arg == "--help" || arg == "-h") {
    parsed.Help = true;
  } else if (arg == "--size") {
    if (v == "320x240") {
      o.Width = 320, o.Height = 240;
    } else if (v == "640x480") {
      o.Width = 640, o.Height = 480;
    } else {
      return "--size must be 320x240 or 640x480, not " + Shown(v);
    }
  } else if (arg == "--depth") {
    if (!ParseWhole(v, 15, 32, n) || (n != 15 && n != 16 && n != 24 && n != 32)) {
      return "--depth must be 15, 16, 24 or 32, not " + Shown(v);
    }
    o.Depth = static_cast<int32_t>(n);
  } else if (arg == "--fps") {
    if (!ParseWhole(v, 1, 1000, n)) {
      return "--fps must be a whole number from 1 to 1000, not " + Shown(v);
    }
    o.Fps = static_cast<uint32_t>(n);
  } else if (arg == "--module") {
    o.Module = v;
  } else if (arg == "--out") {
    o.Out = v;
  } else if (arg == "--video") {
    o.Video = v;
    o.Mode = CaptureOutput::Video;
    ++modes;
  } else if (arg == "--at") {
    const size_t colon = v.find(':');
    long order = 0, row = 0;
    if (colon == std::string::npos || !ParseWhole(v.substr(0, colon), 0, 255, order) ||
        !ParseWhole(v.substr(colon + 1), 0, 1023, row)) {
      return "--at takes ORDER:ROW, two whole numbers such as 6:32, not " + Shown(v);
    }
    o.At.push_back({static_cast<int32_t>(order), static_cast<int32_t>(row), {}});
    if (o.Mode != CaptureOutput::At) ++modes;
    o.Mode = CaptureOutput::At;
  } else if (arg == "--null") {
    o.Mode = CaptureOutput::Null;
    ++modes;
  } else if (arg == "--quiet") {
    o.Progress = false;
  } else {
    return "unknown argument " + Shown(arg) + " (see --help)";
  }
  return {};
}

}  // namespace

ParsedCaptureOptions ParseCaptureOptions(const std::vector<std::string>& args) {
  ParsedCaptureOptions parsed;
  CaptureOptions& o = parsed.Options;
  int modes = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    parsed.Error = ParseOne(args, i, parsed, modes);
    if (!parsed.Error.empty() || parsed.Help) return parsed;
  }
  if (modes > 1) {
    parsed.Error = "--video, --at and --null exclude each other";
    return parsed;
  }
  if ((o.Mode == CaptureOutput::Video || o.Mode == CaptureOutput::Null) && !o.Out.empty()) {
    parsed.Error = "--out goes with frame output or --at, not with --video or --null";
    return parsed;
  }
  if (o.Mode == CaptureOutput::Frames && o.Out.empty()) o.Out = "capture";
  for (CapturePosition& at : o.At) {
    const std::string name =
        "frame-" + std::to_string(at.Order) + "-" + std::to_string(at.Row) + ".png";
    if (o.At.size() == 1) {
      at.Path = o.Out.empty() ? name : o.Out;
    } else {
      at.Path = (o.Out.empty() ? std::string(".") : o.Out) + "/" + name;
    }
  }
  return parsed;
}

}  // namespace ket
