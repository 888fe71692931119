// ket-studio/track_panel.h — a show's tracks edited in the studio: one focused track, at the
// row the studio shows.
//
// Contract:
//  * The panel holds the show's TrackSet, read from its tracks file, and the focused track
//    (by name order). Each edit works at a position (the current order and row) on the
//    focused track and says whether it changed anything:
//     - AddKey: a key there with the track's value there, shaped as the key before it (step
//       when there is none); nothing when one is there already;
//     - DeleteKey: the key exactly there;
//     - SetValue: the key there takes the value (added when there is none);
//     - CycleShape: the key there, or else the one before it, to the next shape (step,
//       linear, smooth, ramp);
//     - MoveKey(rows): that same key `rows` rows on or back within its order, never before
//       row 0 nor onto another key.
//  * Save writes the set in the file form (FormatTracks) to the file; nothing on success,
//    else one line naming the file. Unsaved says whether edits were made since.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "library/track/track.h"

namespace ket {

class TrackPanel {
 public:
  TrackPanel(TrackSet tracks, std::string file)
      : tracks_(std::move(tracks)), file_(std::move(file)) {}

  const TrackSet& Tracks() const { return tracks_; }
  const std::string& File() const { return file_; }
  std::vector<std::string> Names() const;
  // The focused track's name, or nothing when the set has none.
  std::optional<std::string> Focused() const;
  void Focus(int step);

  bool AddKey(const TrackPosition& at);
  bool DeleteKey(const TrackPosition& at);
  bool SetValue(const TrackPosition& at, float value);
  bool CycleShape(const TrackPosition& at);
  bool MoveKey(const TrackPosition& at, int rows);

  std::optional<std::string> Save();
  bool Unsaved() const { return unsaved_; }

  // The studio's side of the panel: a value being typed, whether the last key changed the
  // tracks, and what it has to say (a save, a refused value).
  std::optional<std::string> Typing;
  bool Changed = false;
  std::optional<std::string> Said;
  bool SaidError = false;

 private:
  Track* FocusedTrack();
  TrackSet tracks_;
  std::string file_;
  size_t focus_ = 0;
  bool unsaved_ = false;
};

}  // namespace ket
