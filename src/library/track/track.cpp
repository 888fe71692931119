/*
 * Keeps the keys of each named track sorted by position, interpolates between them, and turns a
 * whole set into text lines and back. A lookup finds the two keys around a position by binary
 * search, measures the distance in rows through the orders between them, and lets the earlier
 * key's shape bend the fraction covered. Parsing stops at the first bad line and returns its error
 * in place of a set. The row counts are not part of the text: a parsed set has an empty Rows, so
 * each order counts the default until the caller fills it in.
 */
#include "track.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <type_traits>

namespace ket {
namespace {

// Indexed by the numeric value of KeyShape, so the words must stay in the enum's order; the name
// lookups and NextKeyShape cast between the two.
constexpr std::array<std::string_view, 4> kShapeNames = {"step", "linear", "smooth", "ramp"};

// A listed count of zero or less also falls back to the default, so an order always adds at least
// one row.
int32_t RowsOfOrder(const OrderRows& rows, int32_t order) {
  if (order >= 0 && static_cast<size_t>(order) < rows.size() && rows[order] > 0) {
    return rows[order];
  }
  return kDefaultOrderRows;
}

// How far along the way from one key to the next the shape has gone at fraction t (0..1).
double Shaped(KeyShape shape, double t) {
  // At t = 0.25 Linear gives 0.25, Smooth 0.0625 * 2.5 = 0.15625 and Ramp 0.0625.
  switch (shape) {
    case KeyShape::Step:
      return 0;
    case KeyShape::Linear:
      return t;
    case KeyShape::Smooth:
      return t * t * (3 - 2 * t);
    case KeyShape::Ramp:
      return t * t;
  }
  return 0;
}

bool NamePartChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Counting the carriage return as blank lets files with CRLF line ends parse, since otherwise it
// would stick to the shape word.
bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && Blank(line[k])) ++k;
    const size_t start = k;
    while (k < line.size() && !Blank(line[k])) ++k;
    // Trailing blanks end the scan with start equal to k; skipping that case keeps every field
    // non-empty, which ParseTracks relies on when it looks at a field's first character.
    if (k > start) fields.push_back(line.substr(start, k - start));
  }
  return fields;
}

// A whole field as a number of type T, or nothing when any of it is not part of one. Reals
// go through strtod / strtof (not every standard library has from_chars for them), held to
// what from_chars would take: decimal digits, a point and an exponent, no blanks, no '+',
// no hexadecimal, and nothing that is not finite.
template <typename T>
std::optional<T> Number(std::string_view field) {
  if (field.empty() || field.front() == '+') return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // Keeps out what strtod would accept by itself: leading whitespace, "inf", "nan" and
    // hexadecimal. The plus sign stays allowed for exponents, because AppendNumber writes 100 as
    // "1e+02".
    if (field.find_first_not_of("0123456789.eE-+") != std::string_view::npos) return std::nullopt;
    // A string_view need not end in a zero byte, which strtod needs, hence the copy.
    const std::string text(field);
    char* stop = nullptr;
    // The conversion sets errno only on failure, so an old ERANGE would otherwise reject a good
    // number.
    errno = 0;
    const T value = std::is_same_v<T, float> ? static_cast<T>(std::strtof(text.c_str(), &stop))
                                             : static_cast<T>(std::strtod(text.c_str(), &stop));
    // The character filter still lets "1-2" through; strtod stops at the minus, short of the end,
    // and the field is refused.
    if (stop != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) {
      return std::nullopt;
    }
    return value;
  } else {
    T value{};
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
  }
}

// Splits at the first colon, so a second one lands in the row text and makes Number fail.
std::optional<TrackPosition> PositionField(std::string_view field) {
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::optional<int32_t> order = Number<int32_t>(field.substr(0, colon));
  const std::optional<double> row = Number<double>(field.substr(colon + 1));
  if (!order || !row || *order < 0 || *order >= kTrackOrderLimit || !(*row >= 0) ||
      !(*row < kTrackRowLimit)) {
    return std::nullopt;
  }
  return TrackPosition{*order, *row + 0.0};  // -0 is row 0, written as 0
}

