// capture/outputs.h — where captured frames and audio go.
//
// Contract:
//  * SurfaceToRgb(depth, pixels, pitch, w, h, rgb): turns a presented surface of a depth in
//    the layout table (common/depth_layout.h, the layouts the presentation writes) back into
//    8-bit R, G, B bytes, each short channel widened by repeating its top bits, so a 15- or
//    16-bit capture shows exactly the colours that depth can show. For a depth outside the
//    table it returns false and leaves rgb empty (a picture the PNG writer refuses).
//    The frames go to PNG files through common/png.h.
//  * SurfaceToWords(depth, pixels, pitch, w, h, words): the same surface as w x h words
//    0x00RRGGBB, row after row, the frame capture/video_frame.h converts: a 32-bit surface's
//    rows copied as they are (its top byte included), other depths widened as above; false
//    and no words for a depth outside the table.
//  * WavWriter: 16-bit stereo 44,100 Hz PCM; Open creates the file, Append adds
//    interleaved samples, Close writes the final sizes into the header. Each returns false
//    on an I/O failure.
//  * VideoPipe: frames converted for the encoder and piped to ffmpeg. AudioPipe: the sound
//    piped to a second ffmpeg at the same time, which encodes it while the frames are made,
//    so that joining the two (MuxVideoAndAudio) is a copy.
//    FfmpegAvailable() tells whether an ffmpeg program is on the PATH (ffmpeg.exe on
//    Windows); capture/process.h runs it.
//  * VideoLayoutFor(options): the frames the encoder takes (capture/video_frame.h), as the
//    options' quality, scale and fit ask (capture/options.h): upload YUV 4:2:0, archive
//    4:4:4, lossless RGB; the BT.709 matrix at 720 lines and more (HD), BT.601 below.
//  * EncodeArguments(options, path): ffmpeg's command line for the silent video at path,
//    reading those frames: upload is H.264 High, archive H.264 High 4:4:4 Predictive,
//    both tagged with the matrix, primaries, transfer and range of the conversion; lossless
//    is FFV1 in .mkv, else H.264 lossless in RGB, tagged RGB at full range. x264 runs on
//    every core.
//  * AudioTempPath(video): the encoded sound's temporary file beside the video (.m4a, or .mka
//    for a Matroska video); AudioEncodeArguments(options, path): ffmpeg's command line
//    that reads 16-bit stereo 44,100 Hz samples and encodes them there (AAC, 192 kb/s for
//    upload and 320 kb/s else; FLAC in Matroska).
//  * MuxArguments(video, audio, out): both streams copied into out, the index at
//    the front of an .mp4 or .mov (+faststart).
//  * FadeOut(interleaved): the stereo samples given, as the last of a sound, ramped down
//    linearly so that their last pair is silent; the samples before them are untouched.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/options.h"
#include "capture/process.h"
#include "capture/video_frame.h"

namespace ket {

bool SurfaceToRgb(int depth, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  std::vector<uint8_t>& rgb);
bool SurfaceToWords(int depth, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                    std::vector<uint32_t>& words);

class WavWriter {
 public:
  ~WavWriter();
  bool Open(const std::string& path);
  bool Append(const std::vector<int16_t>& interleaved);
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
};

bool FfmpegAvailable();

void FadeOut(std::span<int16_t> interleaved);

VideoFrameLayout VideoLayoutFor(const CaptureOptions& options);
std::vector<std::string> EncodeArguments(const CaptureOptions& options, const std::string& path);
std::string AudioTempPath(const std::string& videoPath);
std::vector<std::string> AudioEncodeArguments(const CaptureOptions& options,
                                              const std::string& path);
std::vector<std::string> MuxArguments(const std::string& videoPath, const std::string& audioPath,
                                      const std::string& outPath);

class VideoPipe {
 public:
  // Starts ffmpeg with EncodeArguments (no audio yet); returns the reason when it cannot.
  std::optional<std::string> Start(const CaptureOptions& options, const std::string& videoPath);
  // One presented surface of the options' depth and size, made into the video's frame and
  // sent; false once ffmpeg takes no more. Where threads exist the surface is copied, then
  // converted and sent on a thread of the pipe's own while the next one is composed: Write
  // waits only for the frame before it to be taken.
  bool Write(const uint8_t* surface, int32_t pitch);
  // Ends the frame stream once every frame is sent and waits for ffmpeg; returns the reason
  // when it failed.
  std::optional<std::string> Finish();

  VideoPipe();
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

 private:
  struct Sender;
  bool Send(const std::vector<uint32_t>& words, std::vector<uint8_t>& frame);

  ChildProcess ffmpeg_;
  int depth_ = 32;
  VideoFrameLayout layout_;
  std::vector<uint32_t> words_;
  std::vector<uint8_t> frame_;
  std::unique_ptr<Sender> sender_;  // last: it stops before the rest goes
};

class AudioPipe {
 public:
  // Starts ffmpeg with AudioEncodeArguments; returns the reason when it cannot.
  std::optional<std::string> Start(const CaptureOptions& options, const std::string& audioPath);
  // False once ffmpeg takes no more.
  bool Write(const std::vector<int16_t>& interleaved);
  // Ends the sound and waits for ffmpeg; returns the reason when it failed.
  std::optional<std::string> Finish();

 private:
  ChildProcess ffmpeg_;
  std::vector<uint8_t> bytes_;
};

// Runs ffmpeg with MuxArguments; returns the reason when it failed.
std::optional<std::string> MuxVideoAndAudio(const std::string& videoPath,
                                            const std::string& audioPath,
                                            const std::string& outPath);

}  // namespace ket
