/*
 * Runs the start dialog, OpenDisplay and CloseDisplay against the scripted platform and compares
 * the logged calls, in order, with expected strings. Dialog inputs pass through StartDialogProc
 * into Display.ChosenDepth and Display.ChosenResolution, from which OpenDisplay picks the display
 * mode. The failure table breaks one opening step at a time and expects a report, the release of
 * what was already held and a result of 1. Other tests compare the dialog and bitmap resources
 * with known values, with the banner file and with a show's own versions. Tests clear the log
 * after their preparation, which drops recorded calls but keeps scripted results.
 */
#include <gmock/gmock.h>
#include <stb_image.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/display_fixture.h"

namespace ket::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class SetupTest : public DisplayTest {
 protected:
  // Handles are logged in decimal, so this window appears as the 1 in strings such as
  // "SetCooperativeLevel(1, 0x11)".
  static constexpr WindowHandle kWindow{1};

  // Registration comes first and its calls are cleared, so the log starts with OpenDisplay's own.
  // Returns OpenDisplay's result, 0 on success.
  int32_t Open() {
    RegisterMainWindow();
    log().Clear();
    return OpenDisplay(Display.MainWindow, Display.Instance);
  }

  // The calls that show what was set up, reported and released.
  std::vector<std::string> Significant() {
    // Names match by prefix: "Create" keeps both Create and CreateSurface lines. Dialog calls and
    // the foreground window lookup drop out, and the rest stay in call order.
    return log().Matching({"Create", "SetCooperativeLevel", "SetDisplayMode", "RestoreDisplayMode",
                           "front.", "back.", "object.", "MessageBoxA", "OutputDebugStringA"});
  }

  // The scripted objects outlive their Release, so these pointers, not the objects' existence,
  // show whether the display layer let go.
  static void ExpectNothingHeld() {
    EXPECT_EQ(Display.DirectDraw, nullptr);
    EXPECT_EQ(Display.FrontBuffer, nullptr);
    EXPECT_EQ(Display.BackBuffer, nullptr);
    EXPECT_EQ(Display.ScreenBuffer, nullptr);
  }
};

// The depth and resolution are those found in Display after the inputs have run, also where ends
// is false: a click stores the choice at once, without waiting for START.
struct DialogCase {
  const char* name;
  std::vector<DialogInput> inputs;
  bool ends;
  int32_t depth;
  int32_t resolution;
};

