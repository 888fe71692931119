// The offline renderer's arguments. See options.h for the contract.
#include "capture/options.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "capture/frame_loop.h"
#include "common/command_line.h"
#include "common/depth_layout.h"
#include "common/files.h"

namespace ket {

namespace {

// Turns a list of arguments into a settled CaptureOptions or a one-line error, and answers two
// questions about the result: the usage text and the geometry of the video frame.
// ParseCaptureOptions drives it in two passes. ApplyOption first checks each option alone and
// stores its value, then SettleOutput picks the output, has SettleVideo check the options against
// each other, and names the PNG files. The second pass must come last, since options may arrive in
// any order and a conflict shows only once all are stored. A bit set called `modes` carries the
// outputs asked for from one pass to the other.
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
    "  --from ORDER:ROW, --to ORDER:ROW\n"
    "                 a clip (with --video, --out or --null): from the first frame at or\n"
    "                 after --from to the first at or after --to, with their sound\n"
    "  --quiet        nothing on standard error but notes and errors (no progress, no\n"
    "                 closing line saying where the output went)\n"
    "  -h, --help     this help\n"
    "      --version  the version\n"
    "The video (--video or ket.mp4):\n"
    "  --scale N      each pixel an N x N block, 1 to 12 (e.g. 640x480 x 4 = 2560x1920)\n"
    "  --fit WxH      the largest whole scale that fits WxH (even numbers), centred on\n"
    "                 black (e.g. --fit 3840x2160)\n"
    "  --quality Q    upload (default: H.264 4:2:0, CRF 16, for video sites), archive\n"
    "                 (H.264 4:4:4, CRF 10) or lossless (FFV1 in .mkv, else lossless\n"
    "                 H.264 in RGB): every frame exactly as the PNGs\n"
    "  --crf N        the H.264 rate factor, 0 to 51, over the quality's own\n"
    "  --fade MS      fade the sound out over its last MS milliseconds (default 30, 0 for\n"
    "                 none)\n"
    "Folders that do not exist yet are created. Ctrl+C stops a capture and removes the\n"
    "video it was making.\n";

// The flag says whether the option takes a value: --null and --quiet do not, and ApplyOption
// ignores `v` for them. A new option needs an entry here, a branch in ApplyOption, and its words
// in kCaptureHelp and CaptureUsage.
constexpr CommandLineOption kOptions[] = {
    {"--size", true},   {"--depth", true}, {"--fps", true},  {"--module", true},
    {"--out", true},    {"--video", true}, {"--at", true},   {"--null", false},
    {"--quiet", false}, {"--scale", true}, {"--fit", true},  {"--quality", true},
    {"--crf", true},    {"--fade", true},  {"--from", true}, {"--to", true},
};

// The largest side --fit takes: 8K UHD.
constexpr long kMaxFitWidth = 7680, kMaxFitHeight = 4320;
// The help text spells this limit out as "1 to 12", so the two change together.
constexpr long kMaxScale = 12;

// A whole number of at most nine digits within lo..hi (no sign, no spaces).
bool ParseWhole(const std::string& text, long lo, long hi, long& value) {
  // Nine digits reach at most 999,999,999, which fits even a 32-bit long, so the sum below cannot
  // overflow. Leading zeros count as digits: "007" is 7, but ten zeros are refused.
  if (text.empty() || text.size() > 9) return false;
  long result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  // Stored before the range check, so `value` may hold an out-of-range number when the result is
  // false; callers use it only on true.
  value = result;
  return value >= lo && value <= hi;
}

// ORDER:ROW as --at, --from and --to take it.
std::optional<CapturePosition> ParsePosition(const std::string& text) {
  // Splits at the first colon. "6:32:1" leaves "32:1" for the row, which ParseWhole refuses for
  // its colon, and ":5" fails on the empty order.
  const size_t colon = text.find(':');
  long order = 0, row = 0;
  if (colon == std::string::npos || !ParseWhole(text.substr(0, colon), 0, 255, order) ||
      !ParseWhole(text.substr(colon + 1), 0, 1023, row)) {
    return std::nullopt;
  }
  // Path stays empty here; SettleOutput fills it for --at once it knows how many positions there
  // are.
  return CapturePosition{static_cast<int32_t>(order), static_cast<int32_t>(row), {}};
}

std::string PositionError(const std::string& name, const std::string& text) {
  return name + " takes ORDER:ROW, two whole numbers such as 6:32, not " + Quoted(text);
}

// The second test keeps a plain folder name out: "shots" has no extension and so is not like a
// PNG, while "shots.png" is.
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
    // The range only narrows the number down; DepthLayoutOf decides. 20 passes the first test and
    // is refused by the second.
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
    // With conflicting outputs the last one given wins here, which does no harm: `modes` remembers
    // them all and SettleOutput refuses the mix.
    o.Mode = CaptureOutput::Video;
    modes |= 1u;
  } else if (name == "--at") {
    const std::optional<CapturePosition> at = ParsePosition(v);
    if (!at) return PositionError(name, v);
    // Positions add up, where repeating another option replaces its earlier value.
    o.At.push_back(*at);
    o.Mode = CaptureOutput::At;
    modes |= 2u;
  } else if (name == "--from" || name == "--to") {
    // Both ends are only read here. Whether they are in order waits for SettleVideo, as --to may
    // be given before --from.
    const std::optional<CapturePosition> at = ParsePosition(v);
    if (!at) return PositionError(name, v);
    (name == "--from" ? o.From : o.To) = at;
  } else if (name == "--scale") {
    // The lower bound of 1 matters: 0 in o.Scale means that --scale was not given.
    if (!ParseWhole(v, 1, kMaxScale, n)) {
      return "--scale must be a whole number from 1 to " + std::to_string(kMaxScale) + ", not " +
             Quoted(v);
    }
    o.Scale = static_cast<int32_t>(n);
  } else if (name == "--fit") {
    const size_t x = v.find('x');
    long w = 0, h = 0;
    // At least 2, so that a FitWidth of 0 can mean "not given". "640x480x2" fails, as everything
    // after the first x must be digits.
    if (x == std::string::npos || !ParseWhole(v.substr(0, x), 2, kMaxFitWidth, w) ||
        !ParseWhole(v.substr(x + 1), 2, kMaxFitHeight, h) || w % 2 != 0 || h % 2 != 0) {
      return "--fit takes WxH, two even numbers up to " + std::to_string(kMaxFitWidth) + "x" +
             std::to_string(kMaxFitHeight) + " such as 3840x2160, not " + Quoted(v);
    }
    o.FitWidth = static_cast<int32_t>(w);
    o.FitHeight = static_cast<int32_t>(h);
  } else if (name == "--quality") {
    if (v == "upload") {
      o.Quality = VideoQuality::Upload;
    } else if (v == "archive") {
      o.Quality = VideoQuality::Archive;
    } else if (v == "lossless") {
      o.Quality = VideoQuality::Lossless;
    } else {
      return "--quality must be upload, archive or lossless, not " + Quoted(v);
    }
  } else if (name == "--crf") {
    // 0 is a valid rate factor, hence an optional rather than a 0 for "not given".
    if (!ParseWhole(v, 0, 51, n))
      return "--crf must be a whole number from 0 to 51, not " + Quoted(v);
    o.Crf = static_cast<int32_t>(n);
  } else if (name == "--fade") {
    if (!ParseWhole(v, 0, 10000, n)) {
      return "--fade must be a whole number of milliseconds from 0 to 10000, not " + Quoted(v);
    }
    o.FadeMs = static_cast<uint32_t>(n);
  } else if (name == "--null") {
    o.Mode = CaptureOutput::Null;
    modes |= 4u;
  } else if (name == "--quiet") {
    o.Progress = false;
  }
  return std::nullopt;
}

