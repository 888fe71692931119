// capture/frame_loop.h — a show rendered offline, frame by frame, with its music as the
// clock.
//
// Contract:
//  * RenderedMusic is the music seen as a clock: Advance(samples) renders that many stereo
//    frames at kCaptureSampleRate and returns the position then reached (MusicPosition,
//    common/screen.h); Ended() turns true once the song gives no more sound; Audio() holds
//    the interleaved samples of the last Advance (fewer than asked for at the song's end).
//  * SamplesForFrame(frame, fps): frame n's share of kCaptureSampleRate samples per second,
//    carrying the fraction, so that any run of frames adds up to exactly
//    frames x kCaptureSampleRate / fps.
//  * FrameSink is where the frames go. TakeAudio receives every Advance's samples (also the
//    last sound after the song ended), TakeFrame the frame just presented and its position;
//    each returns the reason when it failed, nothing to go on. Complete() says the sink
//    needs no more.
//  * RunFrameLoop(show, clock, fps, surface, sink, progress, musicThread) calls
//    show.PrepareShow, clears QuitRequested, then runs the show's frame loop (RunFrames,
//    show/frame_loop.h) on the music as its clock: for frame n = 0, 1, ...:
//    Advance(SamplesForFrame(n, fps)); if the song has ended, its sound goes to the sink and
//    the loop stops (SongEnded). Otherwise the frame is composed at the position,
//    surface.Present, the sink's TakeAudio and TakeFrame, surface.Clear and progress(frames
//    so far, position, last). The loop
//    stops after the frame at which the show ends (EndsShow with show.End; a show without
//    an End runs until its song ends, which is then no SongEnded), the sink is complete or
//    the show set QuitRequested, or at the sink's first error (Failure); then
//    show.ReleaseShow. Nothing depends on the wall clock, so the same clock and show give
//    the same frames on every run.
//  * With MusicThread::Ahead (the default) the clock runs on a thread of its own, up to
//    kMusicAheadFrames frames ahead of the frame being composed, so the music is rendered
//    while frames are composed; each frame still gets the position, sound and end of its
//    own Advance, and the show, surface, sink and progress see exactly the calls above, on
//    the caller's thread, so the output is that of MusicThread::InStep, where the loop itself
//    advances the clock before each frame. The clock is then used by that thread alone
//    until RunFrameLoop returns; it may have been advanced up to kMusicAheadFrames frames
//    past the last one composed; an exception from Advance reaches the caller at the frame
//    whose Advance threw. One core, a build without threads or a thread that cannot start
//    gives InStep.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "show/driver.h"
#include "show/frame_loop.h"

namespace ket {

inline constexpr int32_t kCaptureSampleRate = 44100;

class RenderedMusic {
 public:
  virtual ~RenderedMusic() = default;
  virtual MusicPosition Advance(uint32_t samples) = 0;
  virtual bool Ended() const = 0;
  virtual const std::vector<int16_t>& Audio() const = 0;
};

uint32_t SamplesForFrame(uint64_t frame, uint32_t fps);

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual std::optional<std::string> TakeAudio(const std::vector<int16_t>& interleaved) = 0;
  virtual std::optional<std::string> TakeFrame(uint64_t frame, const MusicPosition& position) = 0;
  virtual bool Complete() const { return false; }
};

// After each frame: frames so far, the frame's position, and whether it is the last.
using FrameProgress =
    std::function<void(uint64_t frames, const MusicPosition& position, bool last)>;

struct FrameLoopEnd {
  uint64_t Frames = 0;                 // frames composed
  bool SongEnded = false;              // the song stopped before the show's end
  std::optional<ShowEnd> End;          // the show's end, for the messages
  std::optional<std::string> Failure;  // the sink's error, if any
};

inline constexpr int32_t kMusicAheadFrames = 4;
enum class MusicThread { Ahead, InStep };

FrameLoopEnd RunFrameLoop(const ShowOperations& show, RenderedMusic& clock, uint32_t fps,
                          const FrameSurface& surface, FrameSink& sink,
                          const FrameProgress& progress,
                          MusicThread musicThread = MusicThread::Ahead);

}  // namespace ket
