#include "capture/offline_music.h"

#include <libopenmpt/libopenmpt.hpp>

#include <exception>
#include <utility>

#include "common/files.h"

namespace ket {

OfflineMusic::OfflineMusic() = default;
OfflineMusic::~OfflineMusic() = default;

std::optional<std::string> OfflineMusic::Open(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (auto error = ReadBinaryFile(path, bytes)) return error;
  // The same checks as the show's own music library: the engine would otherwise play a
  // module cut short with silence for what is missing, reading past what it was given.
  switch (ModulePlayer::Check(bytes)) {
    case kMusicErrorNone:
      break;
    case kMusicErrorFileFormat:
      return "'" + path + "' is not a module libopenmpt can play";
    default:
      return "'" + path + "' is cut short: parts of the module lie past its end";
  }
  bytes_ = bytes;
  song_ = player_.Add(ModulePlayer::FromBytes(std::move(bytes)));
  if (song_ == SongHandle::None) return "'" + path + "' is not a module libopenmpt can play";
  // Identical runs must give identical audio: no dither noise, and a hard stop at the end.
  player_.MakeExact(song_);
  player_.Play(song_);
  return std::nullopt;
}

MusicPosition OfflineMusic::Advance(uint32_t samples) {
  audio_.resize(static_cast<size_t>(samples) * 2);
  size_t done = 0;
  while (!ended_ && done < samples) {
    const size_t got = player_.Render(kCaptureSampleRate, samples - done, audio_.data() + 2 * done);
    if (got == 0) ended_ = true;
    done += got;
  }
  audio_.resize(2 * done);

  MusicPosition p;
  p.MusicOrder = player_.Order(song_);
  p.MusicRow = player_.Row(song_);
  p.MusicTime = static_cast<int32_t>(player_.FramesRendered(song_) * 1000 / kCaptureSampleRate);
  p.MusicVU = player_.Level(0);
  return p;
}

MusicDetail OfflineMusic::Detail() const {
  MusicDetail detail{.Speed = player_.Speed(), .Tempo = player_.Tempo(), .Levels = {}};
  for (int32_t channel = 0; channel < player_.Channels(); ++channel) {
    detail.Levels.push_back(player_.Level(channel));
  }
  return detail;
}

int32_t OfflineMusic::OrderCount() const {
  return player_.OrderCount(song_);
}

double OfflineMusic::SecondsToOrder(int32_t order, int32_t row) const {
  if (song_ == SongHandle::None || order >= OrderCount()) return -1.0;
  // Timed on a probe of its own at the rate the capture renders at: a tick lasts a whole
  // number of samples, so at the library's own rate (48 kHz until a read names another, the
  // rate the player's SecondsTo times at) a row comes a little later than at 44.1 kHz, 3
  // frames at 60 per second by order 8 of a minute-long song.
  try {
    openmpt::module probe(bytes_);
    int16_t first[2];
    probe.read_interleaved_stereo(kCaptureSampleRate, 1, first);
    return probe.set_position_order_row(order, row);
  } catch (const std::exception&) {
    return -1.0;
  }
}

double OfflineMusic::SongSeconds() const {
  return player_.SongSeconds(song_);
}

}  // namespace ket