// 320x240 is an automatic radio button alone in its group, so no other button can clear it;
// clicking 32bpp afterwards changes the depth only. The two depth buttons share a group and
// replace each other.
TEST_F(SetupTest, StartDialogChoices) {
  using In = DialogInput;
  const std::vector<DialogCase> cases = {
      {"start untouched", {{In::Click, kButtonStart}}, true, 32, kResolution640x480},
      {"enter presses start", {{In::Enter}}, true, 32, kResolution640x480},
      {"24 bits and 320x240",
       {{In::Click, kButton24bpp}, {In::Click, kButton320x240}, {In::Enter}},
       true,
       24,
       kResolution320x240},
      {"320x240 cannot be taken back",
       {{In::Click, kButton320x240}, {In::Click, kButton32bpp}, {In::Click, kButtonStart}},
       true,
       32,
       kResolution320x240},
      {"back to 32 bits",
       {{In::Click, kButton24bpp}, {In::Click, kButton32bpp}, {In::Enter}},
       true,
       32,
       kResolution640x480},
      {"escape and close box leave it open",
       {{In::Click, kButton24bpp}, {In::Escape}, {In::CloseBox}},
       false,
       24,
       kResolution640x480},
      {"start after escape",
       {{In::Escape}, {In::Click, kButton320x240}, {In::Enter}},
       true,
       32,
       kResolution320x240},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The platform is kept between cases, so the earlier choices and the logged EndDialog calls
    // have to go before the next one.
    ResetDisplayState();
    log().Clear();
    os().DialogInputs = c.inputs;
    // Calling the dialog directly tests the choices without opening a display. The result is the
    // value given to EndDialog, so it is checked only where the dialog ended.
    const intptr_t result = Platform.Os->DialogBoxParamA(ScriptedOs::kInstance, kStartDialogId,
                                                         kWindow, StartDialogProc, 0);
    EXPECT_EQ(os().DialogEnded, c.ends);
    if (c.ends) {
      EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(Display.ChosenDepth, c.depth);
    EXPECT_EQ(Display.ChosenResolution, c.resolution);
    EXPECT_EQ(log().Matching({"EndDialog"}).size(), c.ends ? 1u : 0u);
  }
}

// With no inputs the dialog opens and is left open, so the logged calls are those of its
// initialisation alone. The button states are read from the snapshot taken when the run finished.
TEST_F(SetupTest, StartDialogInitialisesItsButtons) {
  os().DialogInputs = {};
  Platform.Os->DialogBoxParamA(ScriptedOs::kInstance, kStartDialogId, kWindow, StartDialogProc, 0);
  EXPECT_THAT(log().Matching({"CheckDlgButton"}),
              ElementsAre("CheckDlgButton(3354, 1000, 1)", "CheckDlgButton(3354, 1001, 0)",
                          "CheckDlgButton(3354, 1006, 0)"));
  EXPECT_EQ(os().LastDialogButtons[kButton32bpp], kButtonChecked);
  EXPECT_EQ(os().LastDialogButtons[kButton24bpp], kButtonUnchecked);
  EXPECT_EQ(os().LastDialogButtons[kButton320x240], kButtonUnchecked);
}

TEST_F(SetupTest, StartDialogResource) {
  const DialogTemplate* dialog = DisplayResources().FindDialog(kStartDialogId);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->Caption, "ket");
  EXPECT_EQ(dialog->Width, 181);
  EXPECT_EQ(dialog->Height, 108);
  EXPECT_EQ(dialog->FontPoints, 8);
  EXPECT_EQ(dialog->Style, 0x80C800C0u);
  EXPECT_STREQ(dialog->FontName, "MS Sans Serif");
  // Ids, texts, places and sizes in dialog units, in tab order; the groups make "32bpp" and
  // "24bpp" one set of choices and leave "320x240" alone in its own.
  struct Control {
    ControlKind kind;
    int32_t id;
    std::string text;
    int32_t bitmap, x, y, width, height;
    bool group, tabStop;
    // Compares member by member; text is a std::string here, so it compares by content and not by
    // address.
    bool operator==(const Control&) const = default;
  };
  const std::vector<Control> expected = {
      {ControlKind::DefaultPushButton, 1004, "START", 0, 124, 85, 50, 16, false, true},
      {ControlKind::AutoRadioButton, 1000, "32bpp", 0, 7, 70, 48, 15, true, true},
      {ControlKind::AutoRadioButton, 1001, "24bpp", 0, 7, 86, 42, 15, false, true},
      {ControlKind::AutoRadioButton, 1006, "320x240", 0, 58, 87, 47, 14, true, true},
      // The picture's text is its text equivalent for assistive tools.
      {ControlKind::Bitmap, -1, "ket", 104, 7, 7, 167, 62, false, false},
  };
  std::vector<Control> actual;
  for (const DialogControl& c : dialog->Controls) {
    actual.push_back(
        {c.Kind, c.Id, c.Text, c.BitmapId, c.X, c.Y, c.Width, c.Height, c.Group, c.TabStop});
  }
  EXPECT_TRUE(actual == expected);
  const BitmapResource* bitmap = DisplayResources().FindBitmap(104);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width, 250);
  EXPECT_EQ(bitmap->Height, 100);
  EXPECT_EQ(bitmap->Palette.size(), 256u);
  // One palette index for each pixel with no padding between rows: 250 * 100 = 25000. With 256
  // palette entries any byte value is a valid index.
  EXPECT_EQ(bitmap->Pixels.size(), 25000u);
}

