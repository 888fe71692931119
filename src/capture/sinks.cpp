// The outputs of a capture. See sinks.h for the contract.
#include "capture/sinks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "capture/outputs.h"
#include "common/files.h"
#include "common/png.h"

namespace ket {

namespace {

// How to get the ffmpeg the video needs, where it is missing.
#if defined(_WIN32)
constexpr char kFfmpegMissing[] =
    "--video needs ffmpeg, which is not installed (put the folder of ffmpeg.exe on the PATH)";
#else
constexpr char kFfmpegMissing[] =
    "--video needs ffmpeg, which is not installed (scripts/install-deps installs it)";
#endif

// Fails early, before minutes of rendering, when a file cannot be created at `path`.
std::string CheckWritableFile(const std::string& path) {
  if (std::filesystem::is_directory(path)) return "cannot write '" + path + "': Is a directory";
  const bool existed = std::filesystem::exists(path);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return "cannot write '" + path + "': " + std::strerror(errno);
  std::fclose(f);
  if (!existed) std::remove(path.c_str());
  return {};
}

std::string CannotWrite(const std::string& path, int reason) {
  return "cannot write '" + path + "'" +
         (reason != 0 ? ": " + std::string(std::strerror(reason)) : "");
}

void NoteSongEnd(const FrameLoopEnd& end, std::vector<std::string>& notes) {
  if (end.SongEnded && end.End) {
    notes.push_back("the song ended before " + ShowEndText(*end.End) + "; the capture stops there");
  }
}

// The presented frame as 8-bit R, G, B, for the outputs that keep pictures.
class FramePixels {
 public:
  FramePixels(const CaptureOptions& options, const CaptureDisplay& display)
      : options_(options), display_(display) {}
  const std::vector<uint8_t>& Rgb() {
    SurfaceToRgb(options_.Depth, display_.Pixels(), display_.Pitch(), options_.Width,
                 options_.Height, rgb_);
    return rgb_;
  }

 private:
  const CaptureOptions& options_;
  const CaptureDisplay& display_;
  std::vector<uint8_t> rgb_;
};

// The sound of every frame into a WAV, shared by the frame and video outputs.
class SoundSink : public CaptureSink {
 public:
  SoundSink(const CaptureOptions& options, const CaptureDisplay& display, std::string wavPath)
      : options_(options), pixels_(options, display), wavPath_(std::move(wavPath)) {}

  std::string Open() {
    if (!wav_.Open(wavPath_)) return CannotWrite(wavPath_, errno);
    return {};
  }
  std::string TakeAudio(const std::vector<int16_t>& interleaved) override {
    return wav_.Append(interleaved) ? std::string() : CannotWrite(wavPath_, errno);
  }
  std::string Finish(const FrameLoopEnd& end, std::vector<std::string>& notes) override {
    std::string failure = end.Failure;
    if (!wav_.Close() && failure.empty()) failure = CannotWrite(wavPath_, errno);
    NoteSongEnd(end, notes);
    return failure;
  }

 protected:
  const CaptureOptions& options_;
  FramePixels pixels_;
  std::string wavPath_;

 private:
  WavWriter wav_;
};

class FramesSink : public SoundSink {
 public:
  using SoundSink::SoundSink;
  std::string TakeFrame(uint64_t frame, const MusicPosition&) override {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
    return WritePng(options_.Out + name, options_.Width, options_.Height, pixels_.Rgb())
        .value_or(std::string());
  }
};

class VideoSink : public SoundSink {
 public:
  VideoSink(const CaptureOptions& options, const CaptureDisplay& display)
      : SoundSink(options, display, options.Video + ".audio.wav"),
        videoTemp_(options.Video + ".video.mp4") {}

  std::string Start() {
    std::string error = Open();
    if (error.empty()) {
      error = video_.Start(videoTemp_, options_.Width, options_.Height, options_.Fps);
    }
    return error;
  }
  std::string TakeFrame(uint64_t, const MusicPosition&) override {
    return video_.Write(pixels_.Rgb()) ? std::string() : "ffmpeg stopped taking frames";
  }
  std::string Finish(const FrameLoopEnd& end, std::vector<std::string>& notes) override {
    std::string failure = SoundSink::Finish(end, notes);
    std::string error = video_.Finish();
    if (failure.empty() && error.empty()) {
      error = MuxVideoAndAudio(videoTemp_, wavPath_, options_.Video);
    }
    std::remove(videoTemp_.c_str());
    std::remove(wavPath_.c_str());
    return failure.empty() ? error : failure;
  }

