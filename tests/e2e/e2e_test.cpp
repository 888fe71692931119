// The test show on the real SDL platform under a private X server (Xvfb, with openbox as
// the window manager), driven by real key presses, mouse clicks and close requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "doubles/tiny_module.h"
#include "e2e/xserver.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = XServer::kWidth;
constexpr int kScreenHeight = XServer::kHeight;

class E2eTest : public ::testing::Test {
 protected:
  E2eTest() {
    directory_ = fs::temp_directory_path() /
                 ("ket_e2e_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
  }

  ~E2eTest() override {
    Stop(show_);
    x_.reset();
    if (!HasFailure()) fs::remove_all(directory_);
  }

  void StartDisplay(int width = kScreenWidth, int height = kScreenHeight) {
    x_ = std::make_unique<XServer>(directory_, width, height);
    ASSERT_TRUE(x_->Start(true)) << x_->Error();
  }

  void WriteModule(int orders, int rows, int speed, int tempo) {
    ASSERT_TRUE(
        WriteFile((directory_ / "vorn.it").string(), MakeTinyModule(orders, rows, speed, tempo)));
  }

  void StartShow() {
    show_ = Spawn({KET_E2E_SHOW}, directory_, directory_ / "show.out", directory_ / "show.err");
  }

  std::optional<int> WaitForShow(std::chrono::milliseconds timeout) {
    std::optional<int> code = WaitFor(show_, timeout);
    if (code) show_ = 0;
    return code;
  }

  std::string Out() const { return ReadText(directory_ / "show.out"); }
  std::string Err() const { return ReadText(directory_ / "show.err"); }

  std::vector<uint8_t> Screenshot() { return x_->Screenshot(); }
  static uint32_t PixelAt(const std::vector<uint8_t>& shot, int x, int y) {
    return XServer::PixelAt(shot, x, y);
  }

  // The test show's pattern, scaled by `scale` and letterboxed on the screen.
  void ExpectPattern(const std::vector<uint8_t>& shot, int width, int height) {
    ASSERT_EQ(shot.size(), static_cast<size_t>(kScreenWidth * kScreenHeight * 3));
    const int scale = std::min(kScreenWidth / width, kScreenHeight / height);
    const int top = (kScreenHeight - height * scale) / 2;
    const int left = (kScreenWidth - width * scale) / 2;
    EXPECT_EQ(PixelAt(shot, kScreenWidth / 2, top / 2), 0u) << "bar above";
    EXPECT_EQ(PixelAt(shot, kScreenWidth / 2, kScreenHeight - 1 - top / 2), 0u) << "bar below";
    const int stripeRow = top + (height / 4) * scale;
    for (int x = 0; x < 4 * scale; ++x) {
      const uint32_t expected = ((x - left) / scale) % 2 == 0 ? 0xFFFFFFu : 0u;
      EXPECT_EQ(PixelAt(shot, left + x, stripeRow), expected) << "column " << x;
    }
    EXPECT_EQ(PixelAt(shot, kScreenWidth / 2, top + (3 * height / 4) * scale), 0x123456u);
  }

  fs::path directory_;
  std::unique_ptr<XServer> x_;
  pid_t show_ = 0;
};

TEST_F(E2eTest, DefaultModeFromEnterAndEscapeEndsTheShow) {
  StartDisplay();
  WriteModule(3, 64, 6, 125);  // never reaches order 12 by itself
  StartShow();
  const std::string dialog = VisibleKetWindow();
  ASSERT_FALSE(dialog.empty()) << Err();

  // Escape leaves the dialog open.
  PressKey(dialog, "Escape");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(VisibleKetWindow(), dialog);
  EXPECT_EQ(Out().find("first frame"), std::string::npos);

  PressKey(dialog, "Return");
  ASSERT_TRUE(Eventually([&] { return Out().find("first frame") != std::string::npos; }, 30s))
      << Out() << Err();
  EXPECT_NE(Out().find("first frame 640x480 at 32 bits"), std::string::npos) << Out();
  std::this_thread::sleep_for(1s);
  ExpectPattern(Screenshot(), 640, 480);

  PressKey(VisibleKetWindow(), "Escape");
  EXPECT_EQ(WaitForShow(30s), 0) << Err();
  EXPECT_NE(Out().find("released after"), std::string::npos) << Out();
}

TEST_F(E2eTest, ClickedChoicesGive320x240At24BitsAndACloseRequestEndsIt) {
  StartDisplay();
  WriteModule(3, 64, 6, 125);
  StartShow();
  const std::string dialog = VisibleKetWindow();
  ASSERT_FALSE(dialog.empty()) << Err();
  // Inside "24bpp" (7, 86), "320x240" (58, 87) and START (124, 85; 50 x 16) in dialog units
  // of 1.5 x 1.625 pixels.
  for (const char* at : {"17 148", "93 149", "223 151"}) {
    // Focus and pointer first, so the dialog has seen where the pointer is when it clicks.
    Shell("xdotool windowactivate --sync " + dialog + " mousemove --window " + dialog + " " + at);
    std::this_thread::sleep_for(300ms);
    Shell("xdotool click 1");
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(Eventually([&] { return Out().find("first frame") != std::string::npos; }, 30s))
      << Out() << Err();
  EXPECT_NE(Out().find("first frame 320x240 at 24 bits"), std::string::npos) << Out();
  std::this_thread::sleep_for(1s);
  ExpectPattern(Screenshot(), 320, 240);

  ASSERT_TRUE(Shell("wmctrl -c ket").first);
  EXPECT_EQ(WaitForShow(30s), 0) << Err();
  EXPECT_NE(Out().find("released after"), std::string::npos) << Out();
}

// The dialog answers the keyboard as a Windows dialog does: Tab and Shift+Tab move the
// focus, the arrows move it within a group of radio buttons and check the one reached,
// Space presses the focused control and Enter presses START wherever the focus is.
TEST_F(E2eTest, TheDialogAnswersTheKeyboard) {
  StartDisplay();
  WriteModule(3, 64, 6, 125);
  struct Case {
    const char* keys;  // xdotool key names, pressed in turn
    const char* mode;
  };
  const Case cases[] = {
      {"Tab Tab space Tab space Return", "320x240 at 24 bits"},
      {"Tab Down Return", "640x480 at 24 bits"},
      {"Tab Down Up Return", "640x480 at 32 bits"},
      {"shift+Tab space Return", "320x240 at 32 bits"},
      {"Tab Tab Tab Tab space", "640x480 at 32 bits"},  // round to START; Space presses it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    StartShow();
    const std::string dialog = VisibleKetWindow();
    ASSERT_FALSE(dialog.empty()) << Err();
    Shell("xdotool windowactivate --sync " + dialog);
    std::this_thread::sleep_for(500ms);
    const std::vector<uint8_t> before = Screenshot();
    std::istringstream keys(c.keys);
    bool first = true;
    for (std::string key; keys >> key;) {
      Shell("xdotool key --clearmodifiers " + key);
      std::this_thread::sleep_for(300ms);
      if (first) {
        // The focus is visible: it has left START for the next control.
        EXPECT_NE(Screenshot(), before) << "no visible change of focus after " << key;
        first = false;
      }
    }
    ASSERT_TRUE(Eventually([&] { return Out().find("first frame") != std::string::npos; }, 30s))
        << Out() << Err();
    EXPECT_NE(Out().find(std::string("first frame ") + c.mode), std::string::npos) << Out();
    PressKey(VisibleKetWindow(), "Escape");
    EXPECT_EQ(WaitForShow(30s), 0) << Err();
  }
}

// On a laptop's 1366x768 screen 640x480 at a whole number would be 1x, 62 % of the height:
// it is fitted to the height instead (1.6x, 1024x768) and drawn smoothed, while 320x240 at
// 3x covers 94 % of it and stays sharp (960x720). The screenshots are kept for a look.
TEST_F(E2eTest, TheShowFillsALaptopScreenByTheFitRule) {
  constexpr int kWidth = 1366;
  constexpr int kHeight = 768;
  StartDisplay(kWidth, kHeight);
  WriteModule(3, 64, 6, 125);
  struct Case {
    const char* keys;
    const char* mode;
    int left, top, width, height;
    bool smooth;
  };
  const Case cases[] = {{"Return", "640x480", 171, 0, 1024, 768, true},
                        {"shift+Tab space Return", "320x240", 203, 24, 960, 720, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    StartShow();
    const std::string dialog = VisibleKetWindow();
    ASSERT_FALSE(dialog.empty()) << Err();
    Shell("xdotool windowactivate --sync " + dialog);
    std::istringstream keys(c.keys);
    for (std::string key; keys >> key;) {
      Shell("xdotool key --clearmodifiers " + key);
      std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(Eventually([&] { return Out().find("first frame") != std::string::npos; }, 30s))
        << Out() << Err();
    EXPECT_NE(Out().find(std::string("first frame ") + c.mode), std::string::npos) << Out();
    std::this_thread::sleep_for(1s);
    const std::vector<uint8_t> shot = Screenshot();
    ASSERT_EQ(shot.size(), static_cast<size_t>(kWidth * kHeight * 3));
    const fs::path kept = fs::path(KET_BINARY_DIR) / "screenshots";
    fs::create_directories(kept);
    Shell("import -window root " +
          (kept / ("fit-1366x768-" + std::string(c.mode) + ".png")).string());
    const auto at = [&](int x, int y) { return XServer::PixelAt(shot, x, y, kWidth); };

    // Everything lit lies in the fitted rectangle, and it reaches every edge of it: the
    // stripes' first row at the top, the 0x123456 half at the bottom and both sides.
    int minX = kWidth, minY = kHeight, maxX = -1, maxY = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (at(x, y) == 0) continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    EXPECT_EQ(minX, c.left);
    EXPECT_EQ(minY, c.top);
    EXPECT_EQ(maxX, c.left + c.width - 1);
    EXPECT_EQ(maxY, c.top + c.height - 1);
    EXPECT_EQ(at(kWidth / 2, c.top + c.height * 3 / 4), 0x123456u);

    // Along a row of the one-pixel stripes: sharp, only black and white in runs of the whole
    // scale; smoothed, greys between them.
    const int row = c.top + c.height / 4;
    int greys = 0;
    int misplaced = 0;
    for (int x = c.left; x < c.left + c.width; ++x) {
      const uint32_t p = at(x, row);
      if (p != 0 && p != 0xFFFFFFu) ++greys;
      misplaced += p != (((x - c.left) / 3) % 2 == 0 ? 0xFFFFFFu : 0u);
    }
    if (c.smooth) {
      EXPECT_GT(greys, c.width / 4) << "the stripes are not smoothed";
    } else {
      EXPECT_EQ(greys, 0);
      EXPECT_EQ(misplaced, 0) << "columns not in runs of three";
    }
    PressKey(VisibleKetWindow(), "Escape");
    EXPECT_EQ(WaitForShow(30s), 0) << Err();
  }
}

// WCAG 2.1's relative luminance of an sRGB colour 0xRRGGBB, and the contrast ratio of two.
double Luminance(uint32_t rgb) {
  const auto linear = [](uint32_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb >> 16 & 255) + 0.7152 * linear(rgb >> 8 & 255) +
         0.0722 * linear(rgb & 255);
}
double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every control of the start dialog stands out from the dialog by an edge of at least 3:1
// contrast (WCAG 2.1's rule for controls), checked or not, and the keyboard focus shows as a
// mark of 3:1 against what it covers, as heavy at 192 dots per inch as at 96, in both states
// of a radio button. Measured on the screen's pixels, not on the colours the code names.
TEST_F(E2eTest, EveryDialogControlHasAnOutlineAndAFocusMarkThatStandOut) {
  StartDisplay();
  WriteModule(3, 64, 6, 125);
  struct Control {
    const char* text;
    int x, y, width, height;  // dialog units
  };
  // The template's controls; "24bpp" and "32bpp" share a group, so the arrows reach 24bpp.
  const Control controls[] = {{"START", 124, 85, 50, 16},
                              {"32bpp", 7, 70, 48, 15},
                              {"24bpp", 7, 86, 42, 15},
                              {"320x240", 58, 87, 47, 14}};
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const double scale = dpi / 96.0;
    ASSERT_TRUE(SetXftDpi(dpi));
    StartShow();
    const std::string dialog = VisibleKetWindow();
    ASSERT_FALSE(dialog.empty()) << Err();
    // The client area's place on the screen, and the pointer out of the way.
    const WindowPlace place = PlaceOf(dialog);
    const int left = place.Left;
    const int top = place.Top;
    ASSERT_GE(left, 0);
    Shell("xdotool mousemove 0 0 windowactivate --sync " + dialog);
    std::this_thread::sleep_for(500ms);

    // A control's frame in screen pixels, as the dialog lays its units out.
    struct Box {
      int x0, y0, x1, y1;
    };
    const auto box = [&](const Control& c) {
      return Box{left + static_cast<int>(std::lround(c.x * 1.5 * scale)),
                 top + static_cast<int>(std::lround(c.y * 1.625 * scale)),
                 left + static_cast<int>(std::lround((c.x + c.width) * 1.5 * scale)),
                 top + static_cast<int>(std::lround((c.y + c.height) * 1.625 * scale))};
    };
    // After each key: the screen, with START, 32bpp, 24bpp, 320x240 focused in turn.
    std::vector<std::vector<uint8_t>> shots;
    for (const char* key : {"", "Tab", "Down", "Tab", "space"}) {
      if (*key != '\0') Shell(std::string("xdotool key --clearmodifiers ") + key);
      std::this_thread::sleep_for(400ms);
      shots.push_back(Screenshot());
      // Kept for a look: the dialog at each step.
      const fs::path kept = fs::path(KET_BINARY_DIR) / "screenshots";
      fs::create_directories(kept);
      Shell("import -window " + dialog + " " +
            (kept /
             ("dialog-" + std::to_string(dpi) + "dpi-" + std::to_string(shots.size()) + ".png"))
                .string());
      ASSERT_EQ(shots.back().size(), static_cast<size_t>(kScreenWidth * kScreenHeight * 3));
    }
    // The dialog's own grey, from its bottom-left margin.
    const uint32_t background =
        PixelAt(shots[0], left + static_cast<int>(4 * scale), top + static_cast<int>(170 * scale));
    ASSERT_GT(Luminance(background), 0.5) << std::hex << background;

    // Coming in from the dialog towards a control, the first pixels that are not the dialog
    // grey include one of 3:1 against it: the radio button's disc at its widest row (the
    // disc is what lies furthest left), the button at its middle row and column.
    const auto differs = [&](uint32_t p) { return Contrast(p, background) > 1.05; };
    const auto edgeContrast = [&](const std::vector<uint8_t>& shot, int x, int y, int dx, int dy) {
      while (!differs(PixelAt(shot, x, y))) {
        x += dx;
        y += dy;
      }
      double best = 0;
      for (int step = 0; step < 3 * scale; ++step) {
        best = std::max(best, Contrast(PixelAt(shot, x + step * dx, y + step * dy), background));
      }
      return best;
    };
    for (size_t state = 0; state < shots.size(); ++state) {
      const std::vector<uint8_t>& shot = shots[state];
      for (const Control& c : controls) {
        SCOPED_TRACE(std::string(c.text) + " after key " + std::to_string(state));
        const Box b = box(c);
        if (std::string(c.text) == "START") {
          EXPECT_GE(edgeContrast(shot, b.x0 - 1, (b.y0 + b.y1) / 2, 1, 0), 3.0);
          EXPECT_GE(edgeContrast(shot, (b.x0 + b.x1) / 2, b.y0 - 1, 0, 1), 3.0);
          continue;
        }
        int widestRow = -1;
        int leftmost = b.x1;
        for (int y = b.y0; y < b.y1; ++y) {
          for (int x = b.x0 - 1; x < leftmost; ++x) {
            if (!differs(PixelAt(shot, x, y))) continue;
            leftmost = x;
            widestRow = y;
          }
        }
        ASSERT_GE(widestRow, 0) << "nothing drawn";
        EXPECT_GE(edgeContrast(shot, b.x0 - 1, widestRow, 1, 0), 3.0);
      }
    }

    // The focus mark: between two screens that differ only in which control has the focus,
    // the pixels round the control that change by 3:1 or more. A dotted frame round it at
    // this scale's line width covers about a third of its perimeter times that width.
    struct FocusPair {
      size_t control, focused, unfocused;
    };
    for (const FocusPair& pair :
         {FocusPair{0, 0, 1}, FocusPair{1, 1, 0}, FocusPair{2, 2, 4}, FocusPair{3, 3, 2}}) {
      const Control& c = controls[pair.control];
      SCOPED_TRACE(std::string("focus on ") + c.text);
      const Box b = box(c);
      const int margin = static_cast<int>(6 * scale);
      int marked = 0;
      for (int y = b.y0 - margin; y < b.y1 + margin; ++y) {
        for (int x = b.x0 - margin; x < b.x1 + margin; ++x) {
          marked += Contrast(PixelAt(shots[pair.focused], x, y),
                             PixelAt(shots[pair.unfocused], x, y)) >= 3.0;
        }
      }
      const double perimeter = 2.0 * ((b.x1 - b.x0) + (b.y1 - b.y0));
      EXPECT_GE(marked, 0.3 * perimeter * scale);
    }
    Stop(show_);
    show_ = 0;
  }
}

TEST_F(E2eTest, TheShowEndsByItselfAfterOrderTwelve) {
  StartDisplay();
  WriteModule(14, 8, 2, 255);  // about 20 ms a row, 160 ms an order
  StartShow();
  const std::string dialog = VisibleKetWindow();
  ASSERT_FALSE(dialog.empty()) << Err();
  PressKey(dialog, "Return");
  EXPECT_EQ(WaitForShow(60s), 0) << Err();
  // The first frame past order 11 is the last one; a slow frame may land in order 13.
  const std::string out = Out();
  const size_t at = out.find("at order ");
  ASSERT_NE(at, std::string::npos) << out;
  const int lastOrder = std::atoi(out.c_str() + at + 9);
  EXPECT_GE(lastOrder, 12);
  EXPECT_LE(lastOrder, 13);
}

TEST_F(E2eTest, MissingModuleShowsTheLoadErrorAndExitsWithOne) {
  StartDisplay();
  StartShow();
  // The box's title is found in the window tree; Return dismisses it.
  const std::string box = WindowTitled("fmod load error", 20s);
  ASSERT_FALSE(box.empty()) << Err();
  PressKey(box, "Return");
  EXPECT_EQ(WaitForShow(20s), 1) << Err();
  EXPECT_EQ(Out().find("prepared"), std::string::npos);
}

TEST_F(E2eTest, WithoutADisplayFailuresGoToStandardError) {
  struct Case {
    const char* name;
    bool module;
    int code;
    const char* line;
  };
  // A display set-up that fails has failed: exit 1 after the box, like the music failures.
  for (const Case& c : {Case{"display", true, 1, "directx fukfuk error: cant open\n"},
                        Case{"module", false, 1, "fmod load error: File not found\n"}}) {
    SCOPED_TRACE(c.name);
    fs::remove(directory_ / "vorn.it");
    if (c.module) WriteModule(3, 8, 6, 125);
    StartShow();
    EXPECT_EQ(WaitForShow(20s), c.code) << Err();
    EXPECT_NE(Err().find(c.line), std::string::npos) << Err();
    EXPECT_EQ(Out().find("prepared"), std::string::npos);
  }
}

}  // namespace
}  // namespace ket::testing
