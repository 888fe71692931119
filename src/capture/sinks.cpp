// The outputs of a capture. See sinks.h for the contract.
#include "capture/sinks.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "capture/outputs.h"
#include "common/bands.h"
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
    "--video needs ffmpeg, which is not installed (install the ffmpeg package)";
#endif

// Fails early, before minutes of rendering, when a file cannot be created at `path`; the
// folders it needs are made here.
std::optional<std::string> CheckWritableFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(FilePath(path), error)) {
    return FileFailure("write", path, EISDIR);
  }
  if (auto failure = MakeParentFolders(path)) return failure;
  const bool existed = std::filesystem::exists(FilePath(path), error);
  std::FILE* f = OpenFile(path, "ab");
  if (f == nullptr) return FileFailure("write", path, errno);
  std::fclose(f);
  if (!existed) RemoveFile(path);
  return std::nullopt;
}

// Stopping early is a note and not a failure. Without a requested end there is nothing the song
// could have fallen short of, so nothing is added.
void NoteSongEnd(const FrameLoopEnd& end, std::vector<std::string>& notes) {
  if (end.SongEnded && end.End) {
    notes.push_back("the song ended before " + ShowEndText(*end.End) + "; the capture stops there");
  }
}

// The presented frame as 8-bit R, G, B, for the outputs that keep pictures.
class FramePixels {
 public:
  // Only references are kept, so the options and the display must outlive the sink that holds this
  // object.
  FramePixels(const CaptureOptions& options, const CaptureDisplay& display)
      : options_(options), display_(display) {}
  // Converts the display's current pixels at each call into one reused buffer. The returned
  // reference shows the new picture after the next call, so use it before then.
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

// The frames as PNG files and the sound of every frame into a WAV.
class FramesSink : public CaptureSink {
 public:
  FramesSink(const CaptureOptions& options, const CaptureDisplay& display)
      : options_(options), pixels_(options, display), wavPath_(options.Out + "/audio.wav") {}

  std::optional<std::string> Open() {
    if (!wav_.Open(wavPath_)) return FileFailure("write", wavPath_, errno);
    return std::nullopt;
  }
  std::optional<std::string> TakeAudio(const std::vector<int16_t>& interleaved) override {
    if (!wav_.Append(interleaved)) return FileFailure("write", wavPath_, errno);
    return std::nullopt;
  }
  std::optional<std::string> TakeFrame(uint64_t frame, const MusicPosition&) override {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
    return WritePng(options_.Out + name, options_.Width, options_.Height, pixels_.Rgb());
  }
  std::optional<std::string> Finish(const FrameLoopEnd& end,
                                    std::vector<std::string>& notes) override {
    std::optional<std::string> failure = end.Failure;
    if (!wav_.Close() && !failure) failure = FileFailure("write", wavPath_, errno);
    NoteSongEnd(end, notes);
    return failure;
  }

 private:
  const CaptureOptions& options_;
  FramePixels pixels_;
  std::string wavPath_;
  WavWriter wav_;
};

// The silent video's temporary file: of the output's own kind where the codec needs it
// (FFV1 lives in Matroska), an .mp4 otherwise.
std::string VideoTempPath(const std::string& video) {
  const std::string extension = FilePath(video).extension().string();
  const bool matroska = !extension.empty() && !ExtensionError(video, "", {".mkv"});
  return video + ".video" + (matroska ? ".mkv" : ".mp4");
}

// The frames and the sound, each encoded by an ffmpeg of its own while the show renders,
// then copied into one file.
class VideoSink : public CaptureSink {
 public:
  VideoSink(const CaptureOptions& options, const CaptureDisplay& display)
      : options_(options),
        display_(display),
        videoTemp_(VideoTempPath(options.Video)),
        audioTemp_(AudioTempPath(options.Video)),
        fadeSamples_(2 * static_cast<size_t>(options.FadeMs) * kCaptureSampleRate / 1000) {}
  ~VideoSink() override { AllowBandHelper(true); }

