/*
 * Checks how 32-bit pixels reach device and export layouts. The plain tests call ConvertFrame and
 * the two CopyRect functions on local buffers, while PresentTest opens a scripted display so that
 * PresentFrame reads Display.ScreenBuffer and writes the back surface's Memory. Buffers start
 * filled with a marker byte, so a write outside the expected range shows as a marker that changed.
 * A PresentTest case has to open the display first; that also clears the log, which then holds
 * nothing but the frame's own calls.
 */
#include <gmock/gmock.h>

#include <random>
#include <vector>

#include "common/depth_layout.h"
#include "display/display_fixture.h"

namespace ket::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The length of bytes doubles as the pixel size at that depth, and the test sizes its output
// buffer from it.
struct PixelCase {
  uint32_t pixel;
  int32_t depth;
  std::vector<uint8_t> bytes;  // in memory order
};

// Worked case, 0x00123456 at 16 bits: red 0x12 >> 3 = 2, green 0x34 >> 2 = 13, blue 0x56 >> 3 =
// 10, packed as 2 << 11 | 13 << 5 | 10 = 0x11AA and stored low byte first as AA 11.
TEST(ConvertFrameTest, PixelLayoutsAtEveryDepth) {
  const std::vector<PixelCase> cases = {
      {0x00FFFFFF, 15, {0xFF, 0x7F}},
      {0x00FFFFFF, 16, {0xFF, 0xFF}},
      {0x00FFFFFF, 24, {0xFF, 0xFF, 0xFF}},
      {0x00FFFFFF, 32, {0xFF, 0xFF, 0xFF, 0x00}},
      {0x00808080, 15, {0x10, 0x42}},
      {0x00808080, 16, {0x10, 0x84}},
      {0x00123456, 15, {0xCA, 0x08}},
      {0x00123456, 16, {0xAA, 0x11}},
      {0x00123456, 24, {0x56, 0x34, 0x12}},
      {0xAB123456, 32, {0x56, 0x34, 0x12, 0xAB}},  // the fourth byte goes through
      {0xFF000000, 15, {0x00, 0x00}},              // and is dropped in the packed layouts
      {0xFF000000, 24, {0x00, 0x00, 0x00}},
      {0x00070307, 16, {0x00, 0x00}},  // low bits truncate, never round up
      {0x00F80000, 15, {0x00, 0x7C}},
      {0x0000FC00, 16, {0xE0, 0x07}},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.pixel << " at " << std::dec << c.depth);
    std::vector<uint8_t> out(c.bytes.size() + 2, 0xEE);
    ConvertFrame(&c.pixel, 1, 1, c.depth, out.data(), static_cast<int32_t>(out.size()));
    EXPECT_THAT(std::vector<uint8_t>(out.begin(), out.begin() + c.bytes.size()),
                ElementsAreArray(c.bytes));
    EXPECT_EQ(out[c.bytes.size()], 0xEE);
  }
}

// A few rows, and enough rows (67) for the frame to be converted in bands of uneven height
// on two cores: every row lands at its pitch, whole, and the padding stays as it was.
TEST(ConvertFrameTest, RowsAtThePitchLeaveThePaddingAlone) {
  constexpr int32_t kWidth = 5;
  // A fixed seed gives the same frame on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const int32_t height : {3, 67}) {
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth * height));
    for (uint32_t& p : frame) p = static_cast<uint32_t>(random());
    for (const DepthLayout& layout : kDepthLayouts) {
      const int32_t depth = layout.Depth;
      const auto bytesPerPixel = static_cast<int32_t>(layout.BytesPerPixel);
      // Padded rows, and rows that follow each other without a gap.
      for (int32_t padding : {7, 0}) {
        SCOPED_TRACE(::testing::Message()
                     << height << " rows, " << depth << " bits, padding " << padding);
        const int32_t pitch = kWidth * bytesPerPixel + padding;
        // The eight bytes after the last row catch a write past the end, which matters most with
        // padding 0, where no gap separates rows.
        std::vector<uint8_t> surface(static_cast<size_t>(pitch * height + 8), 0xEE);
        ConvertFrame(frame.data(), kWidth, height, depth, surface.data(), pitch);
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t x = 0; x < kWidth; ++x) {
            std::vector<uint8_t> one(static_cast<size_t>(bytesPerPixel));
            // The expected bytes come from ConvertFrame itself on a 1x1 frame, so this test proves
            // placement only; PixelLayoutsAtEveryDepth pins the values.
            ConvertFrame(&frame[static_cast<size_t>(y * kWidth + x)], 1, 1, depth, one.data(),
                         bytesPerPixel);
            // At 24 bits with padding 7 the pitch is 5 * 3 + 7 = 22, so pixel (2, 3) starts at
            // byte 3 * 22 + 2 * 3 = 72.
            const auto at = surface.begin() + y * pitch + x * bytesPerPixel;
            ASSERT_TRUE(std::equal(one.begin(), one.end(), at)) << x << "," << y;
          }
          for (int32_t i = kWidth * bytesPerPixel; i < pitch; ++i) {
            ASSERT_EQ(surface[static_cast<size_t>(y * pitch + i)], 0xEE) << "row " << y;
          }
        }
        EXPECT_EQ(std::count(surface.end() - 8, surface.end(), 0xEE), 8);
      }
    }
  }
}

