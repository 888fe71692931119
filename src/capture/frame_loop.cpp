// The offline frame loop. See frame_loop.h for the contract.
#include "capture/frame_loop.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <thread>
#define KET_MUSIC_THREAD 1
#endif

#include "common/screen.h"

namespace ket {

namespace {

// One frame's music: what its Advance returned, the sound it made and whether the song had
// ended. Audio stays valid until the next step is asked for.
struct MusicStep {
  MusicPosition Position;
  const std::vector<int16_t>* Audio = nullptr;
  bool Ended = false;
};

MusicStep AdvanceFor(RenderedMusic& clock, uint64_t frame, uint32_t fps) {
  MusicStep step;
  step.Position = clock.Advance(SamplesForFrame(frame, fps));
  step.Audio = &clock.Audio();
  step.Ended = clock.Ended();
  return step;
}

#if KET_MUSIC_THREAD
// The clock advanced on a thread of its own into a ring of kMusicAheadFrames steps: it waits
// while the ring is full and stops after the song's end. The loop takes the steps in order;
// the step it holds is not written until it asks for the next one.
class MusicAhead {
 public:
  MusicAhead(RenderedMusic& clock, uint32_t fps)
      : clock_(clock), fps_(fps), thread_([this] { Render(); }) {}
  ~MusicAhead() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    roomFreed_.notify_one();
    thread_.join();
  }
  MusicAhead(const MusicAhead&) = delete;
  MusicAhead& operator=(const MusicAhead&) = delete;

  MusicStep Next() {
    std::unique_lock lock(mutex_);
    if (holding_) {
      ++taken_;  // the step handed out last time is free again
      roomFreed_.notify_one();
    }
    stepMade_.wait(lock, [this] { return made_ > taken_ || failure_ != nullptr; });
    if (made_ == taken_) std::rethrow_exception(failure_);
    holding_ = true;
    const Slot& slot = slots_[taken_ % kMusicAheadFrames];
    return {slot.Position, &slot.Audio, slot.Ended};
  }

 private:
  struct Slot {
    MusicPosition Position;
    std::vector<int16_t> Audio;  // keeps its capacity from step to step
    bool Ended = false;
  };

  void Render() {
    for (uint64_t frame = 0;; ++frame) {
      {
        std::unique_lock lock(mutex_);
        roomFreed_.wait(lock, [this] { return stop_ || made_ - taken_ < kMusicAheadFrames; });
        if (stop_) return;
      }
      // Neither the held step nor those made and not yet taken: the loop reads none of this
      // slot until made_ moves past it.
      Slot& slot = slots_[frame % kMusicAheadFrames];
      try {
        const MusicStep step = AdvanceFor(clock_, frame, fps_);
        slot.Position = step.Position;
        slot.Audio.assign(step.Audio->begin(), step.Audio->end());
        slot.Ended = step.Ended;
      } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();  // thrown again on the loop's thread
        stepMade_.notify_one();
        return;
      }
      {
        const std::lock_guard lock(mutex_);
        ++made_;
      }
      stepMade_.notify_one();
      if (slot.Ended) return;
    }
  }

  RenderedMusic& clock_;
  const uint32_t fps_;
  std::array<Slot, kMusicAheadFrames> slots_;
  std::mutex mutex_;
  std::condition_variable stepMade_, roomFreed_;
  uint64_t made_ = 0;   // steps made, step n in slot n % kMusicAheadFrames
  uint64_t taken_ = 0;  // steps taken and given back
  bool holding_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once everything above is in place
};
#else
class MusicAhead {
 public:
  MusicAhead(RenderedMusic&, uint32_t) {}
  MusicStep Next() { return {}; }
};
#endif

// The clock's own thread where it helps: a second core, and a thread that starts.
std::unique_ptr<MusicAhead> StartMusicAhead(MusicThread musicThread, RenderedMusic& clock,
                                            uint32_t fps) {
#if KET_MUSIC_THREAD
  if (musicThread == MusicThread::Ahead && std::thread::hardware_concurrency() > 1) {
    try {
      return std::make_unique<MusicAhead>(clock, fps);
    } catch (const std::system_error&) {
      // No thread: the loop advances the clock itself.
    }
  }
#else
  static_cast<void>(musicThread);
  static_cast<void>(clock);
  static_cast<void>(fps);
#endif
  return nullptr;
}

// The frame loop's clock: frame n's position from the music's Advance over its share of
// samples, on the music's own thread where there is one. Audio() is the sound of the last
// step given, kept until the next is asked for.
class OfflineFrameClock final : public FrameClock {
 public:
  OfflineFrameClock(RenderedMusic& clock, uint32_t fps, MusicThread musicThread)
      : clock_(clock), fps_(fps), ahead_(StartMusicAhead(musicThread, clock, fps)) {}

  std::optional<MusicPosition> NextFrame() override {
    step_ = ahead_ ? ahead_->Next() : AdvanceFor(clock_, frame_, fps_);
    ++frame_;
    if (step_.Ended) return std::nullopt;
    return step_.Position;
  }
  const std::vector<int16_t>& Audio() const { return *step_.Audio; }

 private:
  RenderedMusic& clock_;
  const uint32_t fps_;
  uint64_t frame_ = 0;
  MusicStep step_;
  std::unique_ptr<MusicAhead> ahead_;
};

}  // namespace

uint32_t SamplesForFrame(uint64_t frame, uint32_t fps) {
  // Frame n ends at sample floor((n + 1) x rate / fps); the difference carries the fraction.
  constexpr auto kRate = static_cast<uint64_t>(kCaptureSampleRate);
  const uint64_t end = (frame + 1) * kRate / fps;
  const uint64_t start = frame * kRate / fps;
  return static_cast<uint32_t>(end - start);
}

FrameLoopEnd RunFrameLoop(const ShowOperations& show, RenderedMusic& clock, uint32_t fps,
                          const FrameSurface& surface, FrameSink& sink,
                          const FrameProgress& progress, MusicThread musicThread) {
  FrameLoopEnd end;
  end.End = show.End;
  {
    // Started first, so that the first frames' music is ready when the show is.
    OfflineFrameClock frames(clock, fps, musicThread);
    show.PrepareShow();
    Show.QuitRequested = false;
    FrameLoopSteps steps;
    steps.Surface = surface;
    // The frame's sound first: a sink that cannot take it gets no picture for that frame.
    steps.Handle = [&](uint64_t frame, const MusicPosition& p) {
      std::optional<std::string> failure = sink.TakeAudio(frames.Audio());
      if (!failure) failure = sink.TakeFrame(frame, p);
      return failure;
    };
    steps.Complete = [&] { return sink.Complete(); };
    steps.Progress = progress;
    const FrameRun run = RunFrames(show, frames, steps);
    end.Frames = run.Frames;
    end.Failure = run.Failure;
    if (run.ClockEnded) {
      // The song stopped before the show's end: keep its last sound, but there is no
      // position left to compose a frame from (the player reads order 0 again after the end).
      end.Failure = sink.TakeAudio(frames.Audio());
      // Without an end of its own the show ends with its music: that is no early stop.
      end.SongEnded = show.End.has_value();
    }
  }  // the clock is the caller's again
  show.ReleaseShow();
  return end;
}

}  // namespace ket
