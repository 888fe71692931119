/*
 * Reads tracker modules from disk or memory, checks them, keeps the loaded ones under numeric
 * handles and renders at most one at a time through libopenmpt. Loading has two steps: Read or
 * FromBytes builds a song without touching the player's table, and Add then moves it in and gives
 * out its handle. Play or PlayFrom selects the song that both Render overloads, Level, Channels,
 * Speed and Tempo work on, through the shared pointer playing_. No method takes a lock, so callers
 * on several threads have to serialise their calls themselves.
 */
#include "platform/openmpt/module_player.h"

#include <sys/stat.h>

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/files.h"
#include "platform/module_file.h"

namespace ket {

namespace {

// Only a definite success counts. Passing the size again as the file's total size tells the probe
// that no more data will follow, and an exception from it reads as "not a module".
bool LooksLikeModule(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  try {
    return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, bytes.data(),
                                      bytes.size(),
                                      bytes.size()) == openmpt::probe_file_header_result_success;
  } catch (const std::exception&) {
    return false;
  }
}

// The largest module file the library holds in memory; real ones are a few megabytes.
constexpr uint64_t kMaxModuleBytes = uint64_t{256} << 20;

// The whole file, or the library's code for why not.
int32_t ReadFile(const char* fileName, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = OpenFile(fileName, "rb");
  if (file == nullptr) return errno == ENOENT ? kMusicErrorFileNotFound : kMusicErrorFileLoad;
  // A file far larger than any module is refused before a byte is read.
  struct stat status {};
  // Only a regular file has a size to trust here; a pipe or device goes on to the growing check in
  // the loop.
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) > kMaxModuleBytes) {
    std::fclose(file);
    return kMusicErrorMemory;
  }
  int32_t failure = kMusicErrorNone;
  // Growing the vector can throw, so the exception is caught here, where the file still gets
  // closed on the common path below.
  try {
    std::uint8_t chunk[65536];
    size_t got = 0;
    while (failure == kMusicErrorNone && (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
      bytes.insert(bytes.end(), chunk, chunk + got);
      // Checked as it grows, so an endless stream is refused as soon as a huge file is.
      if (bytes.size() > kMaxModuleBytes) failure = kMusicErrorMemory;
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells a complete
    // read from a broken one.
    if (failure == kMusicErrorNone && std::ferror(file)) failure = kMusicErrorFileLoad;
  } catch (const std::bad_alloc&) {
    failure = kMusicErrorMemory;
  }
  std::fclose(file);
  return failure;
}

}  // namespace

// One loaded song. FramesRendered counts from the last Play or PlayFrom, so after PlayFrom it is
// not the distance from the song's beginning.
struct ModulePlayer::Song {
  std::unique_ptr<openmpt::module> Module;
  int64_t FramesRendered = 0;
  // The file, for probing positions on a second module that leaves this one's playing alone.
  std::vector<std::uint8_t> Bytes;
};

// The special members of both classes are defined here because destroying a unique_ptr to Song
// needs the complete type, which exists only from this point on.
ModulePlayer::ModulePlayer() = default;
ModulePlayer::~ModulePlayer() = default;

ModulePlayer::LoadedSong::LoadedSong() = default;
ModulePlayer::LoadedSong::~LoadedSong() = default;
ModulePlayer::LoadedSong::LoadedSong(LoadedSong&&) noexcept = default;
ModulePlayer::LoadedSong& ModulePlayer::LoadedSong::operator=(LoadedSong&&) noexcept = default;

// The order decides the code: data of no known format gives kMusicErrorFileFormat, while a
// recognised module with missing parts gives kMusicErrorFileLoad.
int32_t ModulePlayer::Check(std::span<const uint8_t> bytes) {
  if (!LooksLikeModule(bytes)) return kMusicErrorFileFormat;
  // The engine would play a module cut short with silence for what is missing.
  if (ModuleCutShort(bytes)) return kMusicErrorFileLoad;
  return kMusicErrorNone;
}

ModulePlayer::LoadedSong ModulePlayer::Read(const char* fileName) {
  if (fileName == nullptr) {
    LoadedSong result;
    result.Error = kMusicErrorInvalidParam;
    return result;
  }
  std::vector<std::uint8_t> bytes;
  if (const int32_t failure = ReadFile(fileName, bytes); failure != kMusicErrorNone) {
    LoadedSong result;
    result.Error = failure;
    return result;
  }
  return FromBytes(std::move(bytes));
}

