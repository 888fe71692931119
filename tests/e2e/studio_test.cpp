// ket-studio under a private X server: seeks by its keys (orders, rows, 16 rows, a typed
// order:row, frame steps there and back, a play and pause), each followed by F12's shot of
// the paused frame, which must be ket-capture --at's PNG of the position it reports, byte for
// byte; and the overlay's Tab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

  // Where each line "wrote FILE at O:R, frame N" so far put its shot: "O:R" and "N".
  struct Shot {
    std::string At, Frame;
  };
  std::vector<Shot> Shots(std::string& text) const {
    text = ReadText(directory_ / "studio.err");
    std::vector<Shot> found;
    for (size_t line = text.find("wrote "); line != std::string::npos;
         line = text.find("wrote ", line + 1)) {
      const size_t at = text.find(" at ", line), frame = text.find(", frame ", line);
      const size_t end = text.find('\n', line);
      if (at == std::string::npos || frame == std::string::npos || frame > end) continue;
      found.push_back(
          {text.substr(at + 4, frame - at - 4), text.substr(frame + 8, end - frame - 8)});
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
    const Shot shot = Shots(text).back();
    const std::string at = shot.At;
    if (*visits[k].Expected != 0) {
      EXPECT_EQ(at, visits[k].Expected);
    }
    std::printf("%s -> %s, frame %s\n", visits[k].Keys, at.c_str(), shot.Frame.c_str());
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

// A copy of the example show, built against an install of this build, opened in the studio:
// an edit of its scenes is rebuilt and shown at the same position, a syntax error keeps the
// running code and says why, and a scene that crashes after a reload is caught and the
// previous code runs on.
TEST_F(StudioTest, AProjectsScenesReloadAndBadOnesAreRefused) {
  const fs::path prefix = directory_ / "prefix", project = directory_ / "my-show";
  auto [installed, installLog] =
      Shell("cmake --install " + std::string(KET_BINARY_DIR) + " --prefix " + prefix.string());
  ASSERT_TRUE(installed) << installLog;
  fs::copy(fs::path(KET_SOURCE_DIR) / "examples" / "my-show", project, fs::copy_options::recursive);
  auto [built, buildLog] =
      Shell("cmake -S " + project.string() + " -B " + (project / "build").string() +
            " -G Ninja -DCMAKE_PREFIX_PATH=" + prefix.string() + " >/dev/null && cmake --build " +
            (project / "build").string() + " 2>&1");
  ASSERT_TRUE(built) << buildLog;
  x_ = std::make_unique<XServer>(directory_);
  ASSERT_TRUE(x_->Start(true)) << x_->Error();
  studio_ = Spawn({(prefix / "bin" / "ket-studio").string(), project.string(), "--fps", "20",
                   "--shot", (directory_ / "shot.png").string()},
                  directory_, directory_ / "studio.out", directory_ / "studio.err");
  const std::string window = WindowTitled("ket-studio: my-show", 30s);
  ASSERT_FALSE(window.empty()) << ReadText(directory_ / "studio.err");

  const fs::path scenes = project / "scenes.cpp";
  const auto edit = [&](const std::string& from, const std::string& to) {
    std::string text = ReadText(scenes);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(scenes, std::ios::trunc) << text;
  };
  const auto waitFor = [&](const std::string& said, size_t times) {
    return Eventually(
        [&] {
          const std::string err = ReadText(directory_ / "studio.err");
          size_t found = 0;
          for (size_t at = err.find(said); at != std::string::npos; at = err.find(said, at + 1)) {
            ++found;
          }
          return found >= times;
        },
        60s);
  };
  int shots = 0;
  const auto shot = [&] {
    PressKey(window, "F12");
    EXPECT_TRUE(waitFor("wrote ", static_cast<size_t>(++shots)));
    return ReadText(directory_ / "shot.png");
  };
  // Order 3, row 2: the arrow burst over its gradient.
  PressKey(window, "Next Next Next Right Right");
  const std::string before = shot();
  EXPECT_NE(ReadText(directory_ / "studio.err").find("at 3:2,"), std::string::npos);

  const std::string gradient = "Rgb(30 + y * 60 / h, 10, 60 - y * 40 / h)";
  const std::string green = "Rgb(30 + y * 60 / h, 160, 60 - y * 40 / h)";
  edit(gradient, green);
  ASSERT_TRUE(waitFor("reloaded my-show-module in ", 1)) << ReadText(directory_ / "studio.err");
  const std::string err = ReadText(directory_ / "studio.err");
  const double seconds = std::stod(err.substr(err.find("reloaded my-show-module in ") + 27));
  std::printf("reload: %.2f s from saving to the new frame\n", seconds);
  // The goal is 2 s (1.4 to 1.7 s measured in the optimised build); a sanitizer build,
  // whose scenes compile with its checks, on a machine running other tests, takes longer.
  EXPECT_LT(seconds, 10.0);
  const std::string reloaded = shot();
  EXPECT_NE(reloaded, before);
  EXPECT_NE(ReadText(directory_ / "studio.err").find("at 3:2,", err.size()), std::string::npos);

  edit(green, green + " oops");
  ASSERT_TRUE(waitFor("the build failed; the running code stays:", 1));
  EXPECT_NE(ReadText(directory_ / "studio.err").find("error: "), std::string::npos);
  EXPECT_EQ(shot(), reloaded);

  // Fixed, but the arrow burst now writes where nothing is mapped (not through a null
  // pointer, which a sanitizer build's scenes would stop at before the processor does).
  edit(green + " oops", green);
  edit("  s.Arrows.SteerAngle",
       "  volatile uintptr_t nowhere = 16;\n  *reinterpret_cast<volatile int*>(nowhere) = 1;\n  "
       "s.Arrows.SteerAngle");
  ASSERT_TRUE(waitFor("the new scenes crashed (SIGSEGV", 1)) << ReadText(directory_ / "studio.err");
  EXPECT_EQ(shot(), reloaded);

  // A track edited and saved: the studio's frame at 1:16 is then the frame of the program
  // built with the same file, captured there.
  const auto count = [&](const std::string& said) {
    const std::string text = ReadText(directory_ / "studio.err");
    size_t found = 0;
    for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) {
      ++found;
    }
    return found;
  };
  edit("  volatile uintptr_t nowhere = 16;\n  *reinterpret_cast<volatile int*>(nowhere) = 1;\n",
       "");
  const size_t reloads = count("reloaded my-show-module in ");
  {
    std::string tracks = ReadText(project / "tracks.txt");
    const std::string key = "spheres:swing 1:16 0.35 smooth";
    ASSERT_NE(tracks.find(key), std::string::npos);
    tracks.replace(tracks.find(key), key.size(), "spheres:swing 1:16 0.9 ramp");
    std::ofstream(project / "tracks.txt", std::ios::trunc) << tracks;
  }
  ASSERT_TRUE(waitFor("reloaded my-show-module in ", reloads + 1))
      << ReadText(directory_ / "studio.err");
  PressKey(window, "Home Next Down");
  const std::string tracked = shot();
  EXPECT_NE(ReadText(directory_ / "studio.err").rfind("at 1:16,"), std::string::npos);
  auto [captured, captureLog] =
      Shell("cmake --build " + (project / "build").string() + " >/dev/null && cd " +
            directory_.string() + " && " + (project / "build" / "my-show").string() +
            " --capture --quiet --fps 20 --at 1:16 --out " + (directory_ / "capture.png").string() +
            " 2>&1");
  ASSERT_TRUE(captured) << captureLog;
  EXPECT_EQ(tracked, ReadText(directory_ / "capture.png"));

  // The track panel (T): a value typed for the focused track's key at 1:16 shows at once;
  // Ctrl+S saves the file, and the program built from it captures the studio's frame.
  PressKey(window, "t v 0 period 5 Return");
  const std::string typed = shot();
  EXPECT_NE(typed, tracked);
  const size_t saved = count("reloaded my-show-module in ");
  PressKey(window, "ctrl+s");
  ASSERT_TRUE(waitFor("saved ", 1));
  EXPECT_NE(ReadText(project / "tracks.txt").find("spheres:swing 1:16 0.5 ramp\n"),
            std::string::npos)
      << ReadText(project / "tracks.txt");
  ASSERT_TRUE(waitFor("reloaded my-show-module in ", saved + 1));
  EXPECT_EQ(shot(), typed);
  auto [recaptured, recaptureLog] =
      Shell("cmake --build " + (project / "build").string() + " >/dev/null && cd " +
            directory_.string() + " && " + (project / "build" / "my-show").string() +
            " --capture --quiet --fps 20 --at 1:16 --out " +
            (directory_ / "capture2.png").string() + " 2>&1");
  ASSERT_TRUE(recaptured) << recaptureLog;
  EXPECT_EQ(typed, ReadText(directory_ / "capture2.png"));

  PressKey(window, "Escape");
  const std::optional<int> code = WaitFor(studio_, 20s);
  ASSERT_TRUE(code);
  studio_ = 0;
  EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace ket::testing