// The dialog shows the banner of assets/, top row first: every pixel's palette colour is the
// colour an independent BMP reader finds there.
TEST_F(SetupTest, StartBitmapIsTheBannerAsset) {
  const std::string path = std::string(KET_SOURCE_DIR) + "/assets/dialog-banner.bmp";
  int width = 0, height = 0, channels = 0;
  // The final 3 asks for three bytes per pixel, red first, whatever the file's own format, which
  // is what the 3 * i indexing below relies on.
  stbi_uc* rgb = stbi_load(path.c_str(), &width, &height, &channels, 3);
  ASSERT_NE(rgb, nullptr) << path;
  const BitmapResource* bitmap = DisplayResources().FindBitmap(104);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(width, bitmap->Width);
  ASSERT_EQ(height, bitmap->Height);
  size_t mismatches = 0, lit = 0;
  // One index serves both pictures only because width and height were asserted equal above.
  for (size_t i = 0; i < bitmap->Pixels.size(); ++i) {
    const uint32_t colour = bitmap->Palette[bitmap->Pixels[i]];
    // Builds 0x00RRGGBB to match the palette entries: bytes FF 80 00 become 0xFF8000.
    const uint32_t expected = static_cast<uint32_t>(rgb[3 * i]) << 16 |
                              static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    // Mismatches are counted rather than asserted one by one, so a wrong picture gives a single
    // failure instead of thousands.
    mismatches += colour != expected;
    lit += colour != 0;
  }
  stbi_image_free(rgb);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(lit, bitmap->Pixels.size() / 2);  // a real picture, not the black fallback
}

// A show's own dialog: its caption and banner, ket's controls, and ket's table untouched;
// copies of both, so the show's strings and pixels may go once it is made.
TEST_F(SetupTest, AShowsOwnStartDialog) {
  std::string caption = "my-show";
  std::vector<uint32_t> palette = {0x000000, 0xFF8000};
  std::vector<uint8_t> pixels = {0, 1, 1, 0, 1, 0};
  const BitmapResource banner{.Width = 3, .Height = 2, .Palette = palette, .Pixels = pixels};
  const StartDialogFor own(caption, &banner);
  // The sources change after construction. A dialog still pointing at them would show another
  // caption, and zeroed pixels would all take the first palette colour.
  caption.assign("overwritten");
  std::fill(pixels.begin(), pixels.end(), uint8_t{0});
  palette.clear();

  const DialogTemplate* dialog = own.Table().FindDialog(kStartDialogId);
  const DialogTemplate* kets = DisplayResources().FindDialog(kStartDialogId);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->Caption, "my-show");
  EXPECT_STREQ(kets->Caption, "ket");
  // Equal addresses show that the list of controls is shared with ket's dialog, not copied; only
  // caption and banner are the show's own.
  EXPECT_EQ(dialog->Controls.data(), kets->Controls.data());
  EXPECT_EQ(dialog->Width, kets->Width);
  const BitmapResource* shown = own.Table().FindBitmap(kStartBitmapId);
  ASSERT_NE(shown, nullptr);
  // Pixels 0 1 1 0 1 0 looked up in the two-colour palette, row by row from the first pixel.
  EXPECT_EQ(BitmapColours(*shown),
            (std::vector<uint32_t>{0x000000, 0xFF8000, 0xFF8000, 0x000000, 0xFF8000, 0x000000}));
  EXPECT_EQ(DisplayResources().FindBitmap(kStartBitmapId)->Width, kStartBitmapWidth);

  // Without a banner of its own the show keeps ket's picture under its own caption.
  const StartDialogFor plain("plain", nullptr);
  EXPECT_STREQ(plain.Table().FindDialog(kStartDialogId)->Caption, "plain");
  EXPECT_EQ(BitmapColours(*plain.Table().FindBitmap(kStartBitmapId)),
            BitmapColours(*DisplayResources().FindBitmap(kStartBitmapId)));
}