void AppendNumber(std::string& out, int32_t value) {
  out += std::to_string(value);
}

// The fewest significant digits that read back as the same value.
template <typename T>
void AppendNumber(std::string& out, T value) {
  static_assert(std::is_floating_point_v<T>);
  constexpr int kMostDigits = std::numeric_limits<T>::max_digits10;
  std::array<char, 64> text{};
  // For 16.5 one and two digits read back as other numbers and three give "16.5". At max_digits10
  // digits any finite value reads back exactly, so the loop needs to go no further.
  for (int digits = 1; digits <= kMostDigits; ++digits) {
    std::snprintf(text.data(), text.size(), "%.*g", digits, static_cast<double>(value));
    const T back = std::is_same_v<T, float> ? static_cast<T>(std::strtof(text.data(), nullptr))
                                            : static_cast<T>(std::strtod(text.data(), nullptr));
    if (back == value) break;
  }
  out += text.data();
}

}  // namespace

std::string_view KeyShapeName(KeyShape shape) {
  return kShapeNames[static_cast<size_t>(shape)];
}

std::optional<KeyShape> KeyShapeNamed(std::string_view name) {
  for (size_t k = 0; k < kShapeNames.size(); ++k) {
    if (kShapeNames[k] == name) return static_cast<KeyShape>(k);
  }
  return std::nullopt;
}

KeyShape NextKeyShape(KeyShape shape) {
  return static_cast<KeyShape>((static_cast<size_t>(shape) + 1) % kShapeNames.size());
}

// The order decides first and the row only breaks ties, whatever the length of the order. The
// binary searches below depend on this ordering.
bool operator<(const TrackPosition& a, const TrackPosition& b) {
  return a.Order != b.Order ? a.Order < b.Order : a.Row < b.Row;
}

double RowsBetween(const TrackPosition& from, const TrackPosition& to, const OrderRows& rows) {
  if (to < from) return -RowsBetween(to, from, rows);
  // From 3:60 to 4:4 with 64 rows in order 3 this is 4 - 60 + 64 = 8; the target's own order is
  // not added.
  double between = to.Row - from.Row;
  for (int32_t order = from.Order; order < to.Order; ++order) between += RowsOfOrder(rows, order);
  return between;
}

// lower_bound yields the first key not before the new one: either the key to replace or the place
// to insert, so positions stay sorted and unique.
void Track::Set(const TrackKey& key) {
  const auto place = std::lower_bound(
      keys_.begin(), keys_.end(), key.At,
      [](const TrackKey& existing, const TrackPosition& at) { return existing.At < at; });
  if (place != keys_.end() && place->At == key.At) {
    *place = key;
  } else {
    keys_.insert(place, key);
  }
}

bool Track::Remove(const TrackPosition& at) {
  const auto found =
      std::find_if(keys_.begin(), keys_.end(), [&](const TrackKey& key) { return key.At == at; });
  if (found == keys_.end()) return false;
  keys_.erase(found);
  return true;
}

// The pointer refers into the key vector, so a later Set or Remove on this track can invalidate
// it.
const TrackKey* Track::KeyAtOrBefore(const TrackPosition& at) const {
  const auto after = std::upper_bound(
      keys_.begin(), keys_.end(), at,
      [](const TrackPosition& position, const TrackKey& key) { return position < key.At; });
  return after == keys_.begin() ? nullptr : &*(after - 1);
}

