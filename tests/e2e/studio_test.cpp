// ket-studio under a private X server: seeks by its keys (orders, rows, 16 rows, a typed
// order:row, frame steps there and back, a play and pause), each followed by F12's shot of
// the paused frame, which must be ket-capture --at's PNG of the position it reports, byte for
// byte; and the overlay's Tab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/xserver.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StudioTest : public ::testing::Test {
 protected:
  StudioTest() {
    directory_ = fs::temp_directory_path() /
                 ("ket_studio_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
  }
  ~StudioTest() override {
    if (studio_ != 0) Stop(studio_);
    x_.reset();
    if (!HasFailure()) fs::remove_all(directory_);
  }

  std::string Start() {
    x_ = std::make_unique<XServer>(directory_);
    if (!x_->Start(true)) return "";
    studio_ = Spawn({KET_STUDIO, "--shot", (directory_ / "shot.png").string()}, directory_,
                    directory_ / "studio.out", directory_ / "studio.err");
    return WindowTitled("ket-studio", 30s);
  }

  // The lines "wrote ... at O:R, frame N" so far.
  std::vector<std::smatch> Shots(std::string& text) const {
    text = ReadText(directory_ / "studio.err");
    static const std::regex wrote("wrote .* at ([0-9]+):([0-9]+), frame ([0-9]+)");
    std::vector<std::smatch> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), wrote);
         it != std::sregex_iterator(); ++it) {
      found.push_back(*it);
    }
    return found;
  }

  fs::path directory_;
  std::unique_ptr<XServer> x_;
  pid_t studio_ = 0;
};

TEST_F(StudioTest, FramesAfterKeySeeksAreTheCapturesByteForByte) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << ReadText(directory_ / "studio.err");
  struct Visit {
    const char* Keys;
    const char* Expected;  // order:row, or "" when play decides
  };
  const Visit visits[] = {
      {"Next Next Next Right Right Right Right Right", "3:5"},
      {"Home Next Down", "1:16"},
      {"Up", "1:0"},
      {"g 7 colon 3 2 Return", "7:32"},
      {"period period period comma comma comma", "7:32"},
      {"Prior Prior Left", ""},  // back over an order boundary: the last row of order 4
      {"space", ""},             // plays from there ...
  };
  std::set<std::string> positions;
  std::vector<std::string> reported;
  for (size_t k = 0; k < std::size(visits); ++k) {
    SCOPED_TRACE(visits[k].Keys);
    PressKey(window, visits[k].Keys);
    if (std::string(visits[k].Keys) == "space") {
      std::this_thread::sleep_for(1500ms);
      PressKey(window, "space Right Left");  // ... pauses, and lands on a row's first frame
    }
    PressKey(window, "F12");
    std::string text;
    ASSERT_TRUE(Eventually([&] { return Shots(text).size() == k + 1; }, 20s)) << text;
    const std::smatch shot = Shots(text).back();
    const std::string at = shot[1].str() + ":" + shot[2].str();
    if (*visits[k].Expected != 0) {
      EXPECT_EQ(at, visits[k].Expected);
    }
    std::printf("%s -> %s, frame %s\n", visits[k].Keys, at.c_str(), shot[3].str().c_str());
    fs::copy_file(directory_ / "shot.png", directory_ / ("studio-" + std::to_string(k) + ".png"));
    positions.insert(at);
    reported.push_back(at);
  }
  // Playing moved on from the last row of order 4.
  EXPECT_NE(reported[6], reported[5]);
  std::string command =
      std::string(KET_CAPTURE) + " --quiet --out " + (directory_ / "ref").string();
  for (const std::string& at : positions) command += " --at " + at;
  fs::create_directories(directory_ / "ref");
  const auto [captured, output] = Shell(command);
  ASSERT_TRUE(captured) << output;
  for (size_t k = 0; k < reported.size(); ++k) {
    SCOPED_TRACE("visit " + std::to_string(k) + " at " + reported[k]);
    const std::string order = reported[k].substr(0, reported[k].find(':'));
    const std::string row = reported[k].substr(reported[k].find(':') + 1);
    const fs::path reference = directory_ / "ref" / ("frame-" + order + "-" + row + ".png");
    ASSERT_TRUE(fs::exists(reference));
    EXPECT_EQ(ReadText(directory_ / ("studio-" + std::to_string(k) + ".png")), ReadText(reference));
  }
  // Escape closes the studio with 0.
  PressKey(window, "Escape");
  const std::optional<int> code = WaitFor(studio_, 20s);
  ASSERT_TRUE(code);
  studio_ = 0;
  EXPECT_EQ(*code, 0);
}

TEST_F(StudioTest, TabTogglesTheOverlayAndTheWindowResizes) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << ReadText(directory_ / "studio.err");
  const auto frameArea = [&] {
    const WindowPlace place = PlaceOf(window);
    const std::vector<uint8_t> shot = x_->Screenshot();
    // The overlay is dark grey lettered white at the window's top-left; count light pixels
    // in its first 200 x 100 pixels.
    int light = 0;
    for (int y = place.Top; y < place.Top + 100; ++y) {
      for (int x = place.Left; x < place.Left + 200; ++x) {
        const uint32_t rgb = XServer::PixelAt(shot, x, y);
        if ((rgb >> 16 & 255) > 200 && (rgb >> 8 & 255) > 200 && (rgb & 255) > 200) ++light;
      }
    }
    return light;
  };
  std::this_thread::sleep_for(1s);
  const int withOverlay = frameArea();
  PressKey(window, "Tab");
  std::this_thread::sleep_for(1s);
  const int without = frameArea();
  EXPECT_GT(withOverlay, 200);  // the lettering
  EXPECT_LT(without, withOverlay / 4);
  Shell("xdotool windowsize --sync " + window + " 1000 600");
  EXPECT_TRUE(Eventually([&] { return PlaceOf(window).Width == 1000; }, 10s));
}

}  // namespace
}  // namespace ket::testing
