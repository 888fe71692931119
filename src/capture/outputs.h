// capture/outputs.h — where captured frames and audio go.
//
// Contract:
//  * SurfaceToRgb(depth, pixels, pitch, w, h, rgb): turns a presented surface of depth 15,
//    16, 24 or 32 (the layouts the presentation writes) back into 8-bit R, G, B bytes, each
//    short channel widened by repeating its top bits, so a 15- or 16-bit capture shows
//    exactly the colours that depth can show.
//    The frames go to PNG files through common/png.h.
//  * WavWriter: 16-bit stereo 44,100 Hz PCM; Open creates the file, Append adds
//    interleaved samples, Close writes the final sizes into the header. Each returns false
//    on an I/O failure.
//  * VideoPipe: frames piped as raw RGB to ffmpeg (H.264), then the WAV muxed in as AAC.
//    FfmpegAvailable() tells whether an ffmpeg program is on the PATH (ffmpeg.exe on
//    Windows); capture/process.h runs it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "capture/process.h"

namespace ket {

void SurfaceToRgb(int depth, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  std::vector<uint8_t>& rgb);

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

class VideoPipe {
 public:
  // Starts ffmpeg reading frames of width x height at fps into videoPath (no audio yet);
  // returns the reason when it cannot.
  std::optional<std::string> Start(const std::string& videoPath, int32_t width, int32_t height,
                                   uint32_t fps);
  bool Write(const std::vector<uint8_t>& rgb);
  // Ends the frame stream and waits for ffmpeg; returns the reason when it failed.
  std::optional<std::string> Finish();

 private:
  ChildProcess ffmpeg_;
};

// Runs ffmpeg to join a silent video and a WAV into outPath (video copied, audio as AAC);
// returns the reason when it failed.
std::optional<std::string> MuxVideoAndAudio(const std::string& videoPath,
                                            const std::string& wavPath, const std::string& outPath);

}  // namespace ket
