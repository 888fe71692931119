#include "show/timeline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "common/bands.h"
#include "picture/picture.h"
#include "show/score.h"
#include "showassets/show_assets.h"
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

// The frame is composed in bands of whole rows, shared between the cores (common/bands.h):
// each band draws its rows of the glow field and then blends both pictures into them while
// they are still in the core's cache. Six bands of 80 rows at 640x480.
constexpr int32_t kFrameBands = 6;
// A band starts on a multiple of 16 rows: a whole row of the largest glow blocks, and an even
// row, where a doubled picture's row starts.
constexpr int32_t kBandRowUnit = 16;

// The blends run over the ScreenBuffer as one line of bytes, in steps of 8 bytes, or of a
// doubled row pair (one picture row) when the picture is doubled. A band's blends cover the
// bytes of its rows, which needs every band's first row to start such a step, and the glow
// field drawn at the screen's pitch. Both hold in both modes; a screen where they do not is
// composed as one band.
struct BandLayout {
  int32_t Count = 1;
  int32_t Width = 0;   // the canvas's, in pixels
  int32_t Height = 0;  // the canvas's, in rows

  // The first canvas row of a band (Height for band Count).
  int32_t FirstRow(int32_t band) const {
    if (band >= Count) return Height;
    const int64_t row = static_cast<int64_t>(Height) * band / Count;
    return static_cast<int32_t>(row) / kBandRowUnit * kBandRowUnit;
  }
  // The first blended byte of a band (the blends' end for band Count).
  std::size_t FirstByte(int32_t band) const {
    const std::size_t rowBytes = static_cast<std::size_t>(Width) * 4;
    return std::min(static_cast<std::size_t>(FirstRow(band)) * rowBytes,
                    static_cast<std::size_t>(Timeline.ScreenPictureBytes));
  }
};

// Bytes of a doubled row pair: one picture row, shown twice at twice its width.
constexpr std::size_t kDoubledRowPairBytes = 2 * (2 * static_cast<std::size_t>(kPictureWidth)) * 4;

BandLayout FrameBands(const GlowField* field, const Target& canvas) {
  BandLayout one{.Count = 1, .Width = canvas.width, .Height = canvas.height};
  if (field != nullptr && field->Width != canvas.width) return one;
  const std::size_t step = Timeline.PictureScale == 1 ? 8 : kDoubledRowPairBytes;
  const std::size_t unitBytes =
      static_cast<std::size_t>(kBandRowUnit) * static_cast<std::size_t>(canvas.width) * 4;
  if (unitBytes % step == 0) one.Count = kFrameBands;
  return one;
}

// Blends bytes [first, end) of the picture of `slot`, at screen scale, into the canvas with
// weight `keep` for what the canvas already holds. first starts a blend step (BandLayout),
// so the bytes are those a blend of the whole canvas gives them.
void BlendSlot(const Target& canvas, uint32_t keep, int slot, std::size_t first, std::size_t end) {
  const uint32_t* picture = Timeline.ScreenPictures[static_cast<size_t>(slot)];
  if (picture == nullptr || first >= end) return;
  uint8_t* target = reinterpret_cast<uint8_t*>(canvas.pixels) + first;
  if (Timeline.PictureScale == 1) {
    BlendPicture(keep, reinterpret_cast<const uint8_t*>(picture) + first, target, end - first);
  } else {
    const std::size_t pictureRow = first / kDoubledRowPairBytes;
    BlendDoubledPicture(keep, picture + pictureRow * kPictureWidth, kPictureWidth, target,
                        end - first);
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

void AdvanceFrame(const MusicPosition& music) {
  const int32_t order = music.MusicOrder;
  if (order <= 0 || Timeline.Field == nullptr) return;
  GlowField& glow = *Timeline.Field;
  Timeline.GlowIntensity = NextGlowIntensity(order, music.MusicRow, Timeline.GlowIntensity);
  glow.Update(GlowTime(music.MusicTime), GlowUpdateIntensity(Timeline.GlowIntensity));
  if (order == 2) MixIntensityMap(glow);
}

void RewindShow() {
  Timeline.GlowIntensity = 0;
  if (Timeline.Field != nullptr && Timeline.Field->Grid != nullptr) {
    std::fill_n(Timeline.Field->Grid, kGlowElements, 0);
  }
}

void ComposeFrame() {
  ComposeFrame(FrameContext{.Canvas = ScreenTarget(), .Position = Show});
}

void ComposeFrame(FrameContext frame) {
  const MusicPosition& music = frame.Position;
  const Target& canvas = frame.Canvas;
  const int32_t order = music.MusicOrder;
  const int32_t row = music.MusicRow;
  // The field's update is one step over the whole grid; only its drawing is shared.
  AdvanceFrame(music);
  const GlowField* field = nullptr;
  if (order > 0 && Timeline.Field != nullptr) {
    Timeline.Field->PrepareRender();
    field = Timeline.Field.get();
  }
  const uint32_t flashKeep = FlashKeep(music.MusicVU);
  const int flash = FlashSlot(order, row);
  const int fade = FadeSlot(order, row);
  const uint32_t fadeKeep = fade != 0 ? FadeWeight(row) : 0;
  const BandLayout bands = FrameBands(field, canvas);
  RunBands(bands.Count, [&](int32_t band) {
    if (field != nullptr) {
      const int32_t block = field->BlockSize();
      // The last band draws every block row left, as a whole Render would.
      const int32_t endRow =
          band + 1 == bands.Count ? kGlowBlockRows : bands.FirstRow(band + 1) / block;
      field->RenderRows(canvas.pixels, bands.FirstRow(band) / block, endRow, BandWorker());
    }
    const std::size_t first = bands.FirstByte(band), end = bands.FirstByte(band + 1);
    BlendSlot(canvas, flashKeep, flash, first, end);
    if (fade != 0) BlendSlot(canvas, fadeKeep, fade, first, end);
  });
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
          .ComposeFrame = [](FrameContext frame) { ComposeFrame(frame); },
          .ReleaseShow = ReleaseShow,
          .End = ShowEnd{.Order = kShowEndOrder, .Row = 0},
          .AdvanceFrame = AdvanceFrame,
          .RewindShow = RewindShow};
}

}  // namespace ket
