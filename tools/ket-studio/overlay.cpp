/*
 * Paints two status panels in memory and hands them back as ARGB pixels for the caller to lay over
 * its window. Both drawing functions work out sizes from the scale, make a Panel, paint down it
 * and finish with Take(), which moves the pixels out. A running baseline y ties the steps
 * together: each text line advances it, and bars are placed relative to it, so the order of the
 * calls is the layout. Adding a row therefore also means raising the line count in that panel's
 * height.
 */
#include "ket-studio/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ket {
namespace {

// The one colour here with an alpha byte (0xD0, 208 of 255), so bare panel stays translucent. The
// rest are plain RGB, and Fill or Text supplies their alpha.
constexpr uint32_t kBackground = 0xD0101010;
constexpr uint32_t kText = 0xFFFFFF;
constexpr uint32_t kDim = 0x9A9A9A;
constexpr uint32_t kLevel = 0x40D060;
constexpr uint32_t kOver = 0xE04040;  // a cost past the frame interval
constexpr uint32_t kCurrent = 0xF0C040;
constexpr uint32_t kLoop = 0x40A0F0;
constexpr uint32_t kEmpty = 0x303030;
constexpr size_t kMessageLines = 5;

class Panel {
 public:
  // Keeps a reference to the font, not a copy, so the font must outlive the panel.
  Panel(int32_t width, int32_t height, const TextFont& font)
      : image_{width, height,
               std::vector<uint32_t>(static_cast<size_t>(width) * height, kBackground)},
        font_(font) {}

  // The rectangle is clipped to the image, so callers may pass one that runs past an edge; a zero
  // or negative width or height paints nothing.
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgb) {
    for (int32_t row = std::max(0, y); row < std::min(image_.Height, y + h); ++row) {
      for (int32_t col = std::max(0, x); col < std::min(image_.Width, x + w); ++col) {
        // Forces full alpha, so bars are opaque on the translucent background.
        image_.Argb[static_cast<size_t>(row) * image_.Width + col] = 0xFF000000u | rgb;
      }
    }
  }

  // One line of text with its baseline at y, blended in by the glyphs' coverage.
  void Text(int32_t x, int32_t y, const std::string& text, double pixels, uint32_t rgb) {
    if (!font_) return;
    const std::vector<uint8_t> cover =
        TextCoverage(font_, text, pixels, image_.Width, image_.Height, x, y);
    // Coverage is indexed like the image, row by row at the same width and height, so k names the
    // same pixel in both.
    for (size_t k = 0; k < cover.size(); ++k) {
      if (cover[k] == 0) continue;
      uint32_t& pixel = image_.Argb[k];
      const uint32_t a = cover[k];
      uint32_t mixed = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t over = (rgb >> shift) & 0xFF, under = (pixel >> shift) & 0xFF;
        // A weighted mean per colour channel. White (255) at coverage 128 over the background's 16
        // gives (255 * 128 + 16 * 127) / 255 = 135.
        mixed |= ((over * a + under * (255 - a)) / 255) << shift;
      }
      // Lettering may raise a pixel's alpha but not lower it: coverage 128 leaves the background
      // at 208, while full coverage makes it 255.
      const uint32_t alpha = std::max(pixel >> 24, a);
      pixel = alpha << 24 | mixed;
    }
  }

  // Leaves the panel without its pixels, so this must be the last call on it.
  OverlayImage Take() { return std::move(image_); }

 private:
  OverlayImage image_;
  const TextFont& font_;
};

// Text beyond 255 characters is cut off, not overflowed. The values go through C varargs, so each
// must match its format specifier and strings must be passed as c_str().
std::string Format(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string Where(const MusicPosition& p) {
  return Format("%d:%02d", p.MusicOrder, p.MusicRow);
}

}  // namespace