// The video's own options against the output chosen, and the clip's ends against each other.
std::optional<std::string> SettleVideo(const CaptureOptions& o, const ParsedCommandLine& given) {
  // Asks the command line and not the options, whose defaults hide what was typed: --fade 30
  // leaves FadeMs just as it was.
  if (o.Mode != CaptureOutput::Video) {
    for (const char* name : {"--scale", "--fit", "--quality", "--crf", "--fade"}) {
      if (given.Has(name))
        return std::string(name) + " goes with a video, not with " +
               (o.Mode == CaptureOutput::Frames ? "frame output"
                : o.Mode == CaptureOutput::At   ? "--at"
                                                : "--null");
    }
  }
  if (o.Mode == CaptureOutput::At && (o.From || o.To)) {
    return std::string(o.From ? "--from" : "--to") + " makes a clip, which --at does not";
  }
  if (o.Scale != 0 && o.FitWidth != 0) return "--scale and --fit exclude each other";
  // Both sides count. For 640x480, scale 9 gives 5760x4320 and passes, while 10 gives 4800 lines
  // and is refused; 320x240 can go up to 12. Without --scale the products are 0 and pass.
  if (o.Scale * o.Width > kMaxFitWidth || o.Scale * o.Height > kMaxFitHeight) {
    return "--scale " + std::to_string(o.Scale) + " makes the " + std::to_string(o.Width) + "x" +
           std::to_string(o.Height) + " frame larger than " + std::to_string(kMaxFitWidth) + "x" +
           std::to_string(kMaxFitHeight);
  }
  // Either side being too small is enough to refuse, so the whole scale in VideoPictureFor comes
  // out as at least 1.
  if (o.FitWidth != 0 && (o.FitWidth < o.Width || o.FitHeight < o.Height)) {
    return "--fit " + std::to_string(o.FitWidth) + "x" + std::to_string(o.FitHeight) +
           " is smaller than the " + std::to_string(o.Width) + "x" + std::to_string(o.Height) +
           " frame";
  }
  if (o.Quality == VideoQuality::Lossless && o.Crf) {
    return "--crf goes with --quality upload or archive: lossless has no rate factor";
  }
  if (o.From && o.To && PositionBefore(o.To->Order, o.To->Row, o.From->Order, o.From->Row)) {
    return "--to " + std::to_string(o.To->Order) + ":" + std::to_string(o.To->Row) +
           " comes before --from " + std::to_string(o.From->Order) + ":" +
           std::to_string(o.From->Row);
  }
  return std::nullopt;
}

