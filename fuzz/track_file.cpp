// The track file parser on arbitrary text: it gives a set or one line-numbered error, never
// a crash, and a set it accepts is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "library/track/track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = ket::ParseTracks(text);
  if (const auto* error = std::get_if<ket::TrackParseError>(&parsed)) {
    const std::string prefix = "line " + std::to_string(error->Line) + ": ";
    if (error->Line < 1 || error->Message.rfind(prefix, 0) != 0) __builtin_trap();
    return 0;
  }
  const ket::TrackSet& set = std::get<ket::TrackSet>(parsed);
  const auto again = ket::ParseTracks(ket::FormatTracks(set));
  const auto* reread = std::get_if<ket::TrackSet>(&again);
  if (reread == nullptr) __builtin_trap();
  for (const auto& [name, track] : set.Tracks) {
    const auto found = reread->Tracks.find(name);
    if (found == reread->Tracks.end() || !(found->second == track)) __builtin_trap();
    for (const ket::TrackKey& key : track.Keys()) {
      const float value = track.ValueAt(key.At);
      if (value != value) __builtin_trap();  // a key's own position never gives a NaN
    }
  }
  return 0;
}
