#include "capture/outputs.h"

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#define KET_SENDER_THREAD 1
#endif

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/depth_layout.h"
#include "common/files.h"

namespace ket {

namespace {

// Depth is a template argument, so the layout is a compile-time constant inside the pixel loop.
// The caller must leave 3 * width bytes at out.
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

// The depth a capture runs at unless asked: its words are 0x00RRGGBB already, so no field
// needs widening, and a byte at a time is several times faster than the generic decode.
template <>
void RowToRgb<32>(const uint8_t* row, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x, row += 4, out += 3) {
    out[0] = row[2];
    out[1] = row[1];
    out[2] = row[0];
  }
}

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Low half first: 44100 is 0x0000AC44 and is stored as 44 AC 00 00. PutLe16 drops the bits above
// 16, so v needs no mask.
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header. Open and Close must
// agree on this size, or the final header would overwrite samples.
constexpr int kWavHeaderBytes = 44;

// The samples as the 16-bit little-endian bytes a WAV and ffmpeg's s16le take.
void LittleEndianSamples(const std::vector<int16_t>& interleaved, std::vector<uint8_t>& bytes) {
  bytes.resize(interleaved.size() * 2);
  for (size_t i = 0; i < interleaved.size(); ++i) {
    PutLe16(&bytes[2 * i], static_cast<uint16_t>(interleaved[i]));
  }
}

// x264's speed. Archive and lossless: superfast, the rate factor (or none) sets how clean
// the picture is. Upload, the default, must keep a whole show well above real time on two
// cores: ultrafast, whose CAVLC costs far less than CABAC at these rates, with the tools
// that pay for themselves on the show's flat areas, still pictures and thin text: B-frames
// (the file a third smaller, and less to code) and 8x8 transforms with intra 8x8 and 4x4
// blocks (cleaner edges). At the lower rate factor the text comes out cleaner than
// superfast's at 16 did, in a file about 1.5 times the size.
constexpr char kPreset[] = "superfast";
constexpr char kUploadPreset[] = "ultrafast";
constexpr char kUploadTools[] = "bframes=3:8x8dct=1:partitions=i8x8,i4x4";
constexpr int32_t kUploadCrf = 12;
constexpr int32_t kArchiveCrf = 10;

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

bool HasExtension(const std::string& path, std::string_view extension) {
  return !FilePath(path).extension().empty() && !ExtensionError(path, "", {extension});
}

// The first picture height of HD video, where BT.709 takes over from BT.601.
constexpr int32_t kHdLines = 720;

// How the video's colours are said, as video_frame.h converts them: YUV in BT.709 or
// BT.601 (with the 525-line system's primaries, as 480-line video has), limited range; RGB
// as the show's own, sRGB at full range.
struct ColourTags {
  const char* Matrix;
  const char* Primaries;
  const char* Transfer;
  const char* Range;
};

ColourTags ColourTagsFor(const VideoFrameLayout& layout) {
  if (layout.Pixels == VideoPixels::Rgb) return {"rgb", "bt709", "iec61966-2-1", "pc"};
  if (layout.Matrix == YuvMatrix::Bt709) return {"bt709", "bt709", "bt709", "tv"};
  return {"smpte170m", "smpte170m", "smpte170m", "tv"};
}

// The line for ffmpeg's exit status, nothing when it succeeded.
std::optional<std::string> FfmpegResult(int status, const char* what) {
  if (status == 0) return std::nullopt;
  // A child that did not exit normally reports -1, so it also ends up here.
  return std::string(what) + ": ffmpeg failed (exit status " + std::to_string(status) + ")";
}

}  // namespace

bool SurfaceToRgb(int depth, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  std::vector<uint8_t>& rgb) {
  using RowDecoder = void (*)(const uint8_t* row, int32_t width, uint8_t* out);
  const RowDecoder decodeRow = VisitDepth(
      depth, []<class D>(D) -> RowDecoder { return RowToRgb<D::Depth>; },
      []() -> RowDecoder { return nullptr; });
  if (decodeRow == nullptr) {
    rgb.clear();  // no layout to read the surface by: no picture, rather than a wrong one
    return false;
  }
  rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint8_t* out = rgb.data();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    decodeRow(row, width, out + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
  }
  return true;
}