// Which output the options chose, and where each --at frame goes; what is wrong, if anything.
std::optional<std::string> SettleOutput(CaptureOptions& o, unsigned modes,
                                        const ParsedCommandLine& given) {
  // Clearing the lowest set bit leaves something only when two or more are set: --video with
  // --null is 5, and 5 & 4 is 4; --at alone is 2, and 2 & 1 is 0. With no bit set the result is 0
  // too.
  if ((modes & (modes - 1)) != 0) return "--video, --at and --null exclude each other";
  // --out sets no bit because it serves both frames and --at; alone it means frames.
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
  // Must follow the choice of Mode above: --scale 2 by itself goes with the default video, but
  // with --out DIR it is refused.
  if (auto error = SettleVideo(o, given)) return error;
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
  // One --at 6:32 gives frame-6-32.png, or --out itself. With a second position and --out shots it
  // becomes shots/frame-6-32.png, and without --out ./frame-6-32.png.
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

// The continuation lines are indented by the length of "usage: PROGRAM ", so they align for a
// program name of any length: 19 spaces for ket-capture.
std::string CaptureUsage(std::string_view program) {
  const std::string head = "usage: " + std::string(program) + " ";
  const std::string indent(head.size(), ' ');
  return head + "[--size 320x240|640x480] [--depth 15|16|24|32] [--fps N]\n" + indent +
         "[--module FILE] [--quiet]\n" + indent +
         "[--video FILE.mp4 | --out DIR | --at ORDER:ROW... [--out PATH] | --null]\n" + indent +
         "[--scale N | --fit WxH] [--quality upload|archive|lossless] [--crf N]\n" + indent +
         "[--fade MS] [--from ORDER:ROW] [--to ORDER:ROW]\n" + kCaptureHelp;
}

VideoPicture VideoPictureFor(const CaptureOptions& o) {
  VideoPicture picture;
  if (o.FitWidth != 0) {
    // Integer division gives the whole scale and the tighter side decides: 640x480 in 3840x2160
    // allows 6 across and 4 down, so 4. The picture is then 2560x1920, with Left 640 and Top 120.
    picture.Scale = std::max(1, std::min(o.FitWidth / o.Width, o.FitHeight / o.Height));
    picture.Width = o.FitWidth;
    picture.Height = o.FitHeight;
    // Even offsets keep each 2 x 2 chroma block of a 4:2:0 video inside one scaled pixel.
    picture.Left = (o.FitWidth - o.Width * picture.Scale) / 2 & ~1;
    // The mask applies after the halving and rounds an odd offset down: a gap of 6 lines gives 3,
    // which becomes 2, leaving 2 above and 4 below.
    picture.Top = (o.FitHeight - o.Height * picture.Scale) / 2 & ~1;
    return picture;
  }
  // Without --fit the frame is exactly the scaled show, so Left and Top keep their 0.
  picture.Scale = o.Scale != 0 ? o.Scale : 1;
  picture.Width = o.Width * picture.Scale;
  picture.Height = o.Height * picture.Scale;
  return picture;
}

// Leaves Options and Positionals empty, since the capture's own options have already been taken
// from them.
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
  // Help wins when both are given, so at most one of the two is set.
  parsed.Version = line.Version && !line.Help;
  // Comes before the error check, so a request for help or the version is answered even if the
  // line also holds an error.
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
  // Stops at the first option refused, leaving Options partly filled; callers must look at Error
  // before using them.
  for (const auto& [name, value] : line.Options) {
    parsed.Error = ApplyOption(name, value, parsed.Options, modes);
    if (parsed.Error) return parsed;
  }
  // Runs only when every option was accepted by itself, and gets `line` as well because
  // SettleVideo must know which options were typed.
  parsed.Error = SettleOutput(parsed.Options, modes, line);
  return parsed;
}

}  // namespace ket