 private:
  std::string videoTemp_;
  VideoPipe video_;
};

class PositionsSink : public CaptureSink {
 public:
  PositionsSink(const CaptureOptions& options, const CaptureDisplay& display)
      : options_(options), pixels_(options, display), written_(options.At.size(), false) {}

  std::string TakeAudio(const std::vector<int16_t>&) override { return {}; }
  std::string TakeFrame(uint64_t, const MusicPosition& p) override {
    for (size_t k = 0; k < options_.At.size(); ++k) {
      const CapturePosition& at = options_.At[k];
      if (written_[k] || PositionBefore(p.MusicOrder, p.MusicRow, at.Order, at.Row)) continue;
      written_[k] = true;
      if (auto error = WritePng(at.Path, options_.Width, options_.Height, pixels_.Rgb())) {
        return *error;
      }
      if (p.MusicOrder != at.Order || p.MusicRow != at.Row) {
        shown_.push_back(at.Path + " shows order " + std::to_string(p.MusicOrder) + " row " +
                         std::to_string(p.MusicRow) + ", the first frame after order " +
                         std::to_string(at.Order) + " row " + std::to_string(at.Row) + " at " +
                         std::to_string(options_.Fps) + " frames per second");
      }
    }
    return {};
  }
  bool Complete() const override {
    for (const bool written : written_) {
      if (!written) return false;
    }
    return true;
  }
  std::string Finish(const FrameLoopEnd& end, std::vector<std::string>& notes) override {
    notes.insert(notes.end(), shown_.begin(), shown_.end());
    if (!end.Failure.empty()) return end.Failure;
    for (size_t k = 0; k < options_.At.size(); ++k) {
      if (!written_[k]) {
        const CapturePosition& at = options_.At[k];
        return std::string(end.SongEnded ? "the song" : "the show") + " ends before order " +
               std::to_string(at.Order) + " row " + std::to_string(at.Row) + ": no frame shows it";
      }
    }
    return {};
  }

 private:
  const CaptureOptions& options_;
  FramePixels pixels_;
  std::vector<bool> written_;
  std::vector<std::string> shown_;
};

class NullSink : public CaptureSink {
 public:
  std::string TakeAudio(const std::vector<int16_t>&) override { return {}; }
  std::string TakeFrame(uint64_t, const MusicPosition&) override { return {}; }
  std::string Finish(const FrameLoopEnd& end, std::vector<std::string>& notes) override {
    NoteSongEnd(end, notes);
    return end.Failure;
  }
};

}  // namespace

std::unique_ptr<CaptureSink> MakeCaptureSink(const CaptureOptions& options,
                                             const CaptureDisplay& display, std::string& error) {
  switch (options.Mode) {
    case CaptureOutput::Frames: {
      error = MakeFolders(options.Out).value_or("");
      if (!error.empty()) return nullptr;
      auto sink = std::make_unique<FramesSink>(options, display, options.Out + "/audio.wav");
      error = sink->Open();
      return error.empty() ? std::move(sink) : nullptr;
    }
    case CaptureOutput::Video: {
      if (!FfmpegAvailable()) {
        error = options.DefaultOutput
                    ? "the video ket.mp4 (the default output) needs ffmpeg, which is not "
                      "installed; --out DIR writes PNG frames and a WAV instead"
                    : kFfmpegMissing;
        return nullptr;
      }
      error = CheckWritableFile(options.Video);
      if (!error.empty()) return nullptr;
      auto sink = std::make_unique<VideoSink>(options, display);
      error = sink->Start();
      return error.empty() ? std::move(sink) : nullptr;
    }
    case CaptureOutput::At:
      if (options.At.size() > 1 && !options.Out.empty()) {
        error = MakeFolders(options.Out).value_or("");
        if (!error.empty()) return nullptr;
      }
      for (const CapturePosition& at : options.At) {
        error = CheckWritableFile(at.Path);
        if (!error.empty()) return nullptr;
      }
      return std::make_unique<PositionsSink>(options, display);
    case CaptureOutput::Null:
      break;
  }
  return std::make_unique<NullSink>();
}

}  // namespace ket