float Track::ValueAt(const TrackPosition& at, const OrderRows& rows) const {
  if (keys_.empty()) return 0;
  const auto after = std::upper_bound(
      keys_.begin(), keys_.end(), at,
      [](const TrackPosition& position, const TrackKey& key) { return position < key.At; });
  // These two returns also guarantee that a key exists on both sides before the iterators are
  // dereferenced.
  if (after == keys_.begin()) return keys_.front().Value;
  if (after == keys_.end()) return keys_.back().Value;
  const TrackKey& from = *(after - 1);
  const TrackKey& to = *after;
  const double span = RowsBetween(from.At, to.At, rows);
  // A key's row may exceed its order's count: from 3:70 to 4:0 with 64 rows the span is -6, and
  // the earlier key's value is held.
  const double t = span > 0 ? RowsBetween(from.At, at, rows) / span : 0;
  // The position's row can overrun too: 3:80 between keys at 3:0 and 4:0 gives 80 / 64 = 1.25,
  // which is clamped to 1.
  const double way = Shaped(from.Shape, std::clamp(t, 0.0, 1.0));
  return static_cast<float>(from.Value + (static_cast<double>(to.Value) - from.Value) * way);
}

bool ValidTrackName(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return false;
  for (size_t k = 0; k < name.size(); ++k) {
    // Only the first colon is exempt, so "a:b:c" is refused.
    if (k != colon && !NamePartChar(name[k])) return false;
  }
  return true;
}

float TrackSet::Value(std::string_view name, const TrackPosition& at) const {
  // The map's transparent comparison allows a search by string_view, and find adds no entry for an
  // unknown name.
  const auto found = Tracks.find(name);
  return found == Tracks.end() ? 0.0f : found->second.ValueAt(at, Rows);
}

std::variant<TrackSet, TrackParseError> ParseTracks(std::string_view text) {
  TrackSet set;
  int32_t line = 0;
  const auto fail = [&](const std::string& reason) {
    return TrackParseError{line, "line " + std::to_string(line) + ": " + reason};
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view content = text.substr(start, end - start);
    start = end + 1;
    // Counted before anything is skipped, so blank and comment lines are included in the numbers
    // that errors report.
    ++line;
    const std::vector<std::string_view> fields = Fields(content);
    if (fields.empty() || fields.front().front() == '#') continue;
    if (fields.size() != 4) {
      return fail("expected \"group:name order:row value shape\", found " +
                  std::to_string(fields.size()) + " fields");
    }
    if (!ValidTrackName(fields[0])) {
      return fail("\"" + std::string(fields[0]) + "\" is not a track name (group:name)");
    }
    const std::optional<TrackPosition> at = PositionField(fields[1]);
    if (!at) {
      return fail("\"" + std::string(fields[1]) +
                  "\" is not a position (order 0..255, row from 0 to below 1024)");
    }
    const std::optional<float> value = Number<float>(fields[2]);
    if (!value) return fail("\"" + std::string(fields[2]) + "\" is not a finite number");
    const std::optional<KeyShape> shape = KeyShapeNamed(fields[3]);
    if (!shape) {
      return fail("\"" + std::string(fields[3]) +
                  "\" is not a shape (step, linear, smooth or ramp)");
    }
    Track& track = set.Tracks[std::string(fields[0])];
    const TrackKey* before = track.KeyAtOrBefore(*at);
    // Set would silently replace the earlier key, so the duplicate must be caught first. Positions
    // compare as numbers: 3:16 and 3:16.0 collide.
    if (before && before->At == *at) {
      return fail("a second key of " + std::string(fields[0]) + " at " + std::string(fields[1]));
    }
    track.Set(TrackKey{*at, *value, *shape});
  }
  return set;
}

namespace {
// Only the pointer is kept, so the set must outlive its time as the override.
const TrackSet* Override = nullptr;
}  // namespace

void SetTrackOverride(const TrackSet* set) {
  Override = set;
}
const TrackSet* TrackOverride() {
  return Override;
}

std::string FormatTracks(const TrackSet& set) {
  std::string out;
  for (const auto& [name, track] : set.Tracks) {
    for (const TrackKey& key : track.Keys()) {
      out += name;
      out += ' ';
      AppendNumber(out, key.At.Order);
      out += ':';
      AppendNumber(out, key.At.Row);
      out += ' ';
      AppendNumber(out, key.Value);
      out += ' ';
      out += KeyShapeName(key.Shape);
      out += '\n';
    }
  }
  return out;
}

}  // namespace ket
