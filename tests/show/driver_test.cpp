/*
 * Runs the show driver's WinMain from start-up to shutdown on a scripted platform and checks the
 * calls it made, the frames it composed and how it ended. Replies queued or set on the platform's
 * log stand for the answers of the music engine and the display; the same log records the calls,
 * and the show's hooks add entries of their own, so one filtered list gives the order of both. The
 * driver works through globals (Screen, Show, Display, Driver), which the fixture therefore resets
 * around each test. Tests with a table build a fresh platform per case and must close or reset the
 * display state between cases.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "common/screen.h"
#include "display/display.h"
#include "doubles/scripted.h"
#include "show/driver.h"

namespace ket::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// What the fixture's ComposeFrame hook saw as a frame began, copied out of the globals because the
// next pass overwrites them.
struct SeenFrame {
  int32_t row, order, time;
  float level;
  bool blackBefore;    // the buffer was all zero when the frame began
  bool contextIsShow;  // the frame's context held Show's position and the whole ScreenBuffer
};

// Holds a scripted platform and a show whose hooks log their calls and record frames. The hooks
// capture the fixture itself, so they write to platform_'s log even while a test runs on another
// platform.
class DriverTest : public ::testing::Test {
 protected:
  // platform_ is already constructed when this body runs, so the resets and the scripted dialog
  // input apply to a platform that is in place.
  DriverTest() {
    ResetDisplayState();
    ResetSharedState();
    Driver = DriverState{};
    os().DialogInputs = {{DialogInput::Enter}};
    show_.PrepareShow = [this] {
      log().Add("PrepareShow");
      Screen.ScreenBuffer[0] = 0x00FFFFFF;  // the start-up frame leaves the logo behind
    };
    show_.ComposeFrame = [this](FrameContext frame) {
      log().Add("ComposeFrame");
      const size_t pixels = static_cast<size_t>(Screen.ScreenWidth * Screen.ScreenHeight);
      const MusicPosition& at = frame.Position;
      const Target& canvas = frame.Canvas;
      // The pitch is counted in pixels, not bytes: at 640x480 it must be 640, which also means
      // that the rows lie without gaps.
      const bool contextIsShow =
          at.MusicRow == Show.MusicRow && at.MusicOrder == Show.MusicOrder &&
          at.MusicTime == Show.MusicTime && at.MusicVU == Show.MusicVU &&
          canvas.pixels == Screen.ScreenBuffer && canvas.width == Screen.ScreenWidth &&
          canvas.height == Screen.ScreenHeight && canvas.pitch == Screen.ScreenWidth;
      // Recorded before the fill below, since blackBefore has to describe the buffer as the driver
      // handed it over.
      frames_.push_back({Show.MusicRow, Show.MusicOrder, Show.MusicTime, Show.MusicVU,
                         std::all_of(Screen.ScreenBuffer, Screen.ScreenBuffer + pixels,
                                     [](uint32_t p) { return p == 0; }),
                         contextIsShow});
      // Leaves no pixel zero, so that the next frame finds black only if the driver cleared the
      // buffer in between.
      std::fill_n(Screen.ScreenBuffer, pixels, 0x00808080u);
    };
    show_.ReleaseShow = [this] { log().Add("ReleaseShow"); };
    show_.End = ShowEnd{12, 0};  // ket's ending, which the scripted positions lead to
  }
  // The display is closed before its state is reset, because the reset would drop the handles that
  // closing needs. platform_ is a member and so still alive here to take the calls.
  ~DriverTest() override {
    CloseDisplay(Display.MainWindow);
    ResetDisplayState();
    ResetSharedState();
  }

  // A table case runs on a platform of its own: fresh shared state, no frames yet, and the
  // start dialog accepted as the fixture's own platform does.
  void StartCase(ScriptedPlatform& platform) {
    ResetDisplayState();
    ResetSharedState();
    frames_.clear();
    platform.Os.DialogInputs = {{DialogInput::Enter}};
  }

  CallLog& log() { return platform_.Log; }
  ScriptedOs& os() { return platform_.Os; }

  // The calls that mark the steps of the run, without the queries in between.
  std::vector<std::string> Steps() {
    // The entries are parts of the logged text, not whole calls. "Create(" keeps its bracket so
    // that it does not also pick up CreateSurface.
    return log().Matching({"GetVersion",      "Init",
                           "LoadSong",        "SetMasterVolume",
                           "RegisterClassA",  "CreateWindowExA",
                           "DialogBoxParamA", "Create(",
                           "SetDisplayMode",  "PrepareShow",
                           "PlaySong",        "ComposeFrame",
                           "ReleaseShow",     "ShowCursor",
                           "StopSong",        "FreeSong",
                           "Close()",         "back.Release",
                           "front.Release",   "RestoreDisplayMode",
                           "object.Release",  "MessageBoxA"});
  }

  // Declared before the hooks and the frames, so it is built first and destroyed last.
  ScriptedPlatform platform_{&DisplayResources()};
  ShowOperations show_;
  std::vector<SeenFrame> frames_;
};

// The shutdown half matters as much as the start: the show is released before the music stops, the
// back surface before the front one, and the display object goes last, after the mode is restored.
TEST_F(DriverTest, RunsStartUpLoopAndShutdownInOrder) {
  // Queued replies are used up first, then the set one answers for good: the passes read orders 0,
  // 5 and 12, which gives the three ComposeFrame steps below.
  log().Queue("GetOrder", {0, 5});
  log().Set("GetOrder", 12);
  EXPECT_EQ(WinMain(show_), 0);
  EXPECT_THAT(
      Steps(),
      ElementsAre("GetVersion()", "Init(44100, 32, 2)", "LoadSong(\"vorn.it\")",
                  "SetMasterVolume(0x5016, 255)", ::testing::StartsWith("RegisterClassA("),
                  ::testing::StartsWith("CreateWindowExA("),
                  "DialogBoxParamA(0x400000, 102, 1, proc, 0)", "Create(null, null)",
                  "SetDisplayMode(640, 480, 32)", "PrepareShow", "PlaySong(0x5016)", "ComposeFrame",
                  "ComposeFrame", "ComposeFrame", "ReleaseShow", "ShowCursor(true)",
                  "StopSong(0x5016)", "FreeSong(0x5016)", "Close()", "back.Release()",
                  "front.Release()", "RestoreDisplayMode()", "object.Release()"));
  EXPECT_EQ(Screen.ScreenWidth, 640);
  EXPECT_EQ(Screen.ScreenHeight, 480);
  EXPECT_TRUE(Show.QuitRequested);
  // The display's buffer is given up during shutdown, so a test that wants to look at pixels has
  // to do it inside a hook.
  EXPECT_EQ(Display.ScreenBuffer, nullptr);
}

// Another show on the same driver plays its own music, with the same steps around it.
TEST_F(DriverTest, PlaysTheModuleTheShowNames) {
  // The first reading is already at the end, so exactly one frame is composed.
  log().Set("GetOrder", 12);
  EXPECT_EQ(WinMain(show_, "music/other show.it"), 0);
  const std::vector<std::string> steps = Steps();
  // Only the steps up to the volume are compared here; the full sequence is the subject of the
  // test above.
  EXPECT_THAT(std::vector<std::string>(steps.begin(), steps.begin() + 4),
              ElementsAre("GetVersion()", "Init(44100, 32, 2)", "LoadSong(\"music/other show.it\")",
                          "SetMasterVolume(0x5016, 255)"));
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "ComposeFrame"), 1);
  EXPECT_EQ(steps.back(), "object.Release()");
}

TEST_F(DriverTest, EachPassReadsThePositionComposesPresentsPumpsAndClears) {
  log().Queue("GetRow", {3, 17});
  log().Queue("GetOrder", {1, 12});
  log().Queue("GetTime", {100, 133});
  platform_.Music.Levels = {0.25f, 0.75f};
  EXPECT_EQ(WinMain(show_), 0);

  const std::vector<std::string> all = log().Calls();
  // The calls from the first GetRow up to, but not including, ReleaseShow are the whole loop. They
  // are compared unfiltered, so an extra query inside or between passes fails the test.
  const auto first = std::find(all.begin(), all.end(), "GetRow(0x5016)");
  const auto release = std::find(all.begin(), all.end(), "ReleaseShow");
  const std::vector<std::string> pass = {
      "GetRow(0x5016)",    "GetOrder(0x5016)",      "GetTime(0x5016)",
      "GetCurrentVU(0)",   "ComposeFrame",          "back.Lock(null, size=108, 0x1, null)",
      "back.Unlock(null)", "front.Flip(null, 0x1)", "PeekMessageA(0, 0, 0, 0x0)"};
  // Two scripted positions, 1:3 and 12:17, make two passes. The clearing of the buffer is not a
  // logged call; blackBefore shows it further down.
  std::vector<std::string> twoPasses = pass;
  twoPasses.insert(twoPasses.end(), pass.begin(), pass.end());
  EXPECT_THAT(std::vector<std::string>(first, release), ElementsAreArray(twoPasses));

  ASSERT_EQ(frames_.size(), 2u);
  EXPECT_EQ(frames_[0].row, 3);
  EXPECT_EQ(frames_[0].order, 1);
  EXPECT_EQ(frames_[0].time, 100);
  EXPECT_EQ(frames_[0].level, 0.25f);
  EXPECT_EQ(frames_[1].row, 17);
  EXPECT_EQ(frames_[1].order, 12);
  EXPECT_EQ(frames_[1].time, 133);
  EXPECT_EQ(frames_[1].level, 0.75f);
  // The start-up frame is not cleared before the first pass; every later pass begins black.
  EXPECT_FALSE(frames_[0].blackBefore);
  // The hook filled frame 0 with grey, so black here proves that the driver cleared the buffer
  // after presenting it.
  EXPECT_TRUE(frames_[1].blackBefore);
  EXPECT_TRUE(frames_[0].contextIsShow);
  EXPECT_TRUE(frames_[1].contextIsShow);
}

// The presented observer hears of each frame right after its flip returned, before the
// message pump, with the frame's number and the position it was composed from.
TEST_F(DriverTest, ThePresentedObserverFollowsEachFlipWithTheFramesPosition) {
  log().Queue("GetRow", {3, 17});
  log().Queue("GetOrder", {1, 12});
  log().Queue("GetTime", {100, 133});
  platform_.Music.Levels = {0.25f, 0.75f};
  // Frame numbers start at 0. The observer logs into the same list as the platform, which is what
  // lets its place between the flip and the pump be checked.
  EXPECT_EQ(WinMain(show_, kModuleFileName,
                    [this](uint64_t frame, const MusicPosition& p) {
                      log().Add("Presented(" + std::to_string(frame) + ", " +
                                std::to_string(p.MusicOrder) + ":" + std::to_string(p.MusicRow) +
                                ", " + std::to_string(p.MusicTime) + ")");
                    }),
            0);
  EXPECT_THAT(log().Matching({"ComposeFrame", "front.Flip", "Presented", "PeekMessageA"}),
              ElementsAre("ComposeFrame", "front.Flip(null, 0x1)", "Presented(0, 1:3, 100)",
                          "PeekMessageA(0, 0, 0, 0x0)", "ComposeFrame", "front.Flip(null, 0x1)",
                          "Presented(1, 12:17, 133)", "PeekMessageA(0, 0, 0, 0x0)"));
}

TEST_F(DriverTest, TheBufferIsBlackBeforePreparationAndAfterEveryPresentedFrame) {
  // The display layer's buffer starts with garbage, as fresh heap memory may.
  Display.Allocate = [](size_t bytes) {
    // Filled with a non-zero byte so that a black buffer can only come from an explicit clear, not
    // from memory that happened to be zero. A failed allocation is passed on as null.
    void* block = std::malloc(bytes);
    if (block != nullptr) std::memset(block, 0xCD, bytes);
    return block;
  };
  // Reads the buffer through Screen, so it may be called only while the display is set up, that
  // is, from the hooks.
  auto black = [] {
    const size_t pixels = static_cast<size_t>(Screen.ScreenWidth * Screen.ScreenHeight);
    return std::all_of(Screen.ScreenBuffer, Screen.ScreenBuffer + pixels,
                       [](uint32_t p) { return p == 0; });
  };
  bool preparedOnBlack = false;
  bool releasedOnBlack = false;
  std::vector<uint8_t> presented;
  show_.PrepareShow = [&] {
    preparedOnBlack = black();
    Screen.ScreenBuffer[0] = 0x00FFFFFF;
  };
  show_.ComposeFrame = [&](FrameContext) {
    const size_t pixels = static_cast<size_t>(Screen.ScreenWidth * Screen.ScreenHeight);
    // Each frame gets its own colour, numbered before it is added to frames_: the first is
    // 0x00123456, the second 0x00123457. A stale first frame in the back buffer would therefore
    // show.
    std::fill_n(Screen.ScreenBuffer, pixels, 0x00123456u + static_cast<uint32_t>(frames_.size()));
    frames_.push_back({});
  };
  show_.ReleaseShow = [&] {
    releasedOnBlack = black();
    // The back surface is released before WinMain returns, so its memory is copied here, the last
    // hook to run while it exists.
    presented = platform_.Device.Object()->Back()->Memory;
  };
  // A quit request that came in while the display was being set up does not stop the show:
  // the flag is cleared just before the song starts.
  Show.QuitRequested = true;
  log().Queue("GetOrder", {0, 12});
  EXPECT_EQ(WinMain(show_), 0);

  EXPECT_TRUE(preparedOnBlack);
  ASSERT_EQ(frames_.size(), 2u);
  // The last frame reached the back buffer whole (bytes 57 34 12 00 at 32 bits), and was
  // cleared only after that.
  std::vector<uint8_t> lastFrame(640u * 480u * 4u);
  // The fourth byte of each pixel keeps the zero the vector was built with. The comparison covers
  // 640 * 480 * 4 = 1,228,800 bytes and leaves no room for padding between rows.
  for (size_t i = 0; i < lastFrame.size(); i += 4) {
    lastFrame[i] = 0x57;
    lastFrame[i + 1] = 0x34;
    lastFrame[i + 2] = 0x12;
  }
  EXPECT_TRUE(presented == lastFrame);
  EXPECT_TRUE(releasedOnBlack);
}

TEST_F(DriverTest, TheFirstFrameOfOrderTwelveIsPresentedAndEndsTheShow) {
  // Four passes read 0, 11, 11 and 12. The 13 set below would only be read by a fifth pass, which
  // the frame count rules out.
  log().Queue("GetOrder", {0, 11, 11, 12});
  log().Set("GetOrder", 13);
  EXPECT_EQ(WinMain(show_), 0);
  EXPECT_EQ(frames_.size(), 4u);
  EXPECT_EQ(frames_.back().order, 12);
  EXPECT_EQ(log().Matching({"front.Flip"}).size(), 4u);
  EXPECT_TRUE(Show.QuitRequested);
}

// The end is the first position read at or past the one named, since the music can jump over the
// exact row between two frames. For 3:8, position 2:30 is still before it despite its higher row,
// 3:4 is too, and 3:9 ends the show: three frames.
TEST_F(DriverTest, AShowEndsWhereItsOwnEndSays) {
  struct Case {
    const char* name;
    std::optional<ShowEnd> end;
    size_t frames;  // of the six scripted positions below
  };
  // Positions (order:row) 2:30, 3:4, 3:9, 4:0, 12:0, 13:0, then 13:0 for ever.
  const std::vector<Case> cases = {
      {"a row of its own", ShowEnd{3, 8}, 3},  // 3:9 is the first at or past 3:8
      {"a row met exactly", ShowEnd{3, 4}, 2}, {"an order's first row", ShowEnd{4, 0}, 4},
      {"ket's ending", ShowEnd{12, 0}, 5},     {"the first frame already", ShowEnd{0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(&DisplayResources());
    StartCase(platform);
    // The two queues are read in step, one entry of each per pass, so they must stay equally long
    // and in the same order.
    platform.Log.Queue("GetOrder", {2, 3, 3, 4, 12, 13});
    platform.Log.Queue("GetRow", {30, 4, 9, 0, 0, 0});
    platform.Log.Set("GetOrder", 13);
    // Only these two hooks are emptied. The fixture's ComposeFrame stays, and it is what fills
    // frames_ for the count below.
    show_.PrepareShow = [] {};
    show_.ReleaseShow = [] {};
    show_.End = c.end;
    EXPECT_EQ(WinMain(show_), 0);
    EXPECT_EQ(frames_.size(), c.frames);
    EXPECT_TRUE(Show.QuitRequested);
    // The case's platform is destroyed at the end of this iteration, so the display is closed
    // while it still exists.
    CloseDisplay(Display.MainWindow);
  }
}

TEST_F(DriverTest, AShowWithoutAnEndRunsUntilTheViewerLeaves) {
  const WindowHandle window{1};
  // Far past ket's order 12: only the Escape after the fourth frame ends it.
  log().Set("GetOrder", 40);
  // Each pass takes one message from the queue: three paints let three passes go by, and the
  // Escape is met in the fourth, after its frame was presented.
  os().Queue.assign({{window, kMsgPaint, 0, 0},
                     {window, kMsgPaint, 0, 0},
                     {window, kMsgPaint, 0, 0},
                     {window, kMsgKeyDown, kKeyEscape, 0}});
  show_.End.reset();
  EXPECT_EQ(WinMain(show_), 0);
  EXPECT_EQ(frames_.size(), 4u);
}

// The order decides first and the row only breaks a tie, so 1:127 comes before 2:0. The comparison
// is strict: a position is not before itself, which fits a show ending on the exact row it names.
TEST(ShowEnd, PositionsCompareByOrderThenRow) {
  EXPECT_TRUE(PositionBefore(1, 127, 2, 0));
  EXPECT_TRUE(PositionBefore(2, 3, 2, 4));
  EXPECT_FALSE(PositionBefore(2, 4, 2, 4));
  EXPECT_FALSE(PositionBefore(3, 0, 2, 100));
}

// Row 0 is left out of the text, as the start of an order needs no row; any other row is named.
TEST(ShowEnd, NamesItselfAsTheMessagesDo) {
  EXPECT_EQ(ShowEndText({12, 0}), "order 12");
  EXPECT_EQ(ShowEndText({11, 31}), "order 11 row 31");
}

// A quit takes effect only when its pass is complete. In the last case Q and the paint do not end
// the show, so the Escape is handled in the third pass and three frames are seen.
TEST_F(DriverTest, QuitMessagesEndTheShowAtTheEndOfTheirPass) {
  struct Case {
    const char* name;
    std::vector<Message> queue;
    size_t frames;
  };
  const WindowHandle window{1};
  const std::vector<Case> cases = {
      {"escape", {{window, kMsgKeyDown, kKeyEscape, 0}}, 1},
      {"close request", {{window, kMsgClose, 0, 0}}, 1},
      {"other keys first",
       {{window, kMsgKeyDown, 'Q', 0},
        {window, kMsgPaint, 0, 0},
        {window, kMsgKeyDown, kKeyEscape, 0}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(&DisplayResources());
    StartCase(platform);
    platform.Os.Queue.assign(c.queue.begin(), c.queue.end());
    // The hooks below log to this case's platform, not the fixture's, so that ReleaseShow lands in
    // the same list as the platform's calls. The pointer is good for this iteration only, which is
    // why the hooks are set anew for each case.
    CallLog* calls = &platform.Log;
    show_.PrepareShow = [calls] { calls->Add("PrepareShow"); };
    show_.ComposeFrame = [this, calls](FrameContext) {
      calls->Add("ComposeFrame");
      frames_.push_back({});
    };
    show_.ReleaseShow = [calls] { calls->Add("ReleaseShow"); };
    platform.Log.Set("GetOrder", 3);  // the music alone would never end it
    EXPECT_EQ(WinMain(show_), 0);
    EXPECT_EQ(frames_.size(), c.frames);
    EXPECT_TRUE(platform.Os.Queue.empty());
    // The pass that handled the message still presented its frame and cleared the buffer;
    // then the full shutdown runs.
    const std::vector<std::string> tail =
        platform.Log.Matching({"front.Flip", "DispatchMessageA", "ReleaseShow", "ShowCursor",
                               "StopSong", "Close()", "object.Release"});
    // Guards the iterator arithmetic below: stepping back seven entries from the end of a shorter
    // list would be undefined.
    ASSERT_GE(tail.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(tail.end() - 7, tail.end()),
                ElementsAre("front.Flip(null, 0x1)", ::testing::StartsWith("DispatchMessageA("),
                            "ReleaseShow", "ShowCursor(true)", "StopSong(0x5016)", "Close()",
                            "object.Release()"));
    ResetDisplayState();
  }
  // The fixture's own platform goes back in place for the teardown.
  platform_.Install();
}

// One start-up that goes wrong, or nearly so. The steps are the complete filtered log, so a call
// missing from the list is one that must not happen.
struct FailureCase {
  const char* name;
  std::function<void(ScriptedPlatform&)> script;
  int exitCode;
  // Tells apart failures that share exit code 1.
  DriverOutcome outcome;
  std::vector<std::string> steps;
  const char* module = kModuleFileName;  // what the program asks WinMain to play
};

TEST_F(DriverTest, StartUpFailures) {
  // How much is undone depends on how far the start got. Music failures end at their message box.
  // Display failures come after the song was loaded, so it is stopped and freed although it never
  // played. Only when the surface fails, after the display object was created, are the mode
  // restored and the object released too.
  const std::vector<FailureCase> cases = {
      {"old library warns and goes on",
       [](ScriptedPlatform& p) {
         // An old version only brings up a box; the run then goes through to its normal end with
         // exit code 0.
         p.Music.Version = 3.49f;
         p.Log.Set("GetOrder", 12);
       },
       0,
       DriverOutcome::Ended,
       {"GetVersion()", "MessageBoxA(240, \"No errors\", \"fmod version error\", 0)",
        "Init(44100, 32, 2)", "LoadSong(\"vorn.it\")", "SetMasterVolume(0x5016, 255)",
        "PrepareShow", "PlaySong(0x5016)", "ComposeFrame", "ReleaseShow", "ShowCursor(true)",
        "StopSong(0x5016)", "FreeSong(0x5016)", "Close()", "RestoreDisplayMode()",
        "object.Release()"}},
      {"init fails",
       [](ScriptedPlatform& p) {
         // The failed call and the error code are scripted separately; the code selects the text
         // in the box.
         p.Log.Set("Init", 0);
         p.Log.Set("GetError", 3);
       },
       1,
       DriverOutcome::MusicInitFailed,
       {"GetVersion()", "Init(44100, 32, 2)",
        "MessageBoxA(240, \"Error initializing output device.\", \"fmod init error\", 0)"}},
      {"module missing",
       [](ScriptedPlatform& p) {
         p.Log.Set("LoadSong", 0);
         p.Log.Set("GetError", 9);
       },
       1,
       DriverOutcome::SongLoadFailed,
       {"GetVersion()", "Init(44100, 32, 2)", "LoadSong(\"vorn.it\")",
        "MessageBoxA(240, \"File not found\", \"fmod load error\", 0)"}},
      {"a module named by the program, missing",
       [](ScriptedPlatform& p) {
         // The path must reach LoadSong exactly as WinMain was given it, and the failure is
         // handled like that of the default module.
         p.Log.Set("LoadSong", 0);
         p.Log.Set("GetError", 9);
       },
       1,
       DriverOutcome::SongLoadFailed,
       {"GetVersion()", "Init(44100, 32, 2)", "LoadSong(\"/usr/share/ket/vorn.it\")",
        "MessageBoxA(240, \"File not found\", \"fmod load error\", 0)"},
       "/usr/share/ket/vorn.it"},
      {"no display device",
       [](ScriptedPlatform& p) { p.Log.Set("Create", kDeviceFailed); },
       1,
       DriverOutcome::DisplayFailed,
       {"GetVersion()", "Init(44100, 32, 2)", "LoadSong(\"vorn.it\")",
        "SetMasterVolume(0x5016, 255)",
        "MessageBoxA(240, \"cant open\", \"directx fukfuk error\", 0)", "StopSong(0x5016)",
        "FreeSong(0x5016)", "Close()"}},
      {"surface fails: two boxes in a row",
       [](ScriptedPlatform& p) { p.Log.Set("CreateSurface", kDeviceFailed); },
       1,
       DriverOutcome::DisplayFailed,
       {"GetVersion()", "Init(44100, 32, 2)", "LoadSong(\"vorn.it\")",
        "SetMasterVolume(0x5016, 255)", "MessageBoxA(240, \"cant open surface\", \"dx error\", 0)",
        "RestoreDisplayMode()", "object.Release()",
        "MessageBoxA(240, \"cant open\", \"directx fukfuk error\", 0)", "StopSong(0x5016)",
        "FreeSong(0x5016)", "Close()"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(&DisplayResources());
    ResetDisplayState();
    ResetSharedState();
    platform.Os.DialogInputs = {{DialogInput::Enter}};
    CallLog* calls = &platform.Log;
    show_.PrepareShow = [calls] { calls->Add("PrepareShow"); };
    show_.ComposeFrame = [calls](FrameContext) { calls->Add("ComposeFrame"); };
    show_.ReleaseShow = [calls] { calls->Add("ReleaseShow"); };
    // Runs after the resets and the dialog input, directly before WinMain, so nothing here
    // overrides what the case scripted.
    c.script(platform);
    EXPECT_EQ(WinMain(show_, c.module), c.exitCode);
    EXPECT_EQ(Driver.Outcome, c.outcome);
    EXPECT_EQ(platform.Log.Matching({"GetVersion", "Init", "LoadSong", "SetMasterVolume",
                                     "MessageBoxA", "PrepareShow", "PlaySong", "ComposeFrame",
                                     "ReleaseShow", "ShowCursor", "StopSong", "FreeSong", "Close()",
                                     "RestoreDisplayMode", "object.Release"}),
              c.steps);
    // The window calls are not in the filter above, so their absence needs a check of its own.
    if (c.outcome == DriverOutcome::MusicInitFailed || c.outcome == DriverOutcome::SongLoadFailed) {
      // A music failure ends before any window exists.
      EXPECT_TRUE(
          platform.Log.Matching({"RegisterClassA", "CreateWindowExA", "DialogBoxParamA"}).empty());
    }
    CloseDisplay(Display.MainWindow);
    ResetDisplayState();
  }
  // The case platforms are gone by now, and the fixture's destructor still closes the display,
  // which is to happen on its own platform.
  platform_.Install();
}

}  // namespace
}  // namespace ket::testing
