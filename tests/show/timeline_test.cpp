// ComposeFrame against an independent reconstruction of each frame: a second GlowField fed
// the intensity and time the score calls for, the IntensityMap mix written out, and the
// blends done byte by byte on synthetic pictures read at the screen's scale.
#include "show/timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "embed/GreyTexture.h"
#include "embed/IntensityMap.h"
#include "embed/Logo.h"
#include "showfx/glow_field.h"

namespace ket {
namespace {

// Slot n's synthetic picture: a colour per slot, with x and y in the other channels so that
// a misplaced, mis-scaled or wrong picture shows in the frame.
uint32_t SyntheticPixel(int slot, int32_t x, int32_t y) {
  // The slot colour 19 * slot + 7 runs from 26 for slot 1 to 235 for slot 12, so no two slots
  // share it. The x channel repeats every 256 columns and the top byte stays 0.
  return static_cast<uint32_t>((slot * 19 + 7) & 255) << 16 | static_cast<uint32_t>(x & 255) << 8 |
         static_cast<uint32_t>((3 * y + slot) & 255);
}

struct Frame {
  int32_t order, row, timeMs;
  float vu;
  int32_t glowIntensity;  // Timeline.GlowIntensity after the frame
};

// The parameter is the screen width: 320 gives 320x240 at scale 1, 640 gives 640x480 at scale 2.
// The reference field stands beside Timeline.Field and must see the same updates in the same
// order, or the two grids part.
class TimelineTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ResetSharedState();
    width = GetParam();
    height = width * 3 / 4;
    scale = width / kPictureWidth;
    screen.assign(static_cast<size_t>(width * height), 0);
    Screen.ScreenWidth = width;
    Screen.ScreenHeight = height;
    Screen.ScreenBuffer = screen.data();
    BuildShowTables();
    for (int slot = 1; slot <= 12; ++slot) {
      // Exactly one picture's bytes, so a blend that reads past its end trips the sanitizer.
      auto* p = static_cast<uint32_t*>(std::malloc(kPictureWidth * kPictureHeight * 4));
      for (int32_t y = 0; y < kPictureHeight; ++y) {
        for (int32_t x = 0; x < kPictureWidth; ++x)
          p[y * kPictureWidth + x] = SyntheticPixel(slot, x, y);
      }
      Screen.PictureTable[static_cast<size_t>(slot)] = p;
    }
    SetupGlowField();
    ASSERT_NE(Timeline.Field, nullptr);
    // Runs after the loop above because ScreenPictures takes its pointers from PictureTable.
    PrepareScreenPictures();
    ASSERT_TRUE(reference.Setup());
    // Borrowed from Tables, so the reference must not render once ReleaseShow has run.
    reference.Shade = Tables.ShadeTable;
    reference.Texture = GreyTexture.data();
    reference.Width = width;
  }

  void TearDown() override {
    ReleaseShow();
    ResetSharedState();
  }

  // Expected frame: the reference field (when the order draws it) and the blends.
  std::vector<uint32_t> Expected(const Frame& f, int32_t passedIntensity) {
    std::vector<uint32_t> out(screen.size(), 0);
    if (f.order > 0) {
      // The single constant lies just under 0.01, so 1100 ms gives 10 and not 11, while 1201 ms
      // gives 12.
      reference.Update(
          static_cast<int32_t>(static_cast<double>(f.timeMs) * static_cast<double>(0.01f)),
          passedIntensity);
      // The mix sits between Update and Render, so this frame already shows it. It touches the
      // first of every three grid values.
      if (f.order == 2) {
        for (int k = 0; k < 1200; ++k) {
          const uint32_t old = static_cast<uint32_t>(reference.Grid[3 * k]);
          // One sixteenth of the map value, scaled by 65536, joins fifteen sixteenths of the old
          // value. From 0, a map value of 255 gives 16711680 >> 4 = 1044480; an old value already
          // at 255 << 16 stays put.
          reference.Grid[3 * k] = static_cast<int32_t>(
              ((uint32_t{IntensityMap[static_cast<size_t>(k)]} << 16) + 15 * old) >> 4);
        }
      }
      reference.Render(out.data());
    }
    // The flash goes first and the fade is laid over its result; swapping them would change the
    // pixels.
    Blend(out, FlashKeepOf(f.vu), FlashSlotOf(f));
    const int fade = FadeSlotOf(f);
    // The weight restarts every 16 rows: row 40 gives 255 - 8 * 11 = 167, and row 15 the lowest,
    // 90.
    if (fade != 0) Blend(out, 255u - static_cast<uint32_t>(f.row % 16) * 11u, fade);
    return out;
  }