  std::optional<std::string> Start() {
    // x264 keeps every core busy: a second thread of the show's, spinning for its next band
    // between jobs, would only take turns with it. The frames are the same either way.
    AllowBandHelper(false);
    if (auto error = audio_.Start(options_, audioTemp_)) return error;
    return video_.Start(options_, videoTemp_);
  }
  // The last fadeSamples_ of the sound so far stay here until either more comes, or the
  // end, when they are faded out: a sound that stops at full level clicks.
  std::optional<std::string> TakeAudio(const std::vector<int16_t>& interleaved) override {
    tail_.insert(tail_.end(), interleaved.begin(), interleaved.end());
    if (tail_.size() <= fadeSamples_) return std::nullopt;
    const auto keep = static_cast<std::ptrdiff_t>(tail_.size() - fadeSamples_);
    ready_.assign(tail_.begin(), tail_.begin() + keep);
    tail_.erase(tail_.begin(), tail_.begin() + keep);
    return Send(ready_);
  }
  std::optional<std::string> TakeFrame(uint64_t, const MusicPosition&) override {
    if (!video_.Write(display_.Pixels(), display_.Pitch())) return "ffmpeg stopped taking frames";
    return std::nullopt;
  }
  std::optional<std::string> Finish(const FrameLoopEnd& end,
                                    std::vector<std::string>& notes) override {
    std::optional<std::string> failure = end.Failure;
    if (!failure) {
      FadeOut(tail_);
      failure = Send(tail_);
    }
    std::optional<std::string> error = audio_.Finish();
    if (std::optional<std::string> video = video_.Finish(); !error) error = video;
    if (!failure && !error) error = MuxVideoAndAudio(videoTemp_, audioTemp_, options_.Video);
    RemoveFile(videoTemp_);
    RemoveFile(audioTemp_);
    NoteSongEnd(end, notes);
    return failure ? failure : error;
  }

 private:
  std::optional<std::string> Send(const std::vector<int16_t>& interleaved) {
    if (!audio_.Write(interleaved)) return "ffmpeg stopped taking the sound";
    return std::nullopt;
  }

  const CaptureOptions& options_;
  const CaptureDisplay& display_;
  std::string videoTemp_, audioTemp_;
  AudioPipe audio_;
  VideoPipe video_;
  size_t fadeSamples_;
  std::vector<int16_t> tail_, ready_;
};

// A clip of another sink's output: frames before the first at or after options.From are
// not passed on, nor their sound; the first at or after options.To is the last. The frames
// passed on are numbered from 0 again, so a clip's frames look like a whole capture's.
class ClipSink : public CaptureSink {
 public:
  ClipSink(const CaptureOptions& options, std::unique_ptr<CaptureSink> inner)
      : options_(options), inner_(std::move(inner)) {}

  // Each frame's sound comes before its frame: it waits here for the frame to say whether
  // the clip has begun.
  std::optional<std::string> TakeAudio(const std::vector<int16_t>& interleaved) override {
    if (done_) return std::nullopt;
    pending_ = interleaved;
    hasPending_ = true;
    return std::nullopt;
  }
  std::optional<std::string> TakeFrame(uint64_t frame, const MusicPosition& p) override {
    if (!started_) {
      if (options_.From &&
          PositionBefore(p.MusicOrder, p.MusicRow, options_.From->Order, options_.From->Row)) {
        hasPending_ = false;
        return std::nullopt;
      }
      started_ = true;
      first_ = frame;
    }
    if (auto error = PassPending()) return error;
    if (auto error = inner_->TakeFrame(frame - first_, p)) return error;
    if (options_.To &&
        !PositionBefore(p.MusicOrder, p.MusicRow, options_.To->Order, options_.To->Row)) {
      done_ = true;
    }
    return std::nullopt;
  }
  bool Complete() const override { return done_ || inner_->Complete(); }
  std::optional<std::string> Finish(const FrameLoopEnd& end,
                                    std::vector<std::string>& notes) override {
    FrameLoopEnd clipped = end;
    // The song's last sound, after its last frame, belongs to a clip that runs to the end.
    if (started_ && !clipped.Failure) clipped.Failure = PassPending();
    if (!started_ && !clipped.Failure) {
      clipped.Failure = std::string(end.SongEnded || !end.End ? "the song" : "the show") +
                        " ends before --from " + std::to_string(options_.From->Order) + ":" +
                        std::to_string(options_.From->Row) + ": the clip has no frame";
    }
    return inner_->Finish(clipped, notes);
  }

 private:
  std::optional<std::string> PassPending() {
    if (!hasPending_) return std::nullopt;
    hasPending_ = false;
    return inner_->TakeAudio(pending_);
  }

  const CaptureOptions& options_;
  std::unique_ptr<CaptureSink> inner_;
  std::vector<int16_t> pending_;
  bool hasPending_ = false, started_ = false, done_ = false;
  uint64_t first_ = 0;
};

// Writes one picture for each requested position, from the first frame that has reached it.
// written_ runs parallel to options_.At, index by index, so that list must not change during the
// capture.
class PositionsSink : public CaptureSink {
 public:
  PositionsSink(const CaptureOptions& options, const CaptureDisplay& display)
      : options_(options), pixels_(options, display), written_(options.At.size(), false) {}

