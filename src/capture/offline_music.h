// capture/offline_music.h — the music as an offline clock.
//
// Contract:
//  * OfflineMusic::Open(path) loads a module into a ModulePlayer of its own, the engine the
//    show plays its music with (platform/openmpt/module_player.h), made exact (no
//    dithering, stopping at the song's end instead of fading out), and starts it; it returns
//    nothing on success, else a one-line reason.
//  * It is the frame loop's RenderedMusic: Advance(samples) renders that many stereo 16-bit
//    frames at 44,100 Hz into Audio() (fewer once the song has ended) and then reads the
//    position: order, row, time in milliseconds of audio rendered since the start, and
//    channel 0's level clamped to 0.0..1.0. Ended() turns true once the song produced no
//    more audio.
//  * SecondsToOrder(order): where the song reaches row 0 of that order, in seconds of audio
//    rendered at kCaptureSampleRate, or a negative value when it never does (for estimating
//    the length of a capture).
//    SecondsToOrder(order, row) the same for a row of that order. SongSeconds(): the whole
//    song's length in seconds. OrderCount(): the orders in the song's order list.
//  * Detail(): where the last Advance left the song beyond its position, for a display of
//    it: speed, tempo and every channel's level (0.0..1.0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/frame_loop.h"
#include "platform/openmpt/module_player.h"

namespace ket {

struct MusicDetail {
  int32_t Speed = 0;  // ticks per row
  int32_t Tempo = 0;  // beats per minute
  std::vector<float> Levels;
};

class OfflineMusic : public RenderedMusic {
 public:
  OfflineMusic();
  ~OfflineMusic();

  std::optional<std::string> Open(const std::string& path);
  MusicPosition Advance(uint32_t samples) override;
  const std::vector<int16_t>& Audio() const override { return audio_; }  // interleaved L, R
  bool Ended() const override { return ended_; }
  double SecondsToOrder(int32_t order, int32_t row = 0) const;
  double SongSeconds() const;
  int32_t OrderCount() const;
  MusicDetail Detail() const;

 private:
  ModulePlayer player_;
  SongHandle song_ = SongHandle::None;
  std::vector<uint8_t> bytes_;  // the module's file, for the probes of SecondsToOrder
  std::vector<int16_t> audio_;
  bool ended_ = false;
};

}  // namespace ket