  static uint32_t FlashKeepOf(float vu) {
    // A level of 0.25 gives 8 * 8 = 64; 0.5 gives 256, which is capped at 255 before the
    // conversion.
    const double s = static_cast<double>(vu) * 32.0;
    const double k = s * s;
    return k >= 255.0 ? 255u : static_cast<uint32_t>(k);
  }
  // The picture changes every 16 rows and stays within 6 to 9: order 2 row 17 gives 6 + (2 + 1) %
  // 4 = 9.
  static int FlashSlotOf(const Frame& f) { return 6 + (f.order + (f.row / 16) % 2) % 4; }
  static int FadeSlotOf(const Frame& f) {
    if (f.order == 0) return f.row >= 32 ? 10 : 0;
    if (f.order == 1) return f.row < 32 ? 11 : 12;
    // Orders 6 to 9 cycle through three neighbouring slots among 1 to 5. Order 7 row 33 gives 1 +
    // (2 + 7) % 5 = 5.
    if (f.order >= 6 && f.order <= 9) return 1 + ((f.row / 16) % 3 + f.order) % 5;
    return 0;
  }

  void Blend(std::vector<uint32_t>& out, uint32_t keep, int slot) const {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Each picture pixel covers a scale by scale block, so column 639 of the wide screen reads
        // picture column 319.
        const uint32_t p = SyntheticPixel(slot, x / scale, y / scale);
        uint32_t& b = out[static_cast<size_t>(y * width + x)];
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const uint32_t pb = (p >> shift) & 255, bb = (b >> shift) & 255;
          // The weights sum to 255 but the shift divides by 256, so white over white gives 65025
          // >> 8 = 254. No byte can carry into its neighbour.
          r |= ((pb * (255 - keep) + bb * keep) >> 8) << shift;
        }
        b = r;
      }
    }
  }

  int32_t width = 0, height = 0, scale = 1;
  std::vector<uint32_t> screen;
  GlowField reference;
};

TEST_P(TimelineTest, FramesFollowTheScore) {
  // One run through the orders; the intensity carried from frame to frame matters in order 1.
  const Frame frames[] = {
      {0, 0, 0, 0.0f, 0},         {0, 20, 500, 0.1f, 0},     {0, 40, 1000, 0.25f, 0},
      {1, 0, 1100, 0.4f, 200},    {1, 2, 1150, 0.0f, 179},   {1, 3, 1201, 0.3f, 161},
      {1, 33, 1500, 0.6f, 200},   {1, 40, 1600, 0.05f, 179}, {1, 41, 1650, 0.2f, 161},
      {2, 0, 2000, 0.2f, 255},    {2, 5, 2050, 0.45f, 255},  {2, 17, 2100, 0.0f, 255},
      {3, 0, 3000, 0.7f, 256},    {5, 63, 5000, 0.1f, 130},  {6, 16, 6000, 0.15f, 224},
      {7, 33, 7000, 0.0f, 190},   {9, 48, 9000, 0.0f, 160},  {11, 130, 11000, 0.3f, -4},
      {12, 0, 12000, 0.45f, 256},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(::testing::Message() << "order " << f.order << " row " << f.row);
    // The blends mix with what the buffer holds, and order 0 draws no field over it, so the last
    // frame must be wiped first.
    std::fill(screen.begin(), screen.end(), 0u);
    Show.MusicOrder = f.order;
    Show.MusicRow = f.row;
    Show.MusicTime = f.timeMs;
    Show.MusicVU = f.vu;
    ComposeFrame();
    EXPECT_EQ(Timeline.GlowIntensity, f.glowIntensity);
    // From order 3 on the stored value is 256 - 2 * row and may leave the byte range: 256 passes
    // as 255, and -4 as 0.
    const int32_t passed =
        f.glowIntensity < 0 ? 0 : (f.glowIntensity > 255 ? 255 : f.glowIntensity);
    const std::vector<uint32_t> expected = Expected(f, passed);
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
      // The counter advances only on a differing pixel, so first keeps the earliest one.
      if (screen[i] != expected[i] && mismatches++ == 0) first = i;
    }
    EXPECT_EQ(mismatches, 0u) << "first at pixel " << first << ": " << std::hex << screen[first]
                              << " instead of " << expected[first];
    // Stops the run at the first difference, since the grids carry over and later frames would
    // fail for the same cause.
    ASSERT_EQ(0, std::memcmp(Timeline.Field->Grid, reference.Grid, kGlowElements * 4));
  }
}

