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
//  * The video's picture (with --video or the default ket.mp4 only): --scale N (1..12) makes
//    each pixel an N x N block; --fit WxH (even, up to 7680x4320) takes the largest whole
//    scale whose frame fits and centres it on black (offsets even, so a 4:2:0 chroma
//    sample never straddles two of the show's pixels at an even scale). --quality
//    upload (default) | archive | lossless, --crf N (0..51, not with lossless) over the
//    quality's own, --fade MS (0..10000, default 30) over the sound's last frames.
//  * A clip: --from ORDER:ROW and --to ORDER:ROW (with --video, --out DIR or --null) keep
//    the frames from the first at or after --from to the first at or after --to, each as
//    --at would pick it, and exactly those frames' sound; --to must not come before --from.
//  * VideoPictureFor(options): the video's frame: its size, the scale of the show's frame in
//    it and that frame's top-left corner (all 0 offsets and the show's size without --fit).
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

enum class VideoQuality { Upload, Archive, Lossless };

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
  bool DefaultOutput = false;           // no output was asked for: ket.mp4 by default
  int32_t Scale = 0;                    // --scale, 0 when not given
  int32_t FitWidth = 0, FitHeight = 0;  // --fit, 0 when not given
  VideoQuality Quality = VideoQuality::Upload;
  std::optional<int32_t> Crf;
  uint32_t FadeMs = 30;
  std::optional<CapturePosition> From, To;  // the clip's ends (Path unused)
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

struct VideoPicture {
  int32_t Scale = 1;
  int32_t Width = 0, Height = 0;  // the video's frame
  int32_t Left = 0, Top = 0;      // where the scaled show's frame sits in it
};

VideoPicture VideoPictureFor(const CaptureOptions& options);

ParsedCaptureOptions ParseCaptureOptions(const std::vector<std::string>& args);

std::string CaptureUsage(std::string_view program);

}  // namespace ket
