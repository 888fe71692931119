#include "capture/offline_music.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <span>

#include "common/files.h"
#include "platform/openmpt/module_player.h"

namespace ket {

OfflineMusic::OfflineMusic() = default;
OfflineMusic::~OfflineMusic() = default;

std::optional<std::string> OfflineMusic::Open(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (auto error = ReadBinaryFile(path, bytes)) return error;
  file_.assign(bytes.begin(), bytes.end());
  // The same checks as the show's own music library: the engine would otherwise play a
  // module cut short with silence for what is missing, reading past what it was given.
  switch (ModulePlayer::Check(
      std::span(reinterpret_cast<const uint8_t*>(file_.data()), file_.size()))) {
    case kMusicErrorNone:
      break;
    case kMusicErrorFileFormat:
      return "'" + path + "' is not a module libopenmpt can play";
    default:
      return "'" + path + "' is cut short: parts of the module lie past its end";
  }
  try {
    module_ = std::make_unique<openmpt::module>(file_.data(), file_.size());
  } catch (const std::exception&) {
    return "'" + path + "' is not a module libopenmpt can play";
  }
  // Identical runs must give identical audio: no dither noise, and a hard stop at the end.
  module_->ctl_set_integer("dither", 0);
  module_->ctl_set_text("play.at_end", "stop");
  module_->set_repeat_count(0);
  return std::nullopt;
}

MusicPosition OfflineMusic::Advance(uint32_t samples) {
  audio_.assign(static_cast<size_t>(samples) * 2, 0);
  size_t done = 0;
  while (!ended_ && done < samples) {
    const size_t got = module_->read_interleaved_stereo(kCaptureSampleRate, samples - done,
                                                        audio_.data() + 2 * done);
    if (got == 0) ended_ = true;
    done += got;
  }
  audio_.resize(2 * done);
  renderedSamples_ += done;

  MusicPosition p;
  p.MusicOrder = module_->get_current_order();
  p.MusicRow = module_->get_current_row();
  p.MusicTime = static_cast<int32_t>(renderedSamples_ * 1000 / kCaptureSampleRate);
  p.MusicVU = std::clamp(module_->get_current_channel_vu_mono(0), 0.0f, 1.0f);
  return p;
}

int32_t OfflineMusic::OrderCount() const {
  return module_->get_num_orders();
}

double OfflineMusic::SecondsToOrder(int32_t order, int32_t row) const {
  if (order >= module_->get_num_orders()) return -1.0;
  // A second instance, so that probing never disturbs the clock being rendered.
  openmpt::module probe(file_.data(), file_.size());
  // Timed at the rate the capture renders at: a tick lasts a whole number of samples, so at
  // the library's own rate (48 kHz until a read names another) a row comes a little later
  // than at 44.1 kHz, 3 frames at 60 per second by order 8 of a minute-long song.
  int16_t first[2];
  probe.read_interleaved_stereo(kCaptureSampleRate, 1, first);
  return probe.set_position_order_row(order, row);
}

double OfflineMusic::SongSeconds() const {
  return module_->get_duration_seconds();
}

}  // namespace ket