bool SurfaceToWords(int depth, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                    std::vector<uint32_t>& words) {
  const DepthLayout* layout = DepthLayoutOf(depth);
  if (layout == nullptr) {
    words.clear();  // as SurfaceToRgb: no picture rather than a wrong one
    return false;
  }
  const auto w = static_cast<size_t>(width);
  words.resize(w * static_cast<size_t>(height));
  if (layout->IsScreenWord()) {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(words.data() + w * static_cast<size_t>(y),
                  pixels + static_cast<std::ptrdiff_t>(y) * pitch, w * 4);
    }
    return true;
  }
  std::vector<uint8_t> rgb;
  SurfaceToRgb(depth, pixels, pitch, width, height, rgb);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return true;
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
  std::vector<uint8_t> bytes;
  LittleEndianSamples(interleaved, bytes);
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
  // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the samples. One
  // second of sound has 176400 data bytes and gives 176436.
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
  // fclose stands first so that the file is closed even after an earlier failure. It also flushes
  // buffered bytes, so its result can be the first sign of a full disk.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

void FadeOut(std::span<int16_t> interleaved) {
  const size_t pairs = interleaved.size() / 2;
  for (size_t i = 0; i < pairs; ++i) {
    // Gain (pairs - 1 - i) / pairs: just under full at the first pair, silence at the last.
    const int64_t gain = static_cast<int64_t>(pairs - 1 - i);
    for (size_t c = 0; c < 2; ++c) {
      int16_t& sample = interleaved[2 * i + c];
      sample = static_cast<int16_t>(sample * gain / static_cast<int64_t>(pairs));
    }
  }
}

VideoFrameLayout VideoLayoutFor(const CaptureOptions& o) {
  VideoFrameLayout layout;
  layout.SourceWidth = o.Width;
  layout.SourceHeight = o.Height;
  layout.Picture = VideoPictureFor(o);
  layout.Pixels = o.Quality == VideoQuality::Lossless  ? VideoPixels::Rgb
                  : o.Quality == VideoQuality::Archive ? VideoPixels::Yuv444
                                                       : VideoPixels::Yuv420;
  layout.Matrix = layout.Picture.Height >= kHdLines ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
  return layout;
}

std::vector<std::string> EncodeArguments(const CaptureOptions& o, const std::string& path) {
  const VideoFrameLayout layout = VideoLayoutFor(o);
  const bool ffv1 = layout.Pixels == VideoPixels::Rgb && HasExtension(path, ".mkv");
  const char* pixels = layout.Pixels == VideoPixels::Rgb      ? "rgb24"
                       : layout.Pixels == VideoPixels::Yuv444 ? "yuv444p"
                                                              : "yuv420p";
  // The frames come converted (capture/video_frame.h): ffmpeg only encodes them, and says
  // how they were made.
  std::vector<std::string> args = {
      "ffmpeg",     "-hide_banner",
      "-loglevel",  "error",
      "-nostdin",   "-y",
      "-f",         "rawvideo",
      "-pix_fmt",   pixels,
      "-s",         SizeText(layout.Picture.Width, layout.Picture.Height),
      "-framerate", std::to_string(o.Fps),
      "-i",         "pipe:0"};
  if (ffv1) {
    // Level 3 with slices, so that both its encoder and its decoders use every core.
    args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-slices", "16", "-slicecrc", "1",
                             "-threads", "0", "-pix_fmt", "bgr0"});
  } else if (layout.Pixels == VideoPixels::Rgb) {
    args.insert(args.end(),
                {"-c:v", "libx264rgb", "-preset", kPreset, "-qp", "0", "-threads", "0"});
  } else {
    const bool archive = layout.Pixels == VideoPixels::Yuv444;
    const int32_t crf = o.Crf.value_or(archive ? kArchiveCrf : kUploadCrf);
    args.insert(args.end(), {"-c:v", "libx264", "-preset", archive ? kPreset : kUploadPreset});
    if (!archive) args.insert(args.end(), {"-x264-params", kUploadTools});
    args.insert(args.end(), {"-crf", std::to_string(crf), "-profile:v",
                             archive ? "high444" : "high", "-threads", "0"});
  }
  const ColourTags tags = ColourTagsFor(layout);
  args.insert(args.end(), {"-colorspace", tags.Matrix, "-color_primaries", tags.Primaries,
                           "-color_trc", tags.Transfer, "-color_range", tags.Range, path});
  return args;
}

std::string AudioTempPath(const std::string& videoPath) {
  return videoPath + ".audio" + (HasExtension(videoPath, ".mkv") ? ".mka" : ".m4a");
}

std::vector<std::string> AudioEncodeArguments(const CaptureOptions& o, const std::string& path) {
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                   "-f",     "s16le",        "-ar",       "44100", "-ac",      "2",
                                   "-i",     "pipe:0"};
  if (HasExtension(path, ".mka")) {
    args.insert(args.end(), {"-c:a", "flac"});
  } else {
    args.insert(args.end(),
                {"-c:a", "aac", "-b:a", o.Quality == VideoQuality::Upload ? "192k" : "320k"});
  }
  args.push_back(path);
  return args;
}

