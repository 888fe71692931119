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
//  * GetTime is the milliseconds of the song's rendered frames, as far as 2^31 - 1 ms.
//  * Close closes the output first, so nothing renders while the songs are freed.
#pragma once

#include <cstdint>

#include "platform/music_library.h"
#include "platform/openmpt/module_player.h"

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

  ModulePlayer& Player() { return player_; }
  const ModulePlayer& Player() const { return player_; }
  int32_t RateHz() const { return rateHz_; }
  SongHandle Playing() const { return playing_; }
  // Milliseconds of `frames` at the output's rate, as far as 2^31 - 1.
  int32_t Milliseconds(int64_t frames) const;
  bool Fail(int32_t code);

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
};

}  // namespace ket
