// platform/music_library.h — the music library: one tracker module played in the
// background and polled for its position.
//
// Contract:
//  * The thirteen calls the show makes, with the library's own meaning: GetVersion is the
//    library version as a real; Init(rate, software channels, flags) returns true once the
//    output runs; LoadSong gives SongHandle::None on failure; PlaySong starts at order 0,
//    row 0, time 0; GetRow/GetOrder are the position in the pattern and the order list,
//    GetTime the milliseconds of audio played since the song started, GetCurrentVU(ch) the
//    momentary level of channel ch in 0.0..1.0.
//  * GetError gives the code of the last failure (kMusicError*), 0 when none happened.
#pragma once

#include <cstdint>

namespace ket {

enum class SongHandle : uintptr_t { None = 0 };

// Error codes the library reports through GetError.
inline constexpr int32_t kMusicErrorNone = 0;
inline constexpr int32_t kMusicErrorInitialised = 1;
inline constexpr int32_t kMusicErrorUninitialised = 2;
inline constexpr int32_t kMusicErrorInit = 3;
inline constexpr int32_t kMusicErrorPlay = 5;
inline constexpr int32_t kMusicErrorFileNotFound = 9;
inline constexpr int32_t kMusicErrorFileFormat = 10;
inline constexpr int32_t kMusicErrorFileLoad = 11;
inline constexpr int32_t kMusicErrorMemory = 12;
inline constexpr int32_t kMusicErrorInvalidParam = 14;

class MusicLibrary {
 public:
  virtual ~MusicLibrary() = default;

  virtual float GetVersion() = 0;
  virtual bool Init(int32_t mixRateHz, int32_t softwareChannels, uint32_t flags) = 0;
  virtual int32_t GetError() = 0;
  virtual SongHandle LoadSong(const char* fileName) = 0;
  virtual bool SetMasterVolume(SongHandle song, int32_t volume) = 0;
  virtual bool PlaySong(SongHandle song) = 0;
  virtual int32_t GetRow(SongHandle song) = 0;
  virtual int32_t GetOrder(SongHandle song) = 0;
  virtual int32_t GetTime(SongHandle song) = 0;
  virtual float GetCurrentVU(int32_t channel) = 0;
  virtual bool StopSong(SongHandle song) = 0;
  virtual bool FreeSong(SongHandle song) = 0;
  virtual void Close() = 0;
};

}  // namespace ket
