/*
 * Plays one song at a time through the module player and answers position queries for the sound at
 * the speakers. PlaySong ties the song's first frame to the count of stream frames; RenderStream
 * then renders in chunks and gives the clock a note after each; a query turns the output's heard
 * point into song frames and reads the clock back. Init must succeed before LoadSong, and a
 * non-zero rateHz_ marks that state. RenderStream takes no lock itself: its caller holds it.
 */
#include "platform/openmpt/player_library.h"

#include <algorithm>
#include <limits>

namespace ket {

namespace {

constexpr float kLibraryVersion = 3.5f;

constexpr uint32_t kQueryRow = 1;
constexpr uint32_t kQueryOrder = 2;
constexpr uint32_t kQueryTime = 4;
constexpr uint32_t kQueryLevel = 8;

}  // namespace

float PlayerLibrary::GetVersion() {
  return kLibraryVersion;
}

bool PlayerLibrary::Init(int32_t mixRateHz, int32_t softwareChannels, uint32_t /*flags*/) {
  if (rateHz_ != 0) return Fail(kMusicErrorInitialised);
  if (mixRateHz <= 0 || softwareChannels < 0) return Fail(kMusicErrorInvalidParam);
  const int32_t granted = OpenOutput(mixRateHz);
  if (granted <= 0) return Fail(kMusicErrorInit);
  // The output may already be rendering (silence, as no song plays yet) on its own thread.
  Locked lock(*this);
  rateHz_ = granted;
  return true;
}

int32_t PlayerLibrary::GetError() {
  return error_;
}

SongHandle PlayerLibrary::LoadSong(const char* fileName) {
  if (rateHz_ == 0) {
    Fail(kMusicErrorUninitialised);
    return SongHandle::None;
  }
  // The file is read and parsed outside the lock: the output keeps playing meanwhile.
  ModulePlayer::LoadedSong loaded = ModulePlayer::Read(fileName);
  if (loaded.Error != kMusicErrorNone) {
    Fail(loaded.Error);
    return SongHandle::None;
  }
  Locked lock(*this);
  return player_.Add(std::move(loaded));
}

bool PlayerLibrary::SetMasterVolume(SongHandle song, int32_t volume) {
  Locked lock(*this);
  return player_.SetMasterVolume(song, volume) || Fail(kMusicErrorInvalidParam);
}

bool PlayerLibrary::PlaySong(SongHandle song) {
  Locked lock(*this);
  if (!player_.Play(song)) return Fail(kMusicErrorInvalidParam);
  playing_ = song;
  // The song's first frame is the next the output asks for.
  songStartFrame_ = streamFrames_;
  clock_.Start();
  // With every bit set, the new song's first query takes a fresh snapshot instead of answering
  // from the previous song's.
  answered_ = ~0u;
  Started(song);
  return true;
}

int32_t PlayerLibrary::GetRow(SongHandle song) {
  Locked lock(*this);
  if (song != SongHandle::None && song == playing_) return Snapshot(kQueryRow).Row;
  return player_.Row(song);
}

int32_t PlayerLibrary::GetOrder(SongHandle song) {
  Locked lock(*this);
  if (song != SongHandle::None && song == playing_) return Snapshot(kQueryOrder).Order;
  return player_.Order(song);
}

int32_t PlayerLibrary::GetTime(SongHandle song) {
  Locked lock(*this);
  if (song != SongHandle::None && song == playing_) {
    return Milliseconds(Snapshot(kQueryTime).Frame);
  }
  return Milliseconds(player_.FramesRendered(song));
}

float PlayerLibrary::GetCurrentVU(int32_t channel) {
  Locked lock(*this);
  if (playing_ != SongHandle::None && channel >= 0 && channel < kNotedChannels) {
    return Snapshot(kQueryLevel).Levels[static_cast<size_t>(channel)];
  }
  return player_.Level(channel);
}

const SongPosition& PlayerLibrary::Snapshot(uint32_t query) {
  // A set bit means this query has had its answer: GetRow then GetOrder share one snapshot, and a
  // second GetRow replaces it.
  if ((answered_ & query) != 0) {
    HeardPoint heard = HeardStream();
    // From stream frames to song frames: for a song started at stream frame 44100, heard frame
    // 45100 is song frame 1000. While earlier sound is still heard the result is negative, which
    // the clock raises to 0.
    heard.Frame -= songStartFrame_;
    clock_.Heard(heard);
    snapshot_ = clock_.At(ExpectedPresent(), rateHz_);
    SnapshotTaken(std::chrono::steady_clock::now());
    answered_ = 0;
  }
  answered_ |= query;
  return snapshot_;
}

void PlayerLibrary::RenderStream(int16_t* interleavedStereo, size_t frames) {
  for (size_t done = 0; done < frames; done += kChunkFrames) {
    // 300 frames render as 128, 128 and 44, so notes lie at most 128 frames apart.
    const size_t chunk = std::min(kChunkFrames, frames - done);
    player_.Render(rateHz_, chunk, interleavedStereo + done * 2);
    Noted(chunk);
  }
}

void PlayerLibrary::RenderStream(float* left, float* right, size_t frames) {
  for (size_t done = 0; done < frames; done += kChunkFrames) {
    const size_t chunk = std::min(kChunkFrames, frames - done);
    player_.Render(rateHz_, chunk, left + done, right + done);
    Noted(chunk);
  }
}

void PlayerLibrary::Noted(size_t frames) {
  // Counted even when no song plays, because silence is part of the stream that songStartFrame_
  // refers to.
  streamFrames_ += static_cast<int64_t>(frames);
  if (playing_ == SongHandle::None) return;
  SongPosition note{.Frame = player_.FramesRendered(playing_),
                    .Order = player_.Order(playing_),
                    .Row = player_.Row(playing_)};
  for (int32_t channel = 0; channel < kNotedChannels; ++channel) {
    note.Levels[static_cast<size_t>(channel)] = player_.Level(channel);
  }
  clock_.Note(note);
}

bool PlayerLibrary::StopSong(SongHandle song) {
  Locked lock(*this);
  if (!player_.Stop(song)) return Fail(kMusicErrorInvalidParam);
  if (song == playing_) playing_ = SongHandle::None;
  return true;
}

bool PlayerLibrary::FreeSong(SongHandle song) {
  Locked lock(*this);
  if (!player_.Free(song)) return Fail(kMusicErrorInvalidParam);
  if (song == playing_) playing_ = SongHandle::None;
  return true;
}

void PlayerLibrary::Close() {
  if (rateHz_ == 0) return;
  CloseOutput();  // nothing renders once this returns
  // Zero again lets Init reopen the output and makes a second Close do nothing.
  rateHz_ = 0;
  playing_ = SongHandle::None;
  player_.FreeAll();
}

int32_t PlayerLibrary::Milliseconds(int64_t frames) const {
  if (rateHz_ <= 0) return 0;
  // Multiplying first, in 64 bits, keeps the part seconds: 66150 frames at 44100 Hz give 1500 ms,
  // not 1000.
  const int64_t ms = frames * 1000 / rateHz_;
  return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

// The false result lets a failing call record its code and return in one expression; a later
// success leaves the code standing.
bool PlayerLibrary::Fail(int32_t code) {
  error_ = code;
  return false;
}

}  // namespace ket