ModulePlayer::LoadedSong ModulePlayer::FromBytes(std::vector<uint8_t> bytes) {
  LoadedSong result;
  // The result is captured by reference, so it has to be moved out explicitly; it owns its song
  // and cannot be copied.
  auto fail = [&result](int32_t code) {
    result.Error = code;
    return std::move(result);
  };
  if (const int32_t problem = Check(bytes); problem != kMusicErrorNone) return fail(problem);
  auto song = std::make_unique<Song>();
  try {
    song->Module = std::make_unique<openmpt::module>(bytes);
  } catch (const std::bad_alloc&) {
    return fail(kMusicErrorMemory);
  } catch (const std::exception&) {
    return fail(kMusicErrorFileLoad);  // looked like a module, but broken
  }
  if (song->Module->get_num_channels() <= 0) return fail(kMusicErrorFileLoad);
  song->Module->set_repeat_count(0);
  // Moved only after the module has been built from the bytes; libopenmpt does not need the
  // caller's buffer once construction succeeds.
  song->Bytes = std::move(bytes);
  result.Loaded = std::move(song);
  return result;
}

// Takes ownership of the song. A failed load carries none and gives SongHandle::None; otherwise
// ids count upwards, so a freed handle is not given to a later song.
SongHandle ModulePlayer::Add(LoadedSong&& song) {
  if (song.Loaded == nullptr) return SongHandle::None;
  const uintptr_t id = nextSong_++;
  songs_[id] = std::move(song.Loaded);
  return SongHandle{id};
}

bool ModulePlayer::SetMasterVolume(SongHandle handle, int32_t volume) {
  Song* song = Find(handle);
  if (song == nullptr || volume < 0 || volume > 255) return false;
  // 255 is unity gain; below it the level falls in proportion, 0 is silence.
  const double gainMillibel =
      volume == 0 ? -10000.0 : 2000.0 * std::log10(static_cast<double>(volume) / 255.0);
  song->Module->set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL,
                                 static_cast<std::int32_t>(std::lround(gainMillibel)));
  return true;
}

bool ModulePlayer::Play(SongHandle handle) {
  Song* song = Find(handle);
  if (song == nullptr) return false;
  song->Module->set_position_order_row(0, 0);
  song->FramesRendered = 0;
  playing_ = song;
  return true;
}

bool ModulePlayer::PlayFrom(SongHandle handle, int32_t order, int32_t row) {
  Song* song = Find(handle);
  if (song == nullptr || order < 0 || order >= song->Module->get_num_orders() || row < 0) {
    return false;
  }
  // An order entry can be a skip or end marker instead of a pattern, so the pattern number is
  // checked before its row count is asked for. A 64-row pattern accepts rows 0 to 63.
  const int32_t pattern = song->Module->get_order_pattern(order);
  if (pattern < 0 || pattern >= song->Module->get_num_patterns() ||
      row >= song->Module->get_pattern_num_rows(pattern)) {
    return false;
  }
  song->Module->set_position_order_row(order, row);
  song->FramesRendered = 0;
  playing_ = song;
  return true;
}

// Only deselects the song: it stays loaded, and a later Play rewinds it. Stopping a loaded song
// that is not playing succeeds too.
bool ModulePlayer::Stop(SongHandle handle) {
  Song* song = Find(handle);
  if (song == nullptr) return false;
  if (playing_ == song) playing_ = nullptr;
  return true;
}

bool ModulePlayer::Free(SongHandle handle) {
  auto it = songs_.find(static_cast<uintptr_t>(handle));
  if (it == songs_.end()) return false;
  // Must come before the erase, which destroys the song and would leave playing_ dangling.
  if (playing_ == it->second.get()) playing_ = nullptr;
  songs_.erase(it);
  return true;
}

void ModulePlayer::FreeAll() {
  playing_ = nullptr;
  songs_.clear();
}

