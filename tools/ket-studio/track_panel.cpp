/*
 * Edits one track at a time in an in-memory set of named tracks and writes the set out on request.
 * The edit methods reach their track through FocusedTrack, which turns the focus index into a name
 * and that into a track. An edit that succeeds sets the unsaved flag, and a successful Save clears
 * it.
 */
#include "ket-studio/track_panel.h"

#include "common/files.h"

namespace ket {

std::vector<std::string> TrackPanel::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, track] : tracks_.Tracks) names.push_back(name);
  return names;
}

std::optional<std::string> TrackPanel::Focused() const {
  const std::vector<std::string> names = Names();
  if (names.empty()) return std::nullopt;
  return names[focus_ % names.size()];
}

void TrackPanel::Focus(int step) {
  const auto count = static_cast<int64_t>(tracks_.Tracks.size());
  if (count == 0) return;
  // Wraps both ways: with 3 tracks, focus 0 and step -1 give -1, and adding the count before the
  // second remainder makes it 2.
  const int64_t focus = static_cast<int64_t>(focus_) % count + step;
  focus_ = static_cast<size_t>((focus % count + count) % count);
}

Track* TrackPanel::FocusedTrack() {
  const std::optional<std::string> name = Focused();
  // The name comes from this same set, so the lookup adds no track.
  return name ? &tracks_.Tracks[*name] : nullptr;
}

bool TrackPanel::AddKey(const TrackPosition& at) {
  Track* track = FocusedTrack();
  if (track == nullptr) return false;
  const TrackKey* before = track->KeyAtOrBefore(at);
  if (before != nullptr && before->At == at) return false;
  track->Set({at, track->ValueAt(at, tracks_.Rows), before ? before->Shape : KeyShape::Step});
  return unsaved_ = true;
}

bool TrackPanel::DeleteKey(const TrackPosition& at) {
  Track* track = FocusedTrack();
  if (track == nullptr || !track->Remove(at)) return false;
  return unsaved_ = true;
}

bool TrackPanel::SetValue(const TrackPosition& at, float value) {
  Track* track = FocusedTrack();
  if (track == nullptr) return false;
  const TrackKey* here = track->KeyAtOrBefore(at);
  // A key already there keeps its shape; a new one takes that of the key before it.
  track->Set({at, value, here != nullptr ? here->Shape : KeyShape::Step});
  return unsaved_ = true;
}

bool TrackPanel::CycleShape(const TrackPosition& at) {
  Track* track = FocusedTrack();
  const TrackKey* key = track ? track->KeyAtOrBefore(at) : nullptr;
  if (key == nullptr) return false;
  TrackKey changed = *key;
  changed.Shape = NextKeyShape(changed.Shape);
  // The key keeps its own position, which may lie before the given one.
  track->Set(changed);
  return unsaved_ = true;
}

bool TrackPanel::MoveKey(const TrackPosition& at, int rows) {
  Track* track = FocusedTrack();
  const TrackKey* key = track ? track->KeyAtOrBefore(at) : nullptr;
  if (key == nullptr) return false;
  TrackKey moved = *key;
  moved.At.Row += rows;
  if (moved.At.Row < 0 || moved.At.Row >= kTrackRowLimit) return false;
  // Only the landing row is checked, so a key can pass others: from row 4 with a key at 8, moving
  // 4 is refused but 5 is not. Moving 0 finds the key itself and is refused.
  const TrackKey* there = track->KeyAtOrBefore(moved.At);
  if (there != nullptr && there->At == moved.At) return false;
  track->Remove(key->At);
  track->Set(moved);
  return unsaved_ = true;
}

std::optional<std::string> TrackPanel::Save() {
  const std::string text = FormatTracks(tracks_);
  if (auto error =
          WriteBinaryFile(file_, {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
    return error;
  }
  unsaved_ = false;
  return std::nullopt;
}

}  // namespace ket
