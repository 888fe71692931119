// library/track/track.h — named float parameters keyed by the music's position, and the
// plain-text file that holds them.
//
// Contract:
//  * A Track is one named parameter, "group:name" (each part letters, digits, '_' or '-').
//    Its keys sit at song positions, an order and a row within it that may be fractional
//    (3:16.5 lies halfway between rows 16 and 17 of order 3). Each key has a value and the
//    shape of the way from it to the next key:
//     - Step: the key's value until the next key;
//     - Linear: a straight line to the next key's value;
//     - Smooth: t²(3−2t) of the way, easing in and out;
//     - Ramp: t² of the way, starting slowly.
//    t is the fraction of the rows between the two keys that the position has covered. Rows
//    are counted through the orders between them with the row counts of the song's orders
//    (TrackSet::OrderRows; an order the table does not list counts kDefaultOrderRows).
//  * Before the first key a track holds the first key's value, from the last key on the last
//    key's value; a track without keys gives 0.
//  * Set puts a key (replacing the one at the same position), Remove takes one away; keys
//    stay sorted by position. A track's position is never a NaN or negative row.
//  * ParseTracks(text) reads the file form, one key a line:
//        group:name ORDER:ROW VALUE SHAPE
//    fields separated by blanks or tabs, SHAPE one of step, linear, smooth, ramp; blank lines
//    and lines starting with '#' are skipped. ORDER is 0..255, ROW a finite number from 0
//    to below 1024, VALUE a finite number. Any other line, or a second key of a track at the
//    same position, gives no set but one error "line N: reason" (N counted from 1).
//  * SetTrackOverride(set) makes TrackOverride() give `set` (nullptr: none, as at start): a
//    player that edits a show's tracks while it runs (the studio) puts its own set in front
//    of the one the show was built with. Process-wide, for the main thread.
//  * FormatTracks(set) writes the file form: tracks sorted by name, keys by position, one
//    line each, numbers in their shortest exact form, so parsing the text gives back the
//    same set bit for bit (a track without keys is not written) and an edit of one key changes one
//    line of the file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ket {

inline constexpr int32_t kDefaultOrderRows = 64;
inline constexpr int32_t kTrackOrderLimit = 256;
inline constexpr double kTrackRowLimit = 1024;

enum class KeyShape { Step, Linear, Smooth, Ramp };

// The file's word for a shape, and back (nothing for an unknown word).
std::string_view KeyShapeName(KeyShape shape);
std::optional<KeyShape> KeyShapeNamed(std::string_view name);
// The shape after `shape` in the order step, linear, smooth, ramp, and round again.
KeyShape NextKeyShape(KeyShape shape);

struct TrackPosition {
  int32_t Order = 0;
  double Row = 0;
  friend bool operator==(const TrackPosition&, const TrackPosition&) = default;
};
bool operator<(const TrackPosition& a, const TrackPosition& b);

struct TrackKey {
  TrackPosition At;
  float Value = 0;
  KeyShape Shape = KeyShape::Step;
  friend bool operator==(const TrackKey&, const TrackKey&) = default;
};

// Rows per order of the song, in order-list order.
using OrderRows = std::vector<int32_t>;

class Track {
 public:
  const std::vector<TrackKey>& Keys() const { return keys_; }
  void Set(const TrackKey& key);
  bool Remove(const TrackPosition& at);
  // The key at exactly `at`, or the last one before it (nothing when none lies at or
  // before it): the key a panel edits when the position is between keys.
  const TrackKey* KeyAtOrBefore(const TrackPosition& at) const;
  float ValueAt(const TrackPosition& at, const OrderRows& rows = {}) const;
  friend bool operator==(const Track&, const Track&) = default;

 private:
  std::vector<TrackKey> keys_;
};

// True for "group:name" with both parts non-empty and of letters, digits, '_' and '-'.
bool ValidTrackName(std::string_view name);

struct TrackSet {
  std::map<std::string, Track, std::less<>> Tracks;
  OrderRows Rows;
  // The named track's value at a position; 0 for a track the set does not hold.
  float Value(std::string_view name, const TrackPosition& at) const;
  friend bool operator==(const TrackSet&, const TrackSet&) = default;
};

// Rows between two positions (negative when `to` comes first), through the orders between.
double RowsBetween(const TrackPosition& from, const TrackPosition& to, const OrderRows& rows);

struct TrackParseError {
  int32_t Line = 0;
  std::string Message;  // "line N: reason"
};
std::variant<TrackSet, TrackParseError> ParseTracks(std::string_view text);
std::string FormatTracks(const TrackSet& set);

void SetTrackOverride(const TrackSet* set);
const TrackSet* TrackOverride();

}  // namespace ket
