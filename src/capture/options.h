// capture/options.h — the command line of the offline renderer, as a pure function.
//
// Contract:
//  * ParseCaptureOptions(args) reads the arguments after the program's name, in the GNU
//    style of every ket program (common/command_line.h: "--opt value" or "--opt=value", in
//    any order), and returns the options, or Help set (for --help or -h) or Version set
//    (--version), or one line in Error saying what is wrong. It reads no file and touches no
//    state: any list of arguments gives one of these.
//  * Options: --size 320x240|640x480, --depth 15|16|24|32, --fps 1..1000, --module FILE,
//    --quiet, and at most one output: --video FILE (.mp4, .mkv or .mov), PNG frames and a
//    WAV into the folder --out DIR, --at ORDER:ROW (order 0..255, row 0..1023, repeatable)
//    or --null. Without any of them the output is the video ket.mp4 (DefaultOutput set).
//    --out goes only with frames or --at.
//  * Each --at position gets its file here: with one --at, --out (a .png name, or
//    frame-ORDER-ROW.png when no --out); with several, frame-ORDER-ROW.png inside the folder
//    --out (or the current one), which must not be named like a PNG file.
//  * CaptureUsage(program): the --help text, its first line "usage: PROGRAM [--size ...]"
//    with the option lines aligned under it, so a show of its own can offer the same options
//    under its own name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"

namespace ket {

enum class CaptureOutput { Frames, Video, At, Null };

struct CapturePosition {
  int32_t Order = 0;
  int32_t Row = 0;
  std::string Path;  // the PNG that shows it
};

struct CaptureOptions {
  int32_t Width = 640;
  int32_t Height = 480;
  int32_t Depth = 32;
  uint32_t Fps = 60;
  std::string Module = "vorn.it";
  std::string Out;  // frames directory, or the PNG or directory of --at
  std::string Video;
  std::vector<CapturePosition> At;  // --at, in the order given
  CaptureOutput Mode = CaptureOutput::Frames;
  bool DefaultOutput = false;  // no output was asked for: ket.mp4 by default
  bool Progress = true;
  std::string Program = "ket-capture";  // signs the progress log and the message lines
};

struct ParsedCaptureOptions {
  CaptureOptions Options;
  bool Help = false;
  bool Version = false;
  std::optional<std::string> Error;  // what is wrong, when the arguments are refused

  // Help, Version and Error alone, for RunStandardOptions to answer.
  ParsedCommandLine Standard() const;
};

ParsedCaptureOptions ParseCaptureOptions(const std::vector<std::string>& args);

std::string CaptureUsage(std::string_view program);

}  // namespace ket
