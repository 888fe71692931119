// The studio's music. See studio_music.h for the contract.
#include "studio/studio_music.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/openmpt/module_player.h"
#include "platform/openmpt/music_clock.h"

namespace ket {

namespace {

// A stretch of the output's stream from one start: the song from a frame, or silence.
struct Stretch {
  int64_t StreamFrame = 0;  // the stream's frame at which it starts
  bool Sounding = false;
  double SongSeconds = 0;   // the song time of its first frame
  uint64_t FirstFrame = 0;  // the studio frame it was played from
  uint64_t Seek = 0;        // the PlayFrom calls before it and its own (a wrap keeps its seek's)
};

struct Start {
  uint64_t Frame = 0;
  int32_t Order = 0, Row = 0;
  double RowSeconds = 0;  // where the song reaches that row
};

}  // namespace

struct StudioMusic::State {
  uint32_t Fps = 60;
  RowSeconds Rows;
  std::unique_ptr<SoundOutput> Output;

  std::mutex Mutex;  // everything below, between the output's thread and the studio's
  ModulePlayer Player;
  SongHandle Song = SongHandle::None;
  int32_t RateHz = 0;
  int64_t StreamFrames = 0;  // frames rendered since the output opened
  std::deque<Stretch> Stretches{Stretch{}};
  uint64_t Seeks = 0;
  std::optional<Start> LoopIn;
  uint64_t LoopOut = 0;
  MusicClock Clock;  // its notes' frames are the stream's
  std::vector<int16_t> Skipped;

  Start StartOf(uint64_t frame, int32_t order, int32_t row) const {
    return {frame, order, row, Rows ? std::max(0.0, Rows(order, row)) : 0.0};
  }
  double StartSeconds(const Start& start) const {
    const double moment = static_cast<double>(start.Frame + 1) / Fps;
    return std::max(start.RowSeconds, moment - 0.5 / Fps);
  }
  double LoopEndSeconds() const { return (static_cast<double>(LoopOut + 1) + 0.5) / Fps; }

  // Under the lock: the song from `start` from the next frame rendered.
  void Begin(const Start& start, uint64_t seek) {
    Stretch stretch{.StreamFrame = StreamFrames, .FirstFrame = start.Frame, .Seek = seek};
    if (RateHz > 0 && Player.PlayFrom(Song, start.Order, start.Row)) {
      // From the row's start to the frame's own moment, rendered and dropped.
      const double from = StartSeconds(start);
      auto left = static_cast<int64_t>(std::llround((from - start.RowSeconds) * RateHz));
      Skipped.resize(2 * 1024);
      while (left > 0) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(left, 1024));
        if (Player.Render(RateHz, chunk, Skipped.data()) == 0) break;
        left -= static_cast<int64_t>(chunk);
      }
      stretch.Sounding = true;
      stretch.SongSeconds = from;
    }
    Stretches.push_back(stretch);
  }

  // On the output's thread.
  void Fill(int16_t* interleavedStereo, size_t frames) {
    std::lock_guard lock(Mutex);
    for (size_t done = 0; done < frames;) {
      const Stretch& now = Stretches.back();
      size_t part = frames - done;
      bool wraps = false;
      if (now.Sounding && LoopIn && RateHz > 0) {
        // Where the loop's end falls in the stream, if this stretch has yet to reach it.
        const double played = static_cast<double>(StreamFrames - now.StreamFrame) / RateHz;
        const double toEnd = LoopEndSeconds() - (now.SongSeconds + played);
        if (now.SongSeconds < LoopEndSeconds() && toEnd >= 0) {
          const auto endFrames = static_cast<size_t>(std::llround(toEnd * RateHz));
          if (endFrames <= part) {
            part = endFrames;
            wraps = true;
          }
        }
      }
      int16_t* out = interleavedStereo + 2 * done;
      if (now.Sounding) {
        Player.Render(RateHz, part, out);  // silence past the song's end
      } else {
        std::memset(out, 0, part * 2 * sizeof(int16_t));
      }
      StreamFrames += static_cast<int64_t>(part);
      done += part;
      if (wraps) Begin(*LoopIn, now.Seek);
    }
    Clock.Note({.Frame = StreamFrames});
  }
};

StudioMusic::StudioMusic() : state_(std::make_unique<State>()) {}

StudioMusic::~StudioMusic() {
  if (state_->Output != nullptr) state_->Output->Close();  // nothing renders once this returns
}

std::optional<std::string> StudioMusic::Open(const std::string& module, uint32_t fps,
                                             RowSeconds rows) {
  state_->Fps = fps;
  state_->Rows = std::move(rows);
  ModulePlayer::LoadedSong loaded = ModulePlayer::Read(module.c_str());
  std::lock_guard lock(state_->Mutex);
  state_->Song = state_->Player.Add(std::move(loaded));
  if (state_->Song == SongHandle::None) return "cannot read the music " + module;
  return std::nullopt;
}

SoundOutput::Render StudioMusic::Renderer() {
  State* state = state_.get();
  return [state](int16_t* interleavedStereo, size_t frames) {
    state->Fill(interleavedStereo, frames);
  };
}

void StudioMusic::Attach(std::unique_ptr<SoundOutput> output, int32_t rateHz) {
  std::lock_guard lock(state_->Mutex);
  state_->Output = std::move(output);
  state_->RateHz = rateHz;
}

void StudioMusic::PlayFrom(uint64_t frame, int32_t order, int32_t row) {
  // The row is timed outside the lock: it probes a song of its own.
  const Start start = state_->StartOf(frame, order, row);
  std::lock_guard lock(state_->Mutex);
  state_->Begin(start, ++state_->Seeks);
}

void StudioMusic::Silence() {
  std::lock_guard lock(state_->Mutex);
  if (!state_->Stretches.back().Sounding) return;
  state_->Stretches.push_back({.StreamFrame = state_->StreamFrames, .Seek = state_->Seeks});
}

void StudioMusic::SetLoop(const std::optional<StudioLoop>& loop) {
  std::optional<Start> in;
  if (loop) in = state_->StartOf(loop->InFrame, loop->InOrder, loop->InRow);
  std::lock_guard lock(state_->Mutex);
  state_->LoopIn = in;
  if (loop) state_->LoopOut = loop->OutFrame;
}

std::optional<uint64_t> StudioMusic::HeardFrame(SteadyTime instant) {
  State& s = *state_;
  // Asked outside the lock: an output's report never waits for its rendering.
  const HeardPoint point = s.Output != nullptr ? s.Output->Heard() : HeardPoint{};
  std::lock_guard lock(s.Mutex);
  if (s.RateHz <= 0) return std::nullopt;
  s.Clock.Heard(point);
  const int64_t heard = s.Clock.At(instant, s.RateHz).Frame;
  // Stretches wholly before the one heard are done with.
  while (s.Stretches.size() > 1 && s.Stretches[1].StreamFrame <= heard) s.Stretches.pop_front();
  const Stretch& stretch = s.Stretches.front();
  if (!stretch.Sounding || stretch.Seek < s.Seeks || heard < stretch.StreamFrame) {
    return std::nullopt;
  }
  const double songSeconds =
      stretch.SongSeconds + static_cast<double>(heard - stretch.StreamFrame) / s.RateHz;
  const int64_t nearest = std::llround(songSeconds * s.Fps) - 1;
  return std::max<uint64_t>(stretch.FirstFrame,
                            static_cast<uint64_t>(std::max<int64_t>(0, nearest)));
}

}  // namespace ket
