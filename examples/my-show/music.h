// music.h — the shape of the example show's music, shared by its composer and the show:
// kMusicOrders orders of one kMusicRows-row pattern each. The show ends on the music's last
// row, so the composer and the show's ending cannot drift apart.
#pragma once

namespace myshow {

inline constexpr int kMusicOrders = 12;
inline constexpr int kMusicRows = 32;

}  // namespace myshow
