#include "capture/outputs.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/depth_layout.h"
#include "common/files.h"

namespace ket {

namespace {

template <int32_t Depth>
void RowToRgb(const uint8_t* row, int32_t width, uint8_t* out) {
  constexpr const DepthLayout& layout = kDepthLayout<Depth>;
  for (int32_t x = 0; x < width; ++x, out += 3) {
    const Rgb8 c = DecodePixel(layout, LoadPixel(layout, row + layout.BytesPerPixel * x));
    out[0] = c.Red;
    out[1] = c.Green;
    out[2] = c.Blue;
  }
}

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

constexpr int kWavHeaderBytes = 44;

// The line for ffmpeg's exit status, nothing when it succeeded.
std::optional<std::string> FfmpegResult(int status, const char* what) {
  if (status == 0) return std::nullopt;
  return std::string(what) + ": ffmpeg failed (exit status " + std::to_string(status) + ")";
}

}  // namespace

void SurfaceToRgb(int depth, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  std::vector<uint8_t>& rgb) {
  rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint8_t* out = rgb.data();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    uint8_t* outRow = out + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    switch (depth) {
      case 15:
        RowToRgb<15>(row, width, outRow);
        break;
      case 16:
        RowToRgb<16>(row, width, outRow);
        break;
      case 24:
        RowToRgb<24>(row, width, outRow);
        break;
      default:
        RowToRgb<32>(row, width, outRow);
        break;
    }
  }
}

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path) {
  file_ = OpenFile(path, "wb");
  if (file_ == nullptr) return false;
  const uint8_t header[kWavHeaderBytes] = {};
  return std::fwrite(header, 1, sizeof header, file_) == sizeof header;
}

bool WavWriter::Append(const std::vector<int16_t>& interleaved) {
  if (interleaved.empty()) return !failed_;  // the last, empty read at the song's end
  std::vector<uint8_t> bytes(interleaved.size() * 2);
  for (size_t i = 0; i < interleaved.size(); ++i) {
    PutLe16(&bytes[2 * i], static_cast<uint16_t>(interleaved[i]));
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  dataBytes_ += bytes.size();
  return !failed_;
}

bool WavWriter::Close() {
  if (file_ == nullptr) return false;
  constexpr uint32_t kChannels = 2, kBytesPerSample = 2, kRate = 44100;
  const uint32_t data = static_cast<uint32_t>(dataBytes_);
  uint8_t h[kWavHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);  // size of the format chunk
  PutLe16(h + 20, 1);   // PCM
  PutLe16(h + 22, kChannels);
  PutLe32(h + 24, kRate);
  PutLe32(h + 28, kRate * kChannels * kBytesPerSample);
  PutLe16(h + 32, kChannels * kBytesPerSample);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, data);
  bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
            std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

bool FfmpegAvailable() {
  return ProgramOnPath("ffmpeg");
}

std::optional<std::string> VideoPipe::Start(const std::string& videoPath, int32_t width,
                                            int32_t height, uint32_t fps) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const bool started = ffmpeg_.Start({"ffmpeg",     "-hide_banner",
                                      "-loglevel",  "error",
                                      "-nostdin",   "-y",
                                      "-f",         "rawvideo",
                                      "-pix_fmt",   "rgb24",
                                      "-s",         size,
                                      "-framerate", std::to_string(fps),
                                      "-i",         "pipe:0",
                                      "-c:v",       "libx264",
                                      "-preset",    "veryfast",
                                      "-crf",       "18",
                                      "-pix_fmt",   "yuv420p",
                                      "-threads",   "1",
                                      videoPath},
                                     true);
  if (!started) return "cannot start ffmpeg";
  return std::nullopt;
}

bool VideoPipe::Write(const std::vector<uint8_t>& rgb) {
  return ffmpeg_.Write(rgb.data(), rgb.size());
}

std::optional<std::string> VideoPipe::Finish() {
  return FfmpegResult(ffmpeg_.Finish(), "encoding the video");
}

std::optional<std::string> MuxVideoAndAudio(const std::string& videoPath,
                                            const std::string& wavPath,
                                            const std::string& outPath) {
  ChildProcess ffmpeg;
  const bool started = ffmpeg.Start(
      {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", videoPath, "-i",
       wavPath, "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-shortest", outPath},
      false);
  if (!started) return "cannot start ffmpeg";
  return FfmpegResult(ffmpeg.Finish(), "adding the audio");
}

}  // namespace ket
