// The real program ket under a private X server: the start dialog, START, the show on
// screen, Escape; and a short 13-order module with which the show ends by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/version.h"
#include "doubles/tiny_module.h"
#include "e2e/xserver.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KetTest : public ::testing::Test {
 protected:
  KetTest() {
    directory_ = fs::temp_directory_path() /
                 ("ket_program_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
  }
  ~KetTest() override {
    Stop(ket_);
    x_.reset();
    if (!HasFailure()) fs::remove_all(directory_);
  }

  void StartKet() {
    x_ = std::make_unique<XServer>(directory_);
    ASSERT_TRUE(x_->Start(true)) << x_->Error();
    ket_ = Spawn({KET_PROGRAM}, directory_, directory_ / "ket.out", directory_ / "ket.err");
  }
  std::optional<int> WaitForKet(std::chrono::milliseconds timeout) {
    std::optional<int> code = WaitFor(ket_, timeout);
    if (code) ket_ = 0;
    return code;
  }
  std::string Err() const { return ReadText(directory_ / "ket.err"); }

  fs::path directory_;
  std::unique_ptr<XServer> x_;
  pid_t ket_ = 0;
};

TEST_F(KetTest, StartShowsTheShowAndEscapeEndsIt) {
  fs::copy_file(fs::path(KET_SOURCE_DIR) / "assets/vorn.it", directory_ / "vorn.it");
  StartKet();
  const std::string dialog = VisibleKetWindow();
  ASSERT_FALSE(dialog.empty()) << Err();
  // The dialog waits: the show has not begun.
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(WaitForKet(0ms).has_value()) << Err();

  PressKey(dialog, "Return");  // START is the default button
  // A few seconds in, the 640x480 show fills the middle of the 1280x1024 screen (at twice
  // its size, bars above and below), and a good part of it is lit.
  std::this_thread::sleep_for(6s);
  const std::vector<uint8_t> shot = x_->Screenshot();
  ASSERT_EQ(shot.size(), static_cast<size_t>(XServer::kWidth * XServer::kHeight * 3));
  size_t lit = 0;
  for (size_t i = 0; i + 2 < shot.size(); i += 3) lit += (shot[i] | shot[i + 1] | shot[i + 2]) != 0;
  EXPECT_GT(lit, shot.size() / 3 / 10) << Err();
  EXPECT_EQ(XServer::PixelAt(shot, XServer::kWidth / 2, 10), 0u) << "bar above";

  PressKey(VisibleKetWindow(), "Escape");
  EXPECT_EQ(WaitForKet(30s), 0) << Err();
}

TEST_F(KetTest, AShortSongEndsTheShowByItself) {
  // 13 orders of 4 rows of 60 ms: order 12 comes after 2.9 s.
  ASSERT_TRUE(WriteFile((directory_ / "vorn.it").string(), MakeTinyModule(13, 4, 3, 125)));
  StartKet();
  const std::string dialog = VisibleKetWindow();
  ASSERT_FALSE(dialog.empty()) << Err();
  PressKey(dialog, "Return");
  EXPECT_EQ(WaitForKet(60s), 0) << Err();
}