TEST_P(TimelineTest, OrderZeroLeavesTheGlowFieldAlone) {
  Timeline.Field->Update(5, 255);  // some state that an Update or Render would change
  // Copied before ComposeFrame, because the field's own grid is what might change.
  const std::vector<int32_t> grid(Timeline.Field->Grid, Timeline.Field->Grid + kGlowElements);
  Timeline.GlowIntensity = 77;
  Show = ShowState{};
  Show.MusicOrder = 0;
  Show.MusicRow = 10;
  Show.MusicVU = 1.0f;  // keep 255: the flash leaves black almost black
  ComposeFrame();
  EXPECT_EQ(Timeline.GlowIntensity, 77);
  EXPECT_TRUE(std::equal(grid.begin(), grid.end(), Timeline.Field->Grid));
  // Black blended with keep 255 stays black; the picture weighs 0.
  for (uint32_t p : screen) ASSERT_EQ(p, 0u);
}

TEST_P(TimelineTest, BlendsCoverTheWholeScreenAndNoMore) {
  EXPECT_EQ(Timeline.ScreenPictureBytes, static_cast<uint32_t>(width * height * 4));
  EXPECT_EQ(Timeline.PictureScale, scale);
  for (int slot = 1; slot <= 12; ++slot) {
    // The pictures themselves, doubled as they are blended in the larger modes.
    EXPECT_EQ(Timeline.ScreenPictures[static_cast<size_t>(slot)],
              Screen.PictureTable[static_cast<size_t>(slot)]);
  }
  EXPECT_EQ(Timeline.ScreenPictures[0], nullptr);
  EXPECT_EQ(Timeline.ScreenPictures[13], nullptr);
}

TEST_P(TimelineTest, AnEmptySlotIsNotBlended) {
  std::free(Screen.PictureTable[7]);
  Screen.PictureTable[7] = nullptr;
  // ScreenPictures still holds the freed pointer until this call refreshes it.
  PrepareScreenPictures();
  Show = ShowState{};
  Show.MusicOrder = 0;
  // Row 16 of order 0 gives 6 + (0 + 1) % 4 = 7, and being below row 32 it has no fade that could
  // colour the screen.
  Show.MusicRow = 16;  // flashes slot 7
  ComposeFrame();
  for (uint32_t p : screen) ASSERT_EQ(p, 0u);
}

TEST_P(TimelineTest, ReleaseFreesEverythingAndMayRunTwice) {
  ReleaseShow();
  for (uint32_t* p : Screen.PictureTable) EXPECT_EQ(p, nullptr);
  for (const uint32_t* p : Timeline.ScreenPictures) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Timeline.ScreenPictureBytes, 0u);
  EXPECT_EQ(Tables.ShadeTable, nullptr);
  EXPECT_EQ(Tables.ContrastTable, nullptr);
  EXPECT_EQ(Timeline.Field, nullptr);
  // The second call finds every pointer null, and TearDown adds a third.
  ReleaseShow();
}

TEST_P(TimelineTest, LogoSitsUnscaledInTheTopLeftCorner) {
  // A nonzero filler, so that a stray write of black outside the logo would show too.
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  std::fill(screen.begin(), screen.end(), kUntouched);
  DrawLogo();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The multiplication repeats one grey value in three channels: 0x80 becomes 0x808080.
      const uint32_t want =
          x < 128 && y < 20 ? Logo[static_cast<size_t>(y * 128 + x)] * 0x010101u : kUntouched;
      ASSERT_EQ(screen[static_cast<size_t>(y * width + x)], want) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothSizes, TimelineTest, ::testing::Values(320, 640),
                         [](const auto& size) { return std::to_string(size.param) + "wide"; });

TEST(KetShow, EndsAtItsFirstFrameOfOrderTwelve) {
  const ShowOperations show = KetShow();
  ASSERT_TRUE(show.End.has_value());
  // Orders past 12 must end the show as well, so a jump over order 12 cannot keep it running; a
  // negative order does not end it.
  for (const auto& [order, ends] :
       {std::pair{0, false}, {11, false}, {12, true}, {13, true}, {255, true}, {-1, false}}) {
    EXPECT_EQ(EndsShow(*show.End, order, 0), ends) << "order " << order;
  }
}

}  // namespace
}  // namespace ket
