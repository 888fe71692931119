// platform/openmpt/player_library.h — the music library over the module player, for every
// platform: the thirteen calls with the library's error codes, leaving only the sound
// output (open, close, and the lock that keeps it off the player) to the platform.
//
// Contract:
//  * Init checks its arguments (already initialised 1, bad argument 14), then asks the
//    platform to open its output at the rate; no output gives 3. The output may grant
//    another rate: songs render, and time counts, at the granted one.
//  * Every call but GetVersion and GetError holds the output's lock around the player.
//  * LoadSong before Init gives 2; SetMasterVolume, PlaySong, StopSong and FreeSong give
//    14 for an unknown song or volume; queries of an unknown song read 0.
//  * The playing song's position is the one at the speakers: the platform's output renders
//    through RenderStream, which notes the song's order, row and first channels' levels
//    after every chunk of at most kChunkFrames frames, and reports through HeardStream
//    which frame of its stream is heard when (music_clock.h). GetRow takes one snapshot,
//    under one lock, of the position at the frame's expected present time
//    (ExpectedPresent); GetOrder, GetTime and GetCurrentVU of channels 0..3 answer from it.
//    A snapshot answers each of the four once: a call it has already answered takes a new
//    one, so any order of calls reads a fresh and consistent position. GetTime is then the
//    milliseconds of the song heard, as far as 2^31 - 1 ms. Without heard points (an output
//    that cannot tell) the position is the audio rendered.
//  * Other songs, and channels past 3, answer from the player as it is now.
//  * Close closes the output first, so nothing renders while the songs are freed.
#pragma once

#include <cstdint>

#include "platform/music_library.h"
#include "platform/openmpt/module_player.h"
#include "platform/openmpt/music_clock.h"

namespace ket {

class PlayerLibrary : public MusicLibrary {
 public:
  float GetVersion() override;
  bool Init(int32_t mixRateHz, int32_t softwareChannels, uint32_t flags) override;
  int32_t GetError() override;
  SongHandle LoadSong(const char* fileName) override;
  bool SetMasterVolume(SongHandle song, int32_t volume) override;
  bool PlaySong(SongHandle song) override;
  int32_t GetRow(SongHandle song) override;
  int32_t GetOrder(SongHandle song) override;
  int32_t GetTime(SongHandle song) override;
  float GetCurrentVU(int32_t channel) override;
  bool StopSong(SongHandle song) override;
  bool FreeSong(SongHandle song) override;
  void Close() override;

 protected:
  // Opens the output at rateHz; returns the rate it runs at, or 0 when there is none.
  virtual int32_t OpenOutput(int32_t rateHz) = 0;
  virtual void CloseOutput() = 0;
  virtual void LockOutput() {}
  virtual void UnlockOutput() {}
  // After a song starts (under the lock).
  virtual void Started(SongHandle /*song*/) {}
  // The output's latest heard point in frames of the stream RenderStream filled (under the
  // lock); invalid when the output cannot tell.
  virtual HeardPoint HeardStream() { return {}; }
  // When the frame about to be drawn from the position will reach the screen.
  virtual SteadyTime ExpectedPresent() { return std::chrono::steady_clock::now(); }
  // After a snapshot (under the lock): the instant it was taken.
  virtual void SnapshotTaken(SteadyTime /*now*/) {}

  static constexpr size_t kChunkFrames = 128;  // about 3 ms at 44.1 kHz
  // Renders the next frames of the output's stream (under the lock), chunk by chunk,
  // noting the playing song's position after each.
  void RenderStream(int16_t* interleavedStereo, size_t frames);
  void RenderStream(float* left, float* right, size_t frames);
  int64_t StreamFrames() const { return streamFrames_; }

  ModulePlayer& Player() { return player_; }
  const ModulePlayer& Player() const { return player_; }
  int32_t RateHz() const { return rateHz_; }
  SongHandle Playing() const { return playing_; }
  // Milliseconds of `frames` at the output's rate, as far as 2^31 - 1.
  int32_t Milliseconds(int64_t frames) const;
  bool Fail(int32_t code);
  // The playing song's position for the next of the four queries (bit `query`).
  const SongPosition& Snapshot(uint32_t query);
  // After a chunk of `frames` frames: counts it and notes the playing song's position.
  void Noted(size_t frames);

  class Locked {
   public:
    explicit Locked(PlayerLibrary& library) : library_(library) { library_.LockOutput(); }
    ~Locked() { library_.UnlockOutput(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    PlayerLibrary& library_;
  };

 private:
  ModulePlayer player_;
  int32_t rateHz_ = 0;
  int32_t error_ = kMusicErrorNone;
  SongHandle playing_ = SongHandle::None;
  MusicClock clock_;
  SongPosition snapshot_;
  uint32_t answered_ = ~0u;     // the queries snapshot_ has answered
  int64_t streamFrames_ = 0;    // frames RenderStream has filled
  int64_t songStartFrame_ = 0;  // the stream's frame at which the playing song started
};

}  // namespace ket
