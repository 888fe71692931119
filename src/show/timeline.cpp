#include "show/timeline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "picture/picture.h"
#include "show/score.h"
#include "show/show_assets.h"
#include "showfx/blend.h"
#include "showfx/glow_field.h"
#include "showfx/tables.h"

namespace ket {

TimelineState Timeline;

TimelineState::TimelineState() = default;
TimelineState::~TimelineState() = default;

namespace {

constexpr int kFirstShowSlot = 1;
constexpr int kLastShowSlot = 12;
constexpr int kLogoWidth = 128;
constexpr int kLogoHeight = 20;
constexpr int kMappedCells = 1200;  // the IntensityMap covers glow cells 0 to 1199

// Blends the picture of `slot`, at screen scale, into the ScreenBuffer with weight `keep` for
// what the buffer already holds.
void BlendSlot(uint32_t keep, int slot) {
  const uint32_t* picture = Timeline.ScreenPictures[static_cast<size_t>(slot)];
  if (picture == nullptr || Timeline.ScreenPictureBytes == 0) return;
  if (Timeline.PictureScale == 1) {
    BlendPicture(keep, picture, Screen.ScreenBuffer, Timeline.ScreenPictureBytes);
  } else {
    BlendDoubledPicture(keep, picture, kPictureWidth, Screen.ScreenBuffer,
                        Timeline.ScreenPictureBytes);
  }
}

// Moves channel 0 of glow cells 0..1199 one sixteenth of the way toward map byte x 65536.
// Unsigned arithmetic: 15 x a 24-bit value plus a shifted byte stays far below 2^32.
void MixIntensityMap(GlowField& field) {
  for (int k = 0; k < kMappedCells; ++k) {
    int32_t& channel0 = field.Grid[3 * k];
    const uint32_t target = static_cast<uint32_t>(IntensityMap[static_cast<size_t>(k)]) << 16;
    channel0 = static_cast<int32_t>((target + 15u * static_cast<uint32_t>(channel0)) >> 4);
  }
}

void ForgetScreenPictures() {
  Timeline.ScreenPictures.fill(nullptr);
  Timeline.PictureScale = 1;
  Timeline.ScreenPictureBytes = 0;
}

}  // namespace

void DrawLogo() {
  uint32_t* screen = Screen.ScreenBuffer;
  const size_t pitch = static_cast<size_t>(Screen.ScreenWidth);
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      const uint32_t grey = Logo[static_cast<size_t>(y * kLogoWidth + x)];
      screen[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)] = grey * 0x010101u;
    }
  }
}

void BuildShowTables() {
  Tables.ContrastTable = static_cast<uint8_t*>(std::malloc(kLookupTableBytes));
  Tables.ShadeTable = static_cast<uint8_t*>(std::malloc(kLookupTableBytes));
  // A table that could not be allocated stays null; the glow field draws nothing without it.
  if (Tables.ContrastTable != nullptr) BuildContrastTable(Tables.ContrastTable);
  if (Tables.ShadeTable != nullptr) BuildShadeTable(Tables.ShadeTable);
}

void DecodeShowPictures() {
  // Each thread takes the next picture not yet taken, so a heavy picture does not leave the
  // other core idle.
  std::atomic<int> next{kFirstShowSlot};
  const auto decode = [&next] {
    for (int n = next++; n <= kLastShowSlot; n = next++) {
      Screen.PictureTable[static_cast<size_t>(n)] =
          DecodePicture(kPictureWidth, kPictureHeight, PictureStream(n).data());
    }
  };
  // Start-up waits on these decodes, so a second core shares them. A machine (or a browser
  // build) without threads, or one that refuses a new one, decodes them all here.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  if (std::thread::hardware_concurrency() > 1) {
    try {
      std::thread helper(decode);
      decode();
      helper.join();
      return;
    } catch (const std::system_error&) {
      // No thread: fall through and decode the rest on this one.
    }
  }
#endif
  decode();
}

void SetupGlowField() {
  Timeline.Field = std::make_unique<GlowField>();
  if (!Timeline.Field->Setup()) {
    Timeline.Field.reset();  // the show then runs without its background
    return;
  }
  Timeline.Field->Shade = Tables.ShadeTable;
  Timeline.Field->Texture = GreyTexture.data();
  Timeline.Field->Width = Screen.ScreenWidth;
}

void PrepareScreenPictures() {
  ForgetScreenPictures();
  const size_t screenBytes =
      static_cast<size_t>(Screen.ScreenWidth) * static_cast<size_t>(Screen.ScreenHeight) * 4;
  const bool native = Screen.ScreenWidth == kPictureWidth && Screen.ScreenHeight == kPictureHeight;
  const int scale = native ? 1 : 2;
  const size_t pictureBytes =
      static_cast<size_t>(kPictureWidth * scale) * static_cast<size_t>(kPictureHeight * scale) * 4;
  for (size_t slot = 0; slot < Screen.PictureTable.size(); ++slot) {
    Timeline.ScreenPictures[slot] = Screen.PictureTable[slot];
  }
  Timeline.PictureScale = scale;
  // The blend works in steps of 8 bytes; both sizes are multiples of 8 in every real mode.
  Timeline.ScreenPictureBytes =
      static_cast<uint32_t>(std::min(screenBytes, pictureBytes) & ~size_t{7});
}

void ComposeFrame() {
  const int32_t order = Show.MusicOrder;
  const int32_t row = Show.MusicRow;
  if (order > 0 && Timeline.Field != nullptr) {
    GlowField& field = *Timeline.Field;
    Timeline.GlowIntensity = NextGlowIntensity(order, row, Timeline.GlowIntensity);
    field.Update(GlowTime(Show.MusicTime), GlowUpdateIntensity(Timeline.GlowIntensity));
    if (order == 2) MixIntensityMap(field);
    field.Render(Screen.ScreenBuffer);
  }
  BlendSlot(FlashKeep(Show.MusicVU), FlashSlot(order, row));
  const int fade = FadeSlot(order, row);
  if (fade != 0) BlendSlot(FadeWeight(row), fade);
}

void ReleaseShow() {
  for (uint32_t*& picture : Screen.PictureTable) {
    std::free(picture);
    picture = nullptr;
  }
  ForgetScreenPictures();
  std::free(Tables.ContrastTable);
  Tables.ContrastTable = nullptr;
  std::free(Tables.ShadeTable);
  Tables.ShadeTable = nullptr;
  Timeline.Field.reset();
  Timeline.GlowIntensity = 0;
}

ShowOperations KetShow() {
  return {.PrepareShow = PrepareShow,
          .ComposeFrame = ComposeFrame,
          .ReleaseShow = ReleaseShow,
          .End = ShowEnd{.Order = kShowEndOrder, .Row = 0}};
}

}  // namespace ket