// The order matters to a device: cooperative level, then mode, then the surface, whose size
// follows from the mode, then the attached back buffer and the pixel format.
TEST_F(SetupTest, OpensTheChosenModeInOrder) {
  struct ModeCase {
    int32_t depth;
    int32_t resolution;
    const char* mode;
    // The screen buffer holds four bytes per pixel whatever the display depth, so 24 bits at
    // 320x240 still takes 320 * 240 * 4 = 307200.
    size_t bytes;
  };
  // Static storage lets the allocation lambda write to it without a capture.
  static size_t requested = 0;
  const std::vector<ModeCase> cases = {
      {32, kResolution640x480, "SetDisplayMode(640, 480, 32)", 1228800},
      {24, kResolution320x240, "SetDisplayMode(320, 240, 24)", 307200},
      {16, kResolution640x480, "SetDisplayMode(640, 480, 16)", 1228800},
      {15, kResolution320x240, "SetDisplayMode(320, 240, 15)", 307200},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    Fresh();
    Display.Allocate = [](size_t bytes) {
      requested = bytes;
      return std::malloc(bytes);
    };
    os().DialogInputs = {{DialogInput::Enter}};
    RegisterMainWindow();
    // The choice stands as if made earlier; the dialog cannot be shown and its result is
    // not looked at.
    log().Set("DialogBoxParamA", -1);
    Display.ChosenDepth = c.depth;
    Display.ChosenResolution = c.resolution;
    log().Clear();
    ASSERT_EQ(OpenDisplay(Display.MainWindow, Display.Instance), 0);
    // A scripted call is still logged, so the dialog must appear first although its procedure
    // never ran.
    EXPECT_EQ(log().Calls().front(), "DialogBoxParamA(0x400000, 102, 1, proc, 0)");
    EXPECT_THAT(Significant(),
                ElementsAre("Create(null, null)", "SetCooperativeLevel(1, 0x11)", c.mode,
                            "CreateSurface(size=108, flags=0x21, backbuffers=1, caps=0x4218, "
                            "null)",
                            "front.GetAttachedSurface(0x4)", "front.GetPixelFormat(size=32)"));
    EXPECT_EQ(requested, c.bytes);
    EXPECT_EQ(Display.ScreenDepth, c.depth);
    EXPECT_EQ(GetScreenWidth() * GetScreenHeight() * 4, static_cast<int32_t>(c.bytes));
    EXPECT_EQ(GetScreenBuffer(), Display.ScreenBuffer);
    EXPECT_NE(Display.BackBuffer, nullptr);
  }
}

// The script runs after Fresh and before OpenDisplay, and may change the log's results or Display
// itself.
struct FailureCase {
  const char* name;
  std::function<void(CallLog&)> script;
  std::vector<std::string> expected;  // from the first device call on
};

// The tail of every failed opening that got past Create. Surfaces have to be released before it,
// and a failed Create has no tail because there is no object to release.
const std::vector<std::string> kReleaseObject = {"SetCooperativeLevel(1, 0x11)",
                                                 "RestoreDisplayMode()", "object.Release()"};

