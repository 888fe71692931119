// PrepareShow on an opened (scripted) display: the Logo frame is presented once, before any
// picture is decoded; then the tables, the twelve embedded pictures in slots 1 to 12 and
// the GlowField are in place, and ReleaseShow takes them all back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "doubles/scripted.h"
#include "picture/picture.h"
#include "show/timeline.h"
#include "showassets/show_assets.h"
#include "showfx/glow_field.h"

namespace ket {
namespace {

class PrepareShowTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    platform = std::make_unique<testing::ScriptedPlatform>(&DisplayResources());
    if (GetParam() == 320) {
      platform->Os.DialogInputs = {{testing::DialogInput::Click, kButton320x240},
                                   {testing::DialogInput::Enter, 0}};
    } else {
      platform->Os.DialogInputs = {{testing::DialogInput::Enter, 0}};
    }
    RegisterMainWindow();
    ASSERT_EQ(OpenDisplay(Display.MainWindow, Display.Instance), 0);
    Screen.ScreenWidth = GetScreenWidth();
    Screen.ScreenHeight = GetScreenHeight();
    Screen.ScreenBuffer = GetScreenBuffer();
    ASSERT_EQ(Screen.ScreenWidth, GetParam());
    std::memset(Screen.ScreenBuffer, 0,
                static_cast<size_t>(Screen.ScreenWidth * Screen.ScreenHeight) * 4);
    platform->Log.Clear();
  }
  void TearDown() override {
    ReleaseShow();
    CloseDisplay(Display.MainWindow);
    platform.reset();
    ResetDisplayState();
    ResetSharedState();
  }
  std::unique_ptr<testing::ScriptedPlatform> platform;
};

TEST_P(PrepareShowTest, PresentsTheLogoThenBuildsTheMaterial) {
  PrepareShow();
  // One frame presented: lock, unlock, flip, and nothing else on the display.
  const auto presented = platform->Log.Matching({"back.", "front."});
  ASSERT_EQ(presented.size(), 3u) << ::testing::PrintToString(platform->Log.Calls());
  // What reached the back buffer is the Logo in the corner on black, at 32 bits.
  const testing::ScriptedSurface& back = *platform->Device.Object()->Back();
  const int32_t width = Screen.ScreenWidth;
  for (int32_t y = 0; y < Screen.ScreenHeight; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t p = 0;
      std::memcpy(&p, &back.Memory[static_cast<size_t>(y * back.Pitch + 4 * x)], 4);
      const uint32_t want =
          x < 128 && y < 20 ? Logo[static_cast<size_t>(y * 128 + x)] * 0x010101u : 0u;
      ASSERT_EQ(p, want) << x << "," << y;
    }
  }

  ASSERT_NE(Tables.ShadeTable, nullptr);
  ASSERT_NE(Tables.ContrastTable, nullptr);
  EXPECT_EQ(Tables.ShadeTable[128 * 256 + 180], 253);  // a known entry of each table
  EXPECT_EQ(Tables.ContrastTable[1 * 256 + 22], 242);
  for (int slot = 0; slot < kPictureSlots; ++slot) {
    uint32_t* picture = Screen.PictureTable[static_cast<size_t>(slot)];
    if (slot < 1 || slot > 12) {
      EXPECT_EQ(picture, nullptr) << slot;
      continue;
    }
    ASSERT_NE(picture, nullptr) << slot;
    uint32_t* expected = DecodePicture(320, 240, PictureStream(slot).data());
    EXPECT_EQ(0, std::memcmp(picture, expected, 320 * 240 * 4)) << slot;
    std::free(expected);
  }
  ASSERT_NE(Timeline.Field, nullptr);
  EXPECT_EQ(Timeline.Field->Shade, Tables.ShadeTable);
  EXPECT_EQ(Timeline.Field->Texture, GreyTexture.data());
  EXPECT_EQ(Timeline.Field->Width, Screen.ScreenWidth);
  EXPECT_EQ(Timeline.ScreenPictureBytes, static_cast<uint32_t>(width * Screen.ScreenHeight * 4));
}

INSTANTIATE_TEST_SUITE_P(BothSizes, PrepareShowTest, ::testing::Values(320, 640),
                         [](const auto& size) { return std::to_string(size.param) + "wide"; });

}  // namespace
}  // namespace ket
