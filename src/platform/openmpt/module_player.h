// platform/openmpt/module_player.h — the music engine behind every music library: tracker
// modules loaded from files and played by libopenmpt, whatever carries the sound out.
//
// Contract:
//  * Read reads the whole file and opens it as a module (touching no player, so it needs no
//    lock), giving the song or one of the library's codes: file missing 9, not a module 10,
//    unreadable, cut short or broken 11, out of memory or larger than 256 MiB 12, bad
//    argument 14. FromBytes does the same for a file already read (10, 11 or 12). A module
//    plays once (no repeat); one without channels counts as broken. Add takes a read song
//    into the player and gives its handle (None for a failed read).
//  * MakeExact(song) has a song render for an offline recording: no dither noise, so that
//    two renders give the same samples, and a hard stop at its end instead of a fade-out.
//    The show's own playing keeps the engine's defaults.
//  * OrderCount, SongSeconds and SecondsTo(order, row) describe a song without disturbing
//    its playing: its order list's length, its length in seconds, and where it first
//    reaches row `row` of order `order` in seconds (negative when it never does, or for an
//    unknown handle).
//  * Play makes a song the one that Render draws from, from order 0, row 0 and frame 0.
//    Render fills `frames` stereo frames at rateHz, 16-bit interleaved or 32-bit float
//    planar, with silence past the end of the song or when none plays, and returns how many
//    frames came from the song; FramesRendered counts them since Play.
//  * PlayFrom(song, order, row) is Play from the start of row `row` of order `order` (the
//    engine's order/row seek), FramesRendered counting from there; false, and nothing
//    changed, for an unknown handle or an order past the order list or a row past its
//    pattern.
//  * Row, Order and FramesRendered of an unknown handle are 0; Level is the playing song's
//    momentary level of a channel, clamped to 0..1 (0 when none plays).
//  * SetMasterVolume takes 0..255 (255 unity, 0 silence); it, Play, Stop and Free return
//    false for an unknown handle or a bad volume. Stopping or freeing the playing song
//    silences Render.
//  * Not thread-safe: a platform whose sound runs on another thread serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/music_library.h"

namespace ket {

class ModulePlayer {
 public:
  struct Song;
  // A module read from a file, or why not.
  struct LoadedSong {
    LoadedSong();
    ~LoadedSong();
    LoadedSong(LoadedSong&&) noexcept;
    LoadedSong& operator=(LoadedSong&&) noexcept;
    std::unique_ptr<Song> Loaded;
    int32_t Error = kMusicErrorNone;
  };

  ModulePlayer();
  ~ModulePlayer();
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  static LoadedSong Read(const char* fileName);
  static LoadedSong FromBytes(std::vector<uint8_t> bytes);
  // The checks Read makes of a file's bytes before the engine sees them: 0, or 10 (not a
  // module) or 11 (cut short: parts its header points at lie past its end).
  static int32_t Check(std::span<const uint8_t> bytes);
  SongHandle Add(LoadedSong&& song);
  bool SetMasterVolume(SongHandle song, int32_t volume);
  bool Play(SongHandle song);
  bool PlayFrom(SongHandle song, int32_t order, int32_t row);
  bool Stop(SongHandle song);
  bool Free(SongHandle song);
  void FreeAll();
  bool MakeExact(SongHandle song);

  int32_t Row(SongHandle song) const;
  int32_t Order(SongHandle song) const;
  int64_t FramesRendered(SongHandle song) const;
  float Level(int32_t channel) const;
  // The playing song's channel count, 0 when none plays.
  int32_t Channels() const;
  // The playing song's speed (ticks per row) and tempo (beats per minute), 0 when none plays.
  int32_t Speed() const;
  int32_t Tempo() const;
  int32_t OrderCount(SongHandle song) const;
  double SongSeconds(SongHandle song) const;
  double SecondsTo(SongHandle song, int32_t order, int32_t row) const;

  size_t Render(int32_t rateHz, size_t frames, int16_t* interleavedStereo);
  size_t Render(int32_t rateHz, size_t frames, float* left, float* right);

 private:
  Song* Find(SongHandle song) const;

  std::map<uintptr_t, std::unique_ptr<Song>> songs_;
  Song* playing_ = nullptr;
  uintptr_t nextSong_ = 1;
};

}  // namespace ket
