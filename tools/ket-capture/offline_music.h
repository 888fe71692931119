// ket-capture/offline_music.h — the music as an offline clock.
//
// Contract:
//  * OfflineMusic::Open(path) loads a module with libopenmpt (no dithering, stopping at the
//    song's end instead of fading out); it returns an empty text on success, else a one-line
//    reason.
//  * Advance(samples) renders that many stereo 16-bit frames at 44,100 Hz into Audio()
//    (fewer once the song has ended) and then reads the position: order, row, time in
//    milliseconds of audio rendered since the start, and channel 0's level clamped to
//    0.0..1.0. Ended() turns true once the song produced no more audio.
//  * SamplesForFrame(frame, fps): frame n's share of 44,100 samples per second, carrying the
//    fraction, so that any run of frames adds up to exactly frames x 44,100 / fps.
//  * SecondsToOrder(order): where the song reaches row 0 of that order, in seconds, or a
//    negative value when it never does (for estimating the length of a capture).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace openmpt {
class module;
}

namespace ket {

inline constexpr int32_t kCaptureSampleRate = 44100;

struct MusicPosition {
  int32_t Order = 0;
  int32_t Row = 0;
  int32_t TimeMs = 0;
  float VU = 0.0f;
};

class OfflineMusic {
 public:
  OfflineMusic();
  ~OfflineMusic();

  std::string Open(const std::string& path);
  MusicPosition Advance(uint32_t samples);
  const std::vector<int16_t>& Audio() const { return audio_; }  // interleaved L, R
  bool Ended() const { return ended_; }
  double SecondsToOrder(int32_t order) const;

  static uint32_t SamplesForFrame(uint64_t frame, uint32_t fps);

 private:
  std::unique_ptr<openmpt::module> module_;
  std::vector<char> file_;
  std::vector<int16_t> audio_;
  uint64_t renderedSamples_ = 0;
  bool ended_ = false;
};

}  // namespace ket