// The start dialog follows the scale the desktop gives the X server, the Xft.dpi resource
// (what GTK and Qt programs scale by): at 192 dots per inch twice as wide and high as
// without it, at 144 one and a half times; a value below 96 does not shrink it.
TEST_F(KetTest, TheStartDialogIsDrawnAtTheScaleOfTheXResources) {
  ASSERT_TRUE(WriteFile((directory_ / "vorn.it").string(), MakeTinyModule(13, 4, 3, 125)));
  x_ = std::make_unique<XServer>(directory_);
  ASSERT_TRUE(x_->Start(true)) << x_->Error();
  struct Case {
    const char* resources;  // the root window's RESOURCE_MANAGER, or none
    double scale;
  };
  const Case cases[] = {
      {nullptr, 1.0},
      {"Xft.dpi:\\t192\\n", 2.0},
      {"Xft.antialias:\\t1\\nXft.dpi:\\t144\\n", 1.5},
      {"Xft.dpi:\\t72\\n", 1.0},
  };
  auto size = [](const std::string& window) {
    const std::string text = Shell("xdotool getwindowgeometry --shell " + window).second;
    auto value = [&](const std::string& name) {
      const size_t at = text.find(name + "=");
      return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + name.size() + 1);
    };
    return std::pair<int, int>{value("WIDTH"), value("HEIGHT")};
  };
  std::pair<int, int> unscaled;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources == nullptr ? "no resources" : c.resources);
    ASSERT_TRUE(
        Shell(c.resources == nullptr
                  ? std::string("xprop -root -remove RESOURCE_MANAGER")
                  : "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \"$(printf '" +
                        std::string(c.resources) + "')\"")
            .first);
    ket_ = Spawn({KET_PROGRAM}, directory_, directory_ / "ket.out", directory_ / "ket.err");
    const std::string dialog = VisibleKetWindow();
    ASSERT_FALSE(dialog.empty()) << Err();
    const std::pair<int, int> shown = size(dialog);
    if (c.resources == nullptr) unscaled = shown;
    ASSERT_GT(unscaled.first, 200);
    EXPECT_NEAR(shown.first, unscaled.first * c.scale, 2.0);
    EXPECT_NEAR(shown.second, unscaled.second * c.scale, 2.0);
    PressKey(dialog, "Return");  // the short song then ends by itself
    EXPECT_EQ(WaitForKet(60s), 0) << Err();
  }
}

// The resident memory of a process in KiB (0 once it is gone).
int64_t ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return 0;
}

// The long run (label soak, run as its own CTest test): the whole show three times, each
// ending by itself with 0, and the resident memory of ket as flat in the last minute of the
// show as in the first (the largest value of each within 1 MiB). Every frame reuses what
// start-up allocated, so growth here is a leak per frame or per message.
TEST_F(KetTest, DISABLED_WholeShowThreeTimesInFlatMemory) {
  fs::copy_file(fs::path(KET_SOURCE_DIR) / "assets/vorn.it", directory_ / "vorn.it");
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(::testing::Message() << "run " << run);
    StartKet();
    const std::string dialog = VisibleKetWindow();
    ASSERT_FALSE(dialog.empty()) << Err();
    ASSERT_TRUE(PressKeyUntilGone(dialog, "Return")) << "the dialog never took Return";
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<double, int64_t>> resident;  // seconds into the show, KiB
    std::optional<int> code;
    while (!(code = WaitForKet(1s))) {
      const double at =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // About 100 s of music; the audio clock can run slower than the wall clock on a busy
      // machine (the silent driver's thread waits for the CPU like any other).
      ASSERT_LT(at, 600.0) << "the show did not end by itself";
      if (const int64_t kib = ResidentKiB(ket_); kib > 0) resident.emplace_back(at, kib);
    }
    EXPECT_EQ(*code, 0) << Err();
    ASSERT_GT(resident.size(), 80u) << "the show ended early";
    const double end = resident.back().first;
    int64_t first = 0, last = 0;
    for (const auto& [at, kib] : resident) {
      if (at < 60.0) first = std::max(first, kib);
      if (at >= end - 60.0) last = std::max(last, kib);
    }
    std::printf("run %d: %.0f s, resident %lld KiB in the first minute, %lld KiB in the last\n",
                run, end, static_cast<long long>(first), static_cast<long long>(last));
    std::fflush(stdout);
    EXPECT_LE(std::llabs(last - first), 1024) << "KiB";
    x_.reset();
  }
}