OverlayImage DrawOverlay(const OverlayState& state, const TextFont& font, float scale) {
  const auto px = [&](double size) { return static_cast<int32_t>(std::lround(size * scale)); };
  const int32_t lineHeight = px(17);
  const double textSize = 13.0 * scale;
  const int32_t margin = px(8);
  const int32_t width = px(470);
  // The message may take several lines (a compiler's first errors).
  std::vector<std::string> message;
  // Using <= lets an empty message yield one empty line, and a trailing newline yield an empty
  // last line. With no newline left, end becomes the message's size and start passes it, which
  // ends the loop.
  for (size_t start = 0; start <= state.Message.size() && message.size() < kMessageLines;) {
    const size_t end = std::min(state.Message.find('\n', start), state.Message.size());
    message.push_back(state.Message.substr(start, end - start));
    start = end + 1;
  }
  const int32_t extraLines = static_cast<int32_t>(std::max<size_t>(message.size(), 1)) - 1;
  // Sized before painting, from the message even while an entry is being typed in its place. At
  // scale 1 with a one-line message this is 16 + 17 * 9 + 30 = 199 pixels.
  const int32_t height = margin * 2 + lineHeight * (9 + extraLines) + px(30);
  Panel panel(width, height, font);
  int32_t y = margin + lineHeight - px(4);
  const auto line = [&](const std::string& text, uint32_t rgb) {
    panel.Text(margin, y, text, textSize, rgb);
    y += lineHeight;
  };

  const MusicPosition& p = state.Position;
  // A negative time shows as zero. For example, 83456 ms prints as 1:23.456.
  const int32_t ms = std::max(0, p.MusicTime);
  line(Format("%s  frame %llu of %llu  %d:%02d.%03d  %s", Where(p).c_str(),
              static_cast<unsigned long long>(state.Frame),
              static_cast<unsigned long long>(state.Frames), ms / 60000, ms / 1000 % 60, ms % 1000,
              state.Playing ? "playing" : "paused"),
       kText);
  std::string loop = "no loop";
  // One end is enough to show the loop; the end not yet set prints as "?".
  if (state.LoopIn || state.LoopOut) {
    loop = "loop " + (state.LoopIn ? Where(*state.LoopIn) : std::string("?")) + " to " +
           (state.LoopOut ? Where(*state.LoopOut) : std::string("?")) +
           (state.Looping ? " on" : " off");
  }
  line(Format("speed %d  tempo %d  %u fps  %s", state.Detail.Speed, state.Detail.Tempo, state.Fps,
              loop.c_str()),
       kText);
  // At 60 frames per second the budget is 16.7 ms, and compose and present are held against it
  // together.
  const double budgetMs = 1000.0 / state.Fps;
  const bool over = state.ComposeMs + state.PresentMs > budgetMs;
  line(Format("compose %.1f ms + present %.1f ms of %.1f ms  %.0f frames/s", state.ComposeMs,
              state.PresentMs, budgetMs, state.FramesPerSecond),
       over ? kOver : kText);

  // Cost bar: compose then present, the frame interval being the whole width.
  const int32_t barWidth = width - 2 * margin;
  // Capped at the full bar. At scale 1 the bar is 454 pixels wide, so 8 ms of a 16.7 ms budget
  // covers 217 of them.
  const auto share = [&](double value) {
    return static_cast<int32_t>(std::min(1.0, value / budgetMs) * barWidth);
  };
  // line() has already moved y to the next baseline, so subtracting from it puts the bar just
  // under the text above.
  panel.Fill(margin, y - px(10), barWidth, px(6), kEmpty);
  panel.Fill(margin, y - px(10), share(state.ComposeMs), px(6), over ? kOver : kLevel);
  panel.Fill(margin + share(state.ComposeMs), y - px(10), share(state.PresentMs), px(6), kDim);
  y += px(4);

  // Channel 0's level, then a bar per channel.
  const float level0 = state.Detail.Levels.empty() ? p.MusicVU : state.Detail.Levels[0];
  line(Format("channel 0 level %.2f", level0), kText);
  panel.Fill(margin, y - px(12), barWidth, px(5), kEmpty);
  panel.Fill(margin, y - px(12), static_cast<int32_t>(level0 * static_cast<float>(barWidth)), px(5),
             kLevel);
  const int32_t channels = static_cast<int32_t>(state.Detail.Levels.size());
  const int32_t barsHeight = px(24);
  if (channels > 0) {
    const int32_t step = barWidth / channels;
    for (int32_t c = 0; c < channels; ++c) {
      const int32_t h =
          static_cast<int32_t>(state.Detail.Levels[c] * static_cast<float>(barsHeight));
      panel.Fill(margin + c * step, y, std::max(1, step - px(2)), barsHeight, kEmpty);
      // Bars grow upward from a common floor: at scale 1 a level of 0.5 is 12 of 24 pixels,
      // starting 12 below the top.
      panel.Fill(margin + c * step, y + barsHeight - h, std::max(1, step - px(2)), h,
                 c == 0 ? kCurrent : kLevel);
    }
  }
  // Added even when there are no channels, so the rows below keep their place.
  y += barsHeight + lineHeight;

  // The order list: the current order filled, the loop's orders underlined.
  if (state.Orders > 0) {
    const int32_t step = barWidth / state.Orders;
    for (int32_t order = 0; order < state.Orders; ++order) {
      const int32_t x = margin + order * step;
      panel.Fill(x, y - px(14), std::max(1, step - px(2)), px(12),
                 order == p.MusicOrder ? kCurrent : kEmpty);
      // Needs both ends and compares orders only, both inclusive, so an order the loop covers in
      // part is underlined whole.
      const bool inLoop = state.LoopIn && state.LoopOut && order >= state.LoopIn->MusicOrder &&
                          order <= state.LoopOut->MusicOrder;
      if (inLoop) {
        panel.Fill(x, y, std::max(1, step - px(2)), px(3), state.Looping ? kLoop : kDim);
      }
    }
  }
  y += lineHeight - px(4);
  if (state.Typing) {
    line("go to order:row  " + *state.Typing + "_", kCurrent);
  } else {
    for (const std::string& text : message) line(text, state.MessageIsError ? kOver : kDim);
  }
  line("Space play  arrows row/16  PgUp/PgDn order  Home  , . frame", kDim);
  line("[ ] loop in/out  L loop  G go to  Tab overlay  F12 shot  Esc", kDim);
  return panel.Take();
}