std::vector<std::string> MuxArguments(const std::string& videoPath, const std::string& audioPath,
                                      const std::string& outPath) {
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",  "-i", videoPath,
      "-i",     audioPath,      "-map",      "0:v",   "-map",     "1:a", "-c", "copy"};
  if (!HasExtension(outPath, ".mkv")) args.insert(args.end(), {"-movflags", "+faststart"});
  args.insert(args.end(), {"-shortest", outPath});
  return args;
}

bool FfmpegAvailable() {
  return ProgramOnPath("ffmpeg");
}

#if KET_SENDER_THREAD
// The thread that converts and sends: one frame handed over at a time, taken from `next`
// while the caller composes the one after it.
struct VideoPipe::Sender {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<uint32_t> Next, Taken;
  bool Pending = false, Closing = false, Failed = false;
  std::thread Thread;

  void Run(VideoPipe& pipe) {
    for (;;) {
      {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [this] { return Pending || Closing; });
        if (!Pending) return;
        std::swap(Next, Taken);
        Pending = false;
      }
      Changed.notify_all();
      if (!pipe.Send(Taken, pipe.frame_)) {
        const std::lock_guard lock(Mutex);
        Failed = true;
        Changed.notify_all();
        return;
      }
    }
  }
  void Stop() {
    if (!Thread.joinable()) return;
    {
      const std::lock_guard lock(Mutex);
      Closing = true;
    }
    Changed.notify_all();
    Thread.join();
  }
};
#else
struct VideoPipe::Sender {
  void Stop() {}
};
#endif

VideoPipe::VideoPipe() = default;

VideoPipe::~VideoPipe() {
  if (sender_) sender_->Stop();
}

std::optional<std::string> VideoPipe::Start(const CaptureOptions& options,
                                            const std::string& videoPath) {
  layout_ = VideoLayoutFor(options);
  depth_ = options.Depth;
  if (!ffmpeg_.Start(EncodeArguments(options, videoPath), true)) return "cannot start ffmpeg";
#if KET_SENDER_THREAD
  if (std::thread::hardware_concurrency() > 1) {
    try {
      sender_ = std::make_unique<Sender>();
      sender_->Thread = std::thread([this] { sender_->Run(*this); });
    } catch (const std::system_error&) {
      sender_.reset();  // no thread: Write converts and sends itself
    }
  }
#endif
  return std::nullopt;
}

bool VideoPipe::Send(const std::vector<uint32_t>& words, std::vector<uint8_t>& frame) {
  MakeVideoFrame(layout_, words.data(), frame);
  return ffmpeg_.Write(frame.data(), frame.size());
}

bool VideoPipe::Write(const uint8_t* surface, int32_t pitch) {
  const int32_t width = layout_.SourceWidth, height = layout_.SourceHeight;
#if KET_SENDER_THREAD
  if (sender_) {
    std::unique_lock lock(sender_->Mutex);
    sender_->Changed.wait(lock, [this] { return !sender_->Pending || sender_->Failed; });
    if (sender_->Failed) return false;
    SurfaceToWords(depth_, surface, pitch, width, height, sender_->Next);
    sender_->Pending = true;
    lock.unlock();
    sender_->Changed.notify_all();
    return true;
  }
#endif
  SurfaceToWords(depth_, surface, pitch, width, height, words_);
  return Send(words_, frame_);
}

std::optional<std::string> VideoPipe::Finish() {
  if (sender_) sender_->Stop();  // every frame handed over is sent first
  return FfmpegResult(ffmpeg_.Finish(), "encoding the video");
}

std::optional<std::string> AudioPipe::Start(const CaptureOptions& options,
                                            const std::string& audioPath) {
  if (!ffmpeg_.Start(AudioEncodeArguments(options, audioPath), true)) return "cannot start ffmpeg";
  return std::nullopt;
}

bool AudioPipe::Write(const std::vector<int16_t>& interleaved) {
  if (interleaved.empty()) return true;
  LittleEndianSamples(interleaved, bytes_);
  return ffmpeg_.Write(bytes_.data(), bytes_.size());
}

std::optional<std::string> AudioPipe::Finish() {
  return FfmpegResult(ffmpeg_.Finish(), "encoding the sound");
}

std::optional<std::string> MuxVideoAndAudio(const std::string& videoPath,
                                            const std::string& audioPath,
                                            const std::string& outPath) {
  ChildProcess ffmpeg;
  if (!ffmpeg.Start(MuxArguments(videoPath, audioPath, outPath), false)) {
    return "cannot start ffmpeg";
  }
  return FfmpegResult(ffmpeg.Finish(), "adding the audio");
}

}  // namespace ket
