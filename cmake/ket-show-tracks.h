// ket-show-tracks.h — a show's sync tracks, from the tracks file `ket_add_show` baked in.
//
// Contract:
//  * Tracks(): the show's tracks file read once (library/track/track.h); a file that does not
//    read gives one line on standard error ("NAME: FILE line N: reason") and no tracks.
//  * Track(name, position): the named track's value at the frame's order and row (0 for a
//    track the file does not have), from the studio's edited tracks while it runs the show
//    (ket::TrackOverride), else from the file.
#pragma once

#include <string_view>

#include "common/screen.h"
#include "library/track/track.h"

namespace ket_show {

const ket::TrackSet& Tracks();
float Track(std::string_view name, const ket::MusicPosition& position);

}  // namespace ket_show
