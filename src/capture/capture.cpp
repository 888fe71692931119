// A show rendered offline. See capture.h for the contract.
#include "capture/capture.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "capture/capture_display.h"
#include "capture/frame_loop.h"
#include "capture/offline_music.h"
#include "capture/process.h"
#include "capture/progress.h"
#include "capture/sinks.h"
#include "common/command_line.h"

namespace ket {

namespace {

// Where the song first shows a position, in seconds: a row past the end of its pattern shows
// at the next order's start, as the positions sink sees it.
double SecondsToPosition(const OfflineMusic& music, int32_t order, int32_t row) {
  const double start = music.SecondsToOrder(order);
  const double seconds = row > 0 ? music.SecondsToOrder(order, row) : start;
  return seconds > start ? seconds : row > 0 ? music.SecondsToOrder(order + 1) : start;
}

// The expected number of frames: to the show's end (its music's end when it names none), or
// for --at to the frame that shows the latest position asked for, where the run stops. A
// frame shows the position reached once its samples are rendered, so the frame that shows
// the position at s seconds is number floor(s x fps) + 1.
uint64_t ExpectedFrames(const CaptureOptions& o, const std::optional<ShowEnd>& end,
                        const OfflineMusic& music) {
  double seconds = end ? music.SecondsToOrder(end->Order, end->Row) : music.SongSeconds();
  if (o.To && (!end || PositionBefore(o.To->Order, o.To->Row, end->Order, end->Row))) {
    seconds = SecondsToPosition(music, o.To->Order, o.To->Row);
  }
  if (o.Mode == CaptureOutput::At && !o.At.empty()) {
    const CapturePosition* latest = &o.At.front();
    for (const CapturePosition& at : o.At) {
      if (PositionBefore(latest->Order, latest->Row, at.Order, at.Row)) latest = &at;
    }
    if (!end || PositionBefore(latest->Order, latest->Row, end->Order, end->Row)) {
      seconds = SecondsToPosition(music, latest->Order, latest->Row);
    }
  }
  return seconds >= 0 ? static_cast<uint64_t>(seconds * o.Fps) + 1 : 0;
}

// The positions the capture can never show, refused before minutes of rendering.
std::optional<std::string> UnreachablePosition(const CaptureOptions& o,
                                               const std::optional<ShowEnd>& end,
                                               const OfflineMusic& music) {
  std::vector<std::pair<const char*, CapturePosition>> asked;
  for (const CapturePosition& at : o.At) asked.emplace_back("--at", at);
  if (o.From) asked.emplace_back("--from", *o.From);
  if (o.To) asked.emplace_back("--to", *o.To);
  for (const auto& [name, at] : asked) {
    const std::string shown =
        std::string(name) + " " + std::to_string(at.Order) + ":" + std::to_string(at.Row);
    if (at.Order >= music.OrderCount() || music.SecondsToOrder(at.Order) < 0) {
      return shown + " lies past the song's last order (" + std::to_string(music.OrderCount() - 1) +
             ")";
    }
    // A later row of the end's own order is left to the run, which says no frame shows it.
    if (end && at.Order > end->Order) {
      return shown + " lies past the show's end (its last frame is the first of " +
             ShowEndText(*end) + ")";
    }
  }
  return std::nullopt;
}

constexpr char kInterrupted[] = "interrupted";

// The sink as the frame loop sees it: a pending interrupt ends the loop at the next frame.
class InterruptibleSink : public FrameSink {
 public:
  explicit InterruptibleSink(FrameSink& sink) : sink_(sink) {}
  std::optional<std::string> TakeAudio(const std::vector<int16_t>& interleaved) override {
    return sink_.TakeAudio(interleaved);
  }
  std::optional<std::string> TakeFrame(uint64_t frame, const MusicPosition& position) override {
    if (InterruptRequested()) return kInterrupted;
    return sink_.TakeFrame(frame, position);
  }
  bool Complete() const override { return sink_.Complete(); }