// Concatenates in argument order, so a case reads as the steps reached, the report and then the
// releases.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each expected list stops at the failing step, adds a message box for the failures that have one
// and the debugger line, then releases in reverse order of creation. A failed Create is the
// exception: neither report nor release follows.
TEST_F(SetupTest, EveryFailedStepReportsReleasesAndReturnsOne) {
  const std::string kStart = "Create(null, null)";
  const std::string kLevel = "SetCooperativeLevel(1, 0x11)";
  const std::string kMode = "SetDisplayMode(640, 480, 32)";
  const std::string kSurface =
      "CreateSurface(size=108, flags=0x21, backbuffers=1, caps=0x4218, null)";
  const std::string kAttach = "front.GetAttachedSurface(0x4)";
  const std::string kFormat = "front.GetPixelFormat(size=32)";
  const std::string kDebug = "OutputDebugStringA(\"DDraw Error\")";
  // The owner 240 is the scripted foreground window, not the show's window, which is 1.
  auto box = [](const char* text) {
    return "MessageBoxA(240, \"" + std::string(text) + "\", \"dx error\", 0)";
  };
  // The cooperative level failure is queued, not set, because releasing calls SetCooperativeLevel
  // again: the first call fails and the second gets the usual success.
  const std::vector<FailureCase> cases = {
      {"create", [](CallLog& log) { log.Set("Create", kDeviceFailed); }, {kStart}},
      {"cooperative level", [](CallLog& log) { log.Queue("SetCooperativeLevel", {kDeviceFailed}); },
       Join({{kStart, kLevel, kDebug}, kReleaseObject})},
      {"resolution",
       [](CallLog& log) {
         // With a scripted result the dialog never runs, so the unsupported resolution reaches
         // OpenDisplay unchanged. It is refused before any SetDisplayMode call.
         log.Set("DialogBoxParamA", -1);
         Display.ChosenResolution = 3;
       },
       Join({{kStart, kLevel, kDebug}, kReleaseObject})},
      {"depth",
       [](CallLog& log) {
         // As with the resolution, depth 8 is refused before the device is asked for a mode.
         log.Set("DialogBoxParamA", -1);
         Display.ChosenDepth = 8;
       },
       Join({{kStart, kLevel, kDebug}, kReleaseObject})},
      {"display mode", [](CallLog& log) { log.Set("SetDisplayMode", kDeviceFailed); },
       Join({{kStart, kLevel, kMode, kDebug}, kReleaseObject})},
      {"surface", [](CallLog& log) { log.Set("CreateSurface", kDeviceFailed); },
       Join({{kStart, kLevel, kMode, kSurface, box("cant open surface"), kDebug}, kReleaseObject})},
      {"back buffer", [](CallLog& log) { log.Set("front.GetAttachedSurface", kDeviceFailed); },
       Join({{kStart, kLevel, kMode, kSurface, kAttach, box("cant get surface"), kDebug,
              "front.Release()"},
             kReleaseObject})},
      {"pixel format", [](CallLog& log) { log.Set("front.GetPixelFormat", kDeviceFailed); },
       Join({{kStart, kLevel, kMode, kSurface, kAttach, kFormat, box("cant get pixel format"),
              kDebug, "back.Release()", "front.Release()"},
             kReleaseObject})},
      {"screen buffer",
       [](CallLog&) { Display.Allocate = [](size_t) -> void* { return nullptr; }; },
       Join({{kStart, kLevel, kMode, kSurface, kAttach, kFormat, box("malloc sucks"), kDebug,
              "back.Release()", "front.Release()"},
             kReleaseObject})},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    os().DialogInputs = {{DialogInput::Enter}};
    RegisterMainWindow();
    // Has to follow Fresh, which replaces the log and resets Display and would wipe the failure.
    // The Clear after it removes registration calls but not the script.
    c.script(log());
    log().Clear();
    EXPECT_EQ(OpenDisplay(Display.MainWindow, Display.Instance), 1);
    EXPECT_EQ(Significant(), c.expected);
    ExpectNothingHeld();
    // Releasing again after the failure finds nothing left to release.
    log().Clear();
    CloseDisplay(Display.MainWindow);
    EXPECT_TRUE(log().Calls().empty());
  }
}

TEST_F(SetupTest, CloseReleasesInReverseOrderAndMayRunTwice) {
  os().DialogInputs = {{DialogInput::Enter}};
  ASSERT_EQ(Open(), 0);
  // Fetched from the device, which keeps owning the object after Release, so the counts can still
  // be read once Display has dropped its pointers.
  ScriptedDisplayObject* object = device().Object();
  log().Clear();
  CloseDisplay(kWindow);
  EXPECT_THAT(log().Calls(),
              ElementsAre("back.Release()", "front.Release()", "SetCooperativeLevel(1, 0x11)",
                          "RestoreDisplayMode()", "object.Release()"));
  ExpectNothingHeld();
  CloseDisplay(kWindow);
  // Still the five calls of the first close; the second one added none.
  EXPECT_EQ(log().Calls().size(), 5u);
  EXPECT_EQ(object->ReleaseCount, 1);
  EXPECT_EQ(object->Front()->ReleaseCount, 1);
  EXPECT_EQ(object->Back()->ReleaseCount, 1);
}

// Closing must tolerate a display that was never opened, since the fixture's destructor closes in
// every test. Setting a mode in that state returns a failure.
TEST_F(SetupTest, CloseWithNothingOpenDoesNothing) {
  CloseDisplay(kWindow);
  EXPECT_TRUE(log().Calls().empty());
  EXPECT_EQ(SetScreenMode(640, 480, 32), kDeviceFailed);
}

}  // namespace
}  // namespace ket::testing