// vorn.it as it may arrive from outside: empty, cut short, not a module at all, not even a
// file, far too large. Each one gives the load-error box with the library's text, and
// answering the box ends the program with 1 - never a crash, a hang or a show of silence.
// With a display the box is found by its title and answered with Return; without one the
// same box is a line on standard error, which shows its text.
TEST_F(KetTest, BadModulesGiveTheLoadErrorBox) {
  const fs::path module = directory_ / "vorn.it";
  std::vector<uint8_t> show;
  {
    std::ifstream file(fs::path(KET_SOURCE_DIR) / "assets/vorn.it", std::ios::binary);
    show.assign(std::istreambuf_iterator<char>(file), {});
  }
  ASSERT_GT(show.size(), 100000u);
  const auto cutAt = [&](size_t length) {
    return [&show, &module, length] {
      return WriteFile(module.string(), std::vector<uint8_t>(show.begin(), show.begin() + length));
    };
  };
  struct Case {
    const char* name;
    std::function<bool()> make;
    const char* text;  // the library's text for what it reports
    std::vector<std::string> args = {};
  };
  const Case cases[] = {
      {"empty", [&] { return WriteFile(module.string(), {}); }, "Unknown file format"},
      {"cut inside the header", cutAt(100), "Unknown file format"},
      {"cut after the header", cutAt(1000), "Error loading file"},
      {"cut in the middle", cutAt(show.size() / 2), "Error loading file"},
      {"one byte short", cutAt(show.size() - 1), "Error loading file"},
      {"random bytes",
       [&] {
         std::mt19937 random(14);
         std::vector<uint8_t> bytes(65536);
         for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
         return WriteFile(module.string(), bytes);
       },
       "Unknown file format"},
      // A folder is no data file: the search passes over it, so it is named to be played.
      {"a directory",
       [&] { return fs::create_directory(module); },
       "Error loading file",
       {"vorn.it"}},
      {"a very large file",
       [&] {
         if (!WriteFile(module.string(), show)) return false;
         fs::resize_file(module, uint64_t{3} << 30);  // sparse: no disk is used
         return true;
       },
       "Not enough memory "},
  };
  x_ = std::make_unique<XServer>(directory_);
  ASSERT_TRUE(x_->Start(true)) << x_->Error();
  const std::string display = getenv("DISPLAY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(module);
    ASSERT_TRUE(c.make());

    std::vector<std::string> argv = {KET_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    setenv("DISPLAY", display.c_str(), 1);
    ket_ = Spawn(argv, directory_, directory_ / "ket.out", directory_ / "ket.err");
    const std::string box = WindowTitled("fmod load error", 20s);
    ASSERT_FALSE(box.empty()) << Err();
    PressKey(box, "Return");
    EXPECT_EQ(WaitForKet(20s), 1) << Err();

    unsetenv("DISPLAY");
    ket_ = Spawn(argv, directory_, directory_ / "ket.out", directory_ / "ket.err");
    EXPECT_EQ(WaitForKet(20s), 1) << Err();
    EXPECT_NE(Err().find(std::string("fmod load error: ") + c.text + "\n"), std::string::npos)
        << Err();
    EXPECT_NE(Err().find("ket: cannot load the music 'vorn.it'"), std::string::npos) << Err();
  }
  setenv("DISPLAY", display.c_str(), 1);
}

// A machine with a display but no sound device: whatever SDL is pointed at, the show plays
// in silence, in real time (order 12 of the short song comes after about 2.9 s, not at
// once), ends by itself with 0 and says once on standard error that there is no sound.
TEST_F(KetTest, WithoutASoundDeviceTheShowPlaysInSilence) {
  struct Case {
    const char* name;
    const char* driver;  // SDL_AUDIODRIVER
    const char* device;  // AUDIODEV
  };
  const Case cases[] = {
      {"a driver that does not exist", "no-such-driver", nullptr},
      {"ALSA without that card", "alsa", "hw:77,0"},
      {"no sound server and no card, nothing chosen", nullptr, "hw:77,0"},
  };
  ASSERT_TRUE(WriteFile((directory_ / "vorn.it").string(), MakeTinyModule(13, 4, 3, 125)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.driver != nullptr) {
      setenv("SDL_AUDIODRIVER", c.driver, 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
    if (c.device != nullptr) setenv("AUDIODEV", c.device, 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/ket-no-server", 1);
    StartKet();
    unsetenv("AUDIODEV");
    unsetenv("PULSE_SERVER");
    const std::string dialog = VisibleKetWindow();
    ASSERT_FALSE(dialog.empty()) << Err();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PressKeyUntilGone(dialog, "Return")) << Err();
    EXPECT_EQ(WaitForKet(60s), 0) << Err();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2500ms);
    const std::string err = Err();
    const size_t line = err.find("ket: no sound device (");
    ASSERT_NE(line, std::string::npos) << err;
    EXPECT_NE(err.find("the music plays in silence\n", line), std::string::npos) << err;
    EXPECT_EQ(err.find("no sound device", err.find('\n', line)), std::string::npos) << err;
    EXPECT_EQ(err.find("fmod"), std::string::npos) << err;
    // The sound libraries' own complaints stay off the terminal: ket's line says it.
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    x_.reset();
  }
}

// The command line, and what ket says when it cannot run, with no display at all: the
// boxes become lines on standard error and ket adds a line of its own that says which file
// or what to do. A copy of the program in a folder of its own shows where it looks for the
// music: the working directory, then share/ket beside its bin/ folder.
TEST_F(KetTest, CommandLineAndFailuresWithoutADisplay) {
  const fs::path bin = directory_ / "prefix" / "bin";
  const fs::path share = directory_ / "prefix" / "share" / "ket";
  const fs::path work = directory_ / "work";
  fs::create_directories(bin);
  fs::create_directories(work / "folder.it");
  fs::copy_file(KET_PROGRAM, bin / "ket");
  const fs::path module = fs::path(KET_SOURCE_DIR) / "assets/vorn.it";
  const std::string tryHelp = ". Try 'ket --help'.";
  const std::string noDisplay =
      "directx fukfuk error: cant open\n"
      "ket: no display: set DISPLAY to a running X display, or render the show to a video with "
      "ket-capture\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> prepare;
    int code;
    std::string out;  // the first line of standard output
    std::string err;  // all of standard error
  };
  const Case cases[] = {
      {"help", {"--help"}, [] {}, 0, "usage: ket [--frame-log LOG] [FILE]", ""},
      {"help, short", {"-h", "x.it"}, [] {}, 0, "usage: ket [--frame-log LOG] [FILE]", ""},
      {"a frame log without its file",
       {"--frame-log"},
       [] {},
       2,
       "",
       "ket: option '--frame-log' needs a value" + tryHelp + "\n"},
      {"a frame log that cannot be written",
       {"--frame-log", "no/such/folder/frames.log"},
       [] {},
       1,
       "",
       "ket: cannot write the frame log 'no/such/folder/frames.log': No such file or "
       "directory\n"},
      {"version", {"--version"}, [] {}, 0, "ket (ket) " + std::string(KetVersion()), ""},
      {"unknown option",
       {"--fullscreen"},
       [] {},
       2,
       "",
       "ket: unknown option '--fullscreen'" + tryHelp + "\n"},
      {"an option that takes no value",
       {"--help=x"},
       [] {},
       2,
       "",
       "ket: unknown option '--help'" + tryHelp + "\n"},
      {"two files",
       {"a.it", "b.it"},
       [] {},
       2,
       "",
       "ket: unexpected argument 'b.it'" + tryHelp + "\n"},
      {"a missing file",
       {"missing.it"},
       [] {},
       1,
       "",
       "fmod load error: File not found\n"
       "ket: cannot load the music 'missing.it': No such file or directory\n"},
      {"a folder as the file",
       {"folder.it"},
       [] {},
       1,
       "",
       "fmod load error: Error loading file\n"
       "ket: cannot load the music 'folder.it': Is a directory\n"},
      {"no module anywhere",
       {},
       [] {},
       1,
       "",
       "fmod load error: File not found\n"
       "ket: cannot load the music 'vorn.it' (looked in the working directory and " +
           share.string() + "): No such file or directory\n"},
      {"the module in the data folder",
       {},
       [&] {
         fs::create_directories(share);
         fs::copy_file(module, share / "vorn.it");
       },
       1,
       "",
       noDisplay},
      {"a module given by name", {(share / "vorn.it").string()}, [] {}, 1, "", noDisplay},
      {"a broken module in the working directory comes first",
       {},
       [&] {
         ASSERT_TRUE(WriteFile((work / "vorn.it").string(), {1, 2, 3}));
       },
       1,
       "",
       "fmod load error: Unknown file format\n"
       "ket: cannot load the music 'vorn.it' (looked in the working directory and " +
           share.string() + "): not a module the music library can play\n"},
      // Nothing about the sound when the show never plays: only the display's lines.
      {"no sound device and no display",
       {(share / "vorn.it").string()},
       [] { setenv("SDL_AUDIODRIVER", "no-such-driver", 1); },
       1,
       "",
       noDisplay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    std::vector<std::string> argv = {(bin / "ket").string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ket_ = Spawn(argv, work, directory_ / "ket.out", directory_ / "ket.err");
    EXPECT_EQ(WaitForKet(20s), c.code) << Err();
    const std::string out = ReadText(directory_ / "ket.out");
    EXPECT_EQ(out.substr(0, out.find('\n')), c.out);
    EXPECT_EQ(Err(), c.err);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Where a display is named but cannot be used, ket's own line says what failed, not what to
// set: the driver SDL_VIDEODRIVER names, or the display DISPLAY names. --help points to the
// capture program of the install ket runs from.
TEST_F(KetTest, WithoutADisplayTheLineSaysWhatFailed) {
  ASSERT_TRUE(WriteFile((directory_ / "vorn.it").string(), MakeTinyModule(13, 4, 3, 125)));
  struct Case {
    const char* display;  // DISPLAY, or nothing
    const char* driver;   // SDL_VIDEODRIVER, or nothing
    std::string reason;
  };
  const Case cases[] = {
      {":97", "no-such-driver",
       "SDL_VIDEODRIVER names the video driver 'no-such-driver', which cannot start "
       "(no-such-driver not available)"},
      {":97", nullptr, "the display DISPLAY=:97 names cannot be opened (x11 not available)"},
      {":97", "offscreen",
       "SDL_VIDEODRIVER names the video driver 'offscreen', which shows nothing on a screen"},
      {nullptr, nullptr, "set DISPLAY to a running X display"},
  };
  unsetenv("WAYLAND_DISPLAY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.display != nullptr) setenv("DISPLAY", c.display, 1);
    if (c.driver != nullptr) setenv("SDL_VIDEODRIVER", c.driver, 1);
    ket_ = Spawn({KET_PROGRAM}, directory_, directory_ / "ket.out", directory_ / "ket.err");
    EXPECT_EQ(WaitForKet(20s), 1) << Err();
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    const std::string err = Err();
    const size_t line = err.rfind('\n', err.size() - 2);
    EXPECT_EQ(err.substr(line == std::string::npos ? 0 : line + 1),
              "ket: no display: " + c.reason + ", or render the show to a video with ket-capture\n")
        << err;
  }
  ket_ = Spawn({KET_PROGRAM, "--help"}, directory_, directory_ / "ket.out", directory_ / "ket.err");
  EXPECT_EQ(WaitForKet(20s), 0);
  const std::string help = ReadText(directory_ / "ket.out");
  EXPECT_NE(help.find("Without a display, ket-capture renders the show to a video"),
            std::string::npos)
      << help;
  EXPECT_EQ(help.find("scripts/"), std::string::npos) << help;
}

}  // namespace
}  // namespace ket::testing
