// The offscreen display opened through the show's own set-up: every size and depth a capture
// takes comes out of OpenDisplay with its mode, a flipping pair and a ScreenBuffer, presents
// through the depth's conversion at the padded pitch, and a failing set-up is reported as
// the show reports it.
#include "capture/capture_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/outputs.h"
#include "common/screen.h"
#include "display/display.h"
#include "platform/platform.h"

namespace ket {
namespace {

TEST(CaptureDisplay, OpensEverySizeAndDepthThroughTheShowsSetUp) {
  struct Case {
    int32_t width, height, depth, pitch;
    std::vector<uint8_t> pixel;  // 0x00123456 as the surface holds it
  };
  const std::vector<Case> cases = {
      {320, 240, 15, 640, {0xCA, 0x08}},
      {640, 480, 16, 1280, {0xAA, 0x11}},
      {320, 240, 24, 960, {0x56, 0x34, 0x12}},
      {640, 480, 24, 1920, {0x56, 0x34, 0x12}},
      {640, 480, 32, 2560, {0x56, 0x34, 0x12, 0x00}},
  };
  const PlatformState before = Platform;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.depth));
    {
      CaptureDisplay display(c.width, c.height, c.depth, "test");
      ASSERT_TRUE(display.Opened());
      EXPECT_NE(Display.DirectDraw, nullptr);
      EXPECT_NE(Display.FrontBuffer, nullptr);
      EXPECT_NE(Display.BackBuffer, nullptr);
      EXPECT_EQ(Display.ScreenDepth, c.depth);
      EXPECT_EQ(Screen.ScreenWidth, c.width);
      EXPECT_EQ(Screen.ScreenHeight, c.height);
      ASSERT_EQ(Screen.ScreenBuffer, Display.ScreenBuffer);
      const size_t pixels = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
      for (size_t i = 0; i < pixels; ++i) ASSERT_EQ(Screen.ScreenBuffer[i], 0u);
      Screen.ScreenBuffer[pixels - 1] = 0x00123456u;  // the last pixel of the last row
      display.Present();
      EXPECT_EQ(display.Pitch(), c.pitch);
      const uint8_t* last = display.Pixels() + static_cast<size_t>(c.pitch) * (c.height - 1) +
                            (c.width - 1) * c.pixel.size();
      EXPECT_EQ(std::vector<uint8_t>(last, last + c.pixel.size()), c.pixel);
      EXPECT_EQ(display.Pixels()[0], 0u);
    }
    // Closed again, and the process's own platform back in place.
    EXPECT_EQ(Display.DirectDraw, nullptr);
    EXPECT_EQ(Screen.ScreenBuffer, nullptr);
    EXPECT_EQ(Platform.Os, before.Os);
    EXPECT_EQ(Platform.Display, before.Display);
  }
}

// What the capture keeps of a presented frame: the surface read back at its depth gives the
// colours that depth shows, short fields widened; a depth with no layout gives no picture,
// not one read as if it were another depth.
TEST(CaptureDisplay, TheSurfaceReadsBackAtItsDepth) {
  struct Case {
    int32_t depth;
    std::vector<uint8_t> rgb;  // 0x00123456 after the depth's conversion
  };
  const std::vector<Case> cases = {
      {15, {0x10, 0x31, 0x52}},
      {16, {0x10, 0x34, 0x52}},
      {24, {0x12, 0x34, 0x56}},
      {32, {0x12, 0x34, 0x56}},
  };
  constexpr int32_t kWidth = 320, kHeight = 240;
  std::vector<uint8_t> rgb;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    CaptureDisplay display(kWidth, kHeight, c.depth, "test");
    ASSERT_TRUE(display.Opened());
    Screen.ScreenBuffer[kWidth * kHeight - 1] = 0x00123456u;
    display.Present();
    ASSERT_TRUE(SurfaceToRgb(c.depth, display.Pixels(), display.Pitch(), kWidth, kHeight, rgb));
    ASSERT_EQ(rgb.size(), size_t{kWidth} * kHeight * 3);
    EXPECT_EQ(std::vector<uint8_t>(rgb.end() - 3, rgb.end()), c.rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), std::vector<uint8_t>(3, 0));
    EXPECT_FALSE(SurfaceToRgb(8, display.Pixels(), display.Pitch(), kWidth, kHeight, rgb));
    EXPECT_TRUE(rgb.empty());
    std::vector<uint32_t> words(1, 0);
    EXPECT_FALSE(SurfaceToWords(8, display.Pixels(), display.Pitch(), kWidth, kHeight, words));
    EXPECT_TRUE(words.empty());
  }
}

TEST(CaptureDisplay, AFailedSetUpIsReportedAsOnScreen) {
  ResetDisplayState();
  Display.Allocate = [](size_t) -> void* { return nullptr; };
  ::testing::internal::CaptureStderr();
  {
    CaptureDisplay display(320, 240, 32, "test");
    EXPECT_FALSE(display.Opened());
    EXPECT_EQ(Screen.ScreenBuffer, nullptr);
  }
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines, "test: dx error: malloc sucks\ntest: DDraw Error\n");
  ResetDisplayState();
}

}  // namespace
}  // namespace ket