  std::optional<std::string> TakeAudio(const std::vector<int16_t>&) override {
    return std::nullopt;
  }
  std::optional<std::string> TakeFrame(uint64_t, const MusicPosition& p) override {
    for (size_t k = 0; k < options_.At.size(); ++k) {
      const CapturePosition& at = options_.At[k];
      // Frames can step over rows, so a position is met by the first frame at or after it: with
      // row 10 requested and frames at rows 9 and 12 of that order, row 12 is used. The loop goes
      // on after a match because one frame can serve several positions.
      if (written_[k] || PositionBefore(p.MusicOrder, p.MusicRow, at.Order, at.Row)) continue;
      written_[k] = true;
      if (auto error = WritePng(at.Path, options_.Width, options_.Height, pixels_.Rgb())) {
        return error;
      }
      // Only an inexact match is noted, so the user learns which row the picture really shows.
      if (p.MusicOrder != at.Order || p.MusicRow != at.Row) {
        shown_.push_back(at.Path + " shows order " + std::to_string(p.MusicOrder) + " row " +
                         std::to_string(p.MusicRow) + ", the first frame after order " +
                         std::to_string(at.Order) + " row " + std::to_string(at.Row) + " at " +
                         std::to_string(options_.Fps) + " frames per second");
      }
    }
    return std::nullopt;
  }
  // With no positions requested this is true from the start.
  bool Complete() const override {
    for (const bool written : written_) {
      if (!written) return false;
    }
    return true;
  }
  std::optional<std::string> Finish(const FrameLoopEnd& end,
                                    std::vector<std::string>& notes) override {
    // Handed over before the failure checks, so notes on pictures already written survive a failed
    // capture.
    notes.insert(notes.end(), shown_.begin(), shown_.end());
    if (end.Failure) return end.Failure;
    for (size_t k = 0; k < options_.At.size(); ++k) {
      // Only the first missing position in the order of the request is reported.
      if (!written_[k]) {
        const CapturePosition& at = options_.At[k];
        return std::string(end.SongEnded ? "the song" : "the show") + " ends before order " +
               std::to_string(at.Order) + " row " + std::to_string(at.Row) + ": no frame shows it";
      }
    }
    return std::nullopt;
  }

 private:
  const CaptureOptions& options_;
  FramePixels pixels_;
  std::vector<bool> written_;
  std::vector<std::string> shown_;
};

// Drops pictures and sound but still passes on the capture's failure and the note about an early
// end of the song.
class NullSink : public CaptureSink {
 public:
  std::optional<std::string> TakeAudio(const std::vector<int16_t>&) override {
    return std::nullopt;
  }
  std::optional<std::string> TakeFrame(uint64_t, const MusicPosition&) override {
    return std::nullopt;
  }
  std::optional<std::string> Finish(const FrameLoopEnd& end,
                                    std::vector<std::string>& notes) override {
    NoteSongEnd(end, notes);
    return end.Failure;
  }
};

// The sink of the whole capture, before any clip is cut from it.
MadeCaptureSink MakeWholeSink(const CaptureOptions& options, const CaptureDisplay& display) {
  switch (options.Mode) {
    case CaptureOutput::Frames: {
      if (auto error = MakeFolders(options.Out)) return *error;
      auto sink = std::make_unique<FramesSink>(options, display);
      if (auto error = sink->Open()) return *error;
      return sink;
    }
    case CaptureOutput::Video: {
      if (!FfmpegAvailable()) {
        // A show of its own names its default video after itself (showprogram/).
        return options.DefaultOutput
                   ? "the video " + options.Video +
                         " (the default output) needs ffmpeg, which is not "
                         "installed; --out DIR writes PNG frames and a WAV instead"
                   : std::string(kFfmpegMissing);
      }
      if (auto error = CheckWritableFile(options.Video)) return *error;
      auto sink = std::make_unique<VideoSink>(options, display);
      if (auto error = sink->Start()) return *error;
      return sink;
    }
    case CaptureOutput::At:
      if (options.At.size() > 1 && !options.Out.empty()) {
        if (auto error = MakeFolders(options.Out)) return *error;
      }
      for (const CapturePosition& at : options.At) {
        if (auto error = CheckWritableFile(at.Path)) return *error;
      }
      return std::make_unique<PositionsSink>(options, display);
    case CaptureOutput::Null:
      break;
  }
  return std::make_unique<NullSink>();
}

}  // namespace

MadeCaptureSink MakeCaptureSink(const CaptureOptions& options, const CaptureDisplay& display) {
  MadeCaptureSink made = MakeWholeSink(options, display);
  if (!options.From && !options.To) return made;
  if (auto* sink = std::get_if<std::unique_ptr<CaptureSink>>(&made)) {
    return std::make_unique<ClipSink>(options, std::move(*sink));
  }
  return made;
}

}  // namespace ket