// The height is fixed at five text lines, including when there is no track and just one is drawn,
// so the panel does not change size.
OverlayImage DrawTrackPanel(const TrackPanelView& view, const TextFont& font, float scale) {
  const auto px = [&](double size) { return static_cast<int32_t>(std::lround(size * scale)); };
  const int32_t lineHeight = px(17), margin = px(8);
  const double textSize = 13.0 * scale;
  Panel panel(px(560), margin * 2 + lineHeight * 5, font);
  int32_t y = margin + lineHeight - px(4);
  const auto line = [&](const std::string& text, uint32_t rgb) {
    panel.Text(margin, y, text, textSize, rgb);
    y += lineHeight;
  };
  if (view.Track.empty()) {
    line("tracks: this show has no tracks file (ket_add_show ... TRACKS file)", kDim);
    return panel.Take();
  }
  line("track " + view.Track + "  value " + view.Value + (view.Unsaved ? "  (unsaved)" : ""),
       kText);
  line(view.Keys, kText);
  // With nothing being typed an empty line still advances y, which keeps the key help below from
  // jumping.
  line(view.Typing ? "value: " + *view.Typing + "_" : std::string(), kCurrent);
  line("K add  Del delete  V value  I shape  Ctrl+Left/Right move", kDim);
  line("Ctrl+Up/Down track  Ctrl+S save  T panel", kDim);
  return panel.Take();
}

}  // namespace ket