// Makes the output repeatable to the sample: no dither noise in the 16-bit rendering, and a hard
// stop at the song's end where the engine would otherwise add a short fade-out.
bool ModulePlayer::MakeExact(SongHandle handle) {
  Song* song = Find(handle);
  if (song == nullptr) return false;
  song->Module->ctl_set_integer("dither", 0);
  song->Module->ctl_set_text("play.at_end", "stop");
  return true;
}

int32_t ModulePlayer::Row(SongHandle handle) const {
  const Song* song = Find(handle);
  return song == nullptr ? 0 : song->Module->get_current_row();
}

int32_t ModulePlayer::Order(SongHandle handle) const {
  const Song* song = Find(handle);
  return song == nullptr ? 0 : song->Module->get_current_order();
}

int64_t ModulePlayer::FramesRendered(SongHandle handle) const {
  const Song* song = Find(handle);
  return song == nullptr ? 0 : song->FramesRendered;
}

float ModulePlayer::Level(int32_t channel) const {
  if (playing_ == nullptr || channel < 0) return 0.0f;
  // The negated comparison below also turns a NaN level into 0.
  const float level = playing_->Module->get_current_channel_vu_mono(channel);
  // The engine's level can overshoot 1.0 on loud samples.
  if (!(level > 0.0f)) return 0.0f;
  return std::min(level, 1.0f);
}

int32_t ModulePlayer::Channels() const {
  return playing_ == nullptr ? 0 : playing_->Module->get_num_channels();
}

int32_t ModulePlayer::Speed() const {
  return playing_ == nullptr ? 0 : playing_->Module->get_current_speed();
}

int32_t ModulePlayer::Tempo() const {
  return playing_ == nullptr ? 0 : playing_->Module->get_current_tempo();
}

int32_t ModulePlayer::OrderCount(SongHandle handle) const {
  const Song* song = Find(handle);
  return song == nullptr ? 0 : song->Module->get_num_orders();
}

double ModulePlayer::SongSeconds(SongHandle handle) const {
  const Song* song = Find(handle);
  return song == nullptr ? 0.0 : song->Module->get_duration_seconds();
}

// Returns -1.0 for an unknown handle or an order past the end, since 0.0 is a valid time. Each
// call parses the whole file again, so it is costly to repeat.
double ModulePlayer::SecondsTo(SongHandle handle, int32_t order, int32_t row) const {
  const Song* song = Find(handle);
  if (song == nullptr || order >= song->Module->get_num_orders()) return -1.0;
  // A second instance, so that probing never moves the song being played.
  openmpt::module probe(song->Bytes);
  return probe.set_position_order_row(order, row);
}

// Fills all the requested frames and returns how many came from the song. If 200 of 512 frames are
// rendered, silence starts at sample 400 and covers 624 samples, or 1248 bytes.
size_t ModulePlayer::Render(int32_t rateHz, size_t frames, int16_t* interleavedStereo) {
  size_t rendered = 0;
  if (playing_ != nullptr && rateHz > 0) {
    rendered = playing_->Module->read_interleaved_stereo(rateHz, frames, interleavedStereo);
    playing_->FramesRendered += static_cast<int64_t>(rendered);
  }
  // Past the end of the song, or with none playing: silence.
  std::memset(interleavedStereo + rendered * 2, 0, (frames - rendered) * 2 * sizeof(int16_t));
  return rendered;
}

// The same for separate channels: each buffer must hold the full frame count, and the tail starts
// at the frame index itself, without the factor of two.
size_t ModulePlayer::Render(int32_t rateHz, size_t frames, float* left, float* right) {
  size_t rendered = 0;
  if (playing_ != nullptr && rateHz > 0) {
    rendered = playing_->Module->read(rateHz, frames, left, right);
    playing_->FramesRendered += static_cast<int64_t>(rendered);
  }
  std::fill(left + rendered, left + frames, 0.0f);
  std::fill(right + rendered, right + frames, 0.0f);
  return rendered;
}

// The pointer stays valid until Free or FreeAll, even while other songs are added, because the
// table holds each song through its own unique_ptr.
ModulePlayer::Song* ModulePlayer::Find(SongHandle handle) const {
  auto it = songs_.find(static_cast<uintptr_t>(handle));
  return it == songs_.end() ? nullptr : it->second.get();
}

}  // namespace ket