class PresentTest : public DisplayTest {
 protected:
  // PitchBytes has to be set before OpenDisplay, because the device hands it to the display object
  // in Create. A pitch of 0 ends up as the exact row size, since SetDisplayMode raises a pitch
  // that is too small. Returns void because ASSERT_EQ needs that.
  void Open(int32_t depth, int32_t resolution, int32_t pitchBytes) {
    device().PitchBytes = pitchBytes;
    os().DialogInputs = {{DialogInput::Enter}};
    RegisterMainWindow();
    log().Set("DialogBoxParamA", -1);  // the choice below stands
    Display.ChosenDepth = depth;
    Display.ChosenResolution = resolution;
    ASSERT_EQ(OpenDisplay(Display.MainWindow, Display.Instance), 0);
    log().Clear();
  }
  std::vector<uint8_t>& Surface() { return device().Object()->Back()->Memory; }
};

TEST_F(PresentTest, LocksConvertsUnlocksAndFlips) {
  Open(24, kResolution320x240, 1024);
  std::fill_n(Display.ScreenBuffer, 320 * 240, 0x00123456u);
  // A different last pixel shows that conversion reaches the end of the last row: its blue byte
  // lies at 239 * 1024 + 319 * 3, the offset with 957 below.
  Display.ScreenBuffer[320 * 240 - 1] = 0x00ABCDEF;
  PresentFrame();
  EXPECT_THAT(log().Calls(), ElementsAre("back.Lock(null, size=108, 0x1, null)",
                                         "back.Unlock(null)", "front.Flip(null, 0x1)"));
  const std::vector<uint8_t>& surface = Surface();
  ASSERT_EQ(surface.size(), 1024u * 240u);
  for (int32_t y = 0; y < 240; ++y) {
    const uint8_t* row = surface.data() + y * 1024;
    EXPECT_EQ(row[0], 0x56);
    EXPECT_EQ(row[1], 0x34);
    EXPECT_EQ(row[2], 0x12);
    // Each row's 960 bytes are written; the 64 bytes after them keep their contents.
    EXPECT_EQ(std::count(row + 960, row + 1024, ScriptedSurface::kUntouched), 64) << y;
  }
  EXPECT_EQ(surface[239 * 1024 + 957], 0xEF);
  EXPECT_EQ(surface[239 * 1024 + 959], 0xAB);
}