 private:
  FrameSink& sink_;
};

constexpr int kInterruptedStatus = 130;  // as a shell reports a command ended by Ctrl+C

// Where the output went, for the line that ends a capture.
std::string Written(const CaptureOptions& o, uint64_t frames) {
  const std::string count = std::to_string(frames) + " frame" + (frames == 1 ? "" : "s");
  switch (o.Mode) {
    case CaptureOutput::Video:
      return "wrote " + o.Video + " (" + count + " at " + std::to_string(o.Fps) +
             " per second, with the music)";
    case CaptureOutput::Frames:
      return "wrote " + count + " and audio.wav into " + o.Out + "/";
    case CaptureOutput::At: {
      std::string files;
      for (const CapturePosition& at : o.At) files += (files.empty() ? "" : ", ") + at.Path;
      return "wrote " + files;
    }
    case CaptureOutput::Null:
      break;
  }
  return "rendered " + count + ", wrote nothing";
}

}  // namespace

CaptureResult CaptureShow(const ShowOperations& show, const CaptureOptions& o) {
  CaptureResult result;
  OfflineMusic music;
  result.Error = music.Open(o.Module);
  if (result.Error) return result;
  result.Error = UnreachablePosition(o, show.End, music);
  if (result.Error) {
    result.BadArguments = true;
    return result;
  }
  CaptureDisplay display(o.Width, o.Height, o.Depth, o.Program);
  if (!display.Opened()) {
    result.Error = "the offscreen display could not be set up";
    return result;
  }
  MadeCaptureSink made = MakeCaptureSink(o, display);
  if (const std::string* error = std::get_if<std::string>(&made)) {
    result.Error = *error;
    return result;
  }
  CaptureSink& sink = *std::get<std::unique_ptr<CaptureSink>>(made);

  // The show presents its start-up caption while it prepares and composes its first frame
  // over it; a video starts with that frame as the show composes it on a clear canvas.
  ShowOperations operations = show;
  if (o.Mode == CaptureOutput::Video) {
    operations.PrepareShow = [&] {
      show.PrepareShow();
      display.Clear();
    };
  }
  const InterruptScope interrupts;
  InterruptibleSink interruptible(sink);
  CaptureProgress progress(ProgressModeFor(o.Progress, StandardErrorIsTerminal()),
                           ExpectedFrames(o, show.End, music), stderr, o.Program);
  FrameLoopEnd end = RunFrameLoop(
      operations, music, o.Fps, FrameSurface{[&] { display.Present(); }, [&] { display.Clear(); }},
      interruptible, [&](uint64_t frames, const MusicPosition& p, bool last) {
        progress.Update(frames, p, last);
      });
  progress.Done();
  // A signal that came during the last frame still counts: the output is not whole.
  if (InterruptRequested() && !end.Failure) end.Failure = kInterrupted;
  result.Interrupted = end.Failure == kInterrupted;
  result.Frames = end.Frames;
  result.Error = sink.Finish(end, result.Notes);
  return result;
}

int FinishCapture(const CaptureOptions& o, const CaptureResult& result) {
  const char* program = o.Program.c_str();
  for (const std::string& note : result.Notes) {
    std::fprintf(stderr, "%s: %s\n", program, note.c_str());
  }
  if (result.Interrupted) {
    const std::string kept = o.Mode == CaptureOutput::Frames
                                 ? "; the frames written so far are in " + o.Out + "/"
                                 : "; nothing was written";
    std::fprintf(stderr, "%s: interrupted after %llu frames%s\n", program,
                 static_cast<unsigned long long>(result.Frames), kept.c_str());
    return kInterruptedStatus;
  }
  if (result.Error) {
    return result.BadArguments ? UsageError(o.Program, *result.Error)
                               : RuntimeError(o.Program, *result.Error);
  }
  if (o.Progress) std::fprintf(stderr, "%s: %s\n", program, Written(o, result.Frames).c_str());
  return 0;
}

}  // namespace ket