// A failed Lock must skip Unlock and writes no debugger line, yet the flip is tried in all three
// cases.
TEST_F(PresentTest, FailuresOnlyWriteDebuggerLines) {
  struct Case {
    const char* name;
    const char* failing;
    DeviceResult result;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"lock",
       "back.Lock",
       kDeviceFailed,
       {"back.Lock(null, size=108, 0x1, null)", "front.Flip(null, 0x1)"}},
      {"unlock",
       "back.Unlock",
       kDeviceFailed,
       {"back.Lock(null, size=108, 0x1, null)", "back.Unlock(null)",
        "OutputDebugStringA(\"BackBuffer->Unlock() Failed!\")", "front.Flip(null, 0x1)"}},
      {"flip",
       "front.Flip",
       kDeviceFailed,
       {"back.Lock(null, size=108, 0x1, null)", "back.Unlock(null)", "front.Flip(null, 0x1)",
        "OutputDebugStringA(\"FrontBuffer->Flip() Failed!\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted results live in the platform's log, so without a new platform one case's failure
    // would carry over into the next.
    Fresh();
    Open(16, kResolution320x240, 0);
    log().Set(c.failing, c.result);
    PresentFrame();
    EXPECT_EQ(log().Calls(), c.calls);
  }
}

// Set keeps failing for all three frames, unlike a queued result. The white frame never reaches
// the surface, so its whole memory keeps the marker.
TEST_F(PresentTest, LostSurfacesKeepWritingTheFlipLine) {
  Open(32, kResolution640x480, 0);
  log().Set("back.Lock", kDeviceSurfaceLost);
  log().Set("front.Flip", kDeviceSurfaceLost);
  std::fill_n(Display.ScreenBuffer, 640 * 480, 0x00FFFFFFu);
  for (int frame = 0; frame < 3; ++frame) PresentFrame();
  EXPECT_THAT(log().Matching({"OutputDebugStringA"}),
              ElementsAre("OutputDebugStringA(\"FrontBuffer->Flip() Failed!\")",
                          "OutputDebugStringA(\"FrontBuffer->Flip() Failed!\")",
                          "OutputDebugStringA(\"FrontBuffer->Flip() Failed!\")"));
  EXPECT_EQ(std::count(Surface().begin(), Surface().end(), ScriptedSurface::kUntouched),
            static_cast<ptrdiff_t>(Surface().size()));
}

// The order is the reverse of ConvertFrame's 24-bit layout, which puts blue first. The source's
// top byte 0xFF is dropped, and the fourth RGBX byte is written as zero.
TEST(CopyRectTest, SinglePixelIsRedFirst) {
  const uint32_t pixel = 0xFF123456;
  std::vector<uint8_t> rgb(4, 0xEE);
  CopyRectToRGB24(rgb.data(), 0, 0, 1, 1, &pixel, 1);
  EXPECT_THAT(rgb, ElementsAre(0x12, 0x34, 0x56, 0xEE));
  std::vector<uint8_t> rgbx(5, 0xEE);
  CopyRectToRGBX32(rgbx.data(), 0, 0, 1, 1, &pixel, 1);
  EXPECT_THAT(rgbx, ElementsAre(0x12, 0x34, 0x56, 0x00, 0xEE));
}

TEST(CopyRectTest, InnerRectanglePacksRowsWithoutGaps) {
  // A 4x3 image whose pixel at (x, y) is 0x00YYXX00 + 1.
  std::vector<uint32_t> image(4 * 3);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) image[y * 4 + x] = (y << 16) | (x << 8) | 1;
  }
  std::vector<uint8_t> rgb(2 * 2 * 3 + 1, 0xEE);
  // Right and bottom are exclusive, and the last argument is the image width in pixels. Pixels
  // (1,1), (2,1), (1,2) and (2,2) come out as y, x, 1.
  CopyRectToRGB24(rgb.data(), 1, 1, 3, 3, image.data(), 4);
  EXPECT_THAT(rgb, ElementsAre(1, 1, 1, 1, 2, 1, 2, 1, 1, 2, 2, 1, 0xEE));
  std::vector<uint8_t> rgbx(2 * 1 * 4 + 1, 0xEE);
  CopyRectToRGBX32(rgbx.data(), 2, 2, 4, 3, image.data(), 4);
  EXPECT_THAT(rgbx, ElementsAre(2, 2, 1, 0, 2, 3, 1, 0, 0xEE));
}

TEST(CopyRectTest, EmptyOrInvertedRectanglesWriteNothing) {
  const uint32_t pixel = 0x00FFFFFF;
  struct Rectangle {
    int32_t left, top, right, bottom;
  };
  // In the last rectangle right - left would overflow int32_t, so emptiness has to come from
  // comparing the edges, not from a computed width.
  for (const Rectangle r : {Rectangle{0, 0, 0, 1}, Rectangle{0, 0, 1, 0}, Rectangle{1, 0, 0, 1},
                            Rectangle{0, 1, 1, 0}, Rectangle{INT32_MAX, 0, INT32_MIN, 1}}) {
    std::vector<uint8_t> out(8, 0xEE);
    CopyRectToRGB24(out.data(), r.left, r.top, r.right, r.bottom, &pixel, 1);
    CopyRectToRGBX32(out.data(), r.left, r.top, r.right, r.bottom, &pixel, 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), 8);
  }
}

}  // namespace
}  // namespace ket::testing
