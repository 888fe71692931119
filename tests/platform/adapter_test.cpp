// The shared adapter over a recording backend: what it asks of a platform, what it keeps
// itself, and how a dialog runs through it; and the tests' trace wrapped around it.
#include "platform/adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "doubles/scripted.h"
#include "platform/platform.h"

namespace ket {
namespace {

using ::testing::ElementsAre;

// Stands in for the operating system beneath the adapter. Requests that draw, create, destroy or
// fetch input append a line to Calls, so a test can compare the exact sequence; FocusedWindow and
// RunDialog leave no line and just answer from the fields a test sets.
class RecordingBackend final : public OsBackend {
 public:
  std::vector<std::string> Calls;
  // A refused window still leaves its "create" line, because the attempt is recorded before the
  // answer is chosen.
  bool RefuseWindows = false;
  void* Focus = nullptr;
  std::deque<Message> Arriving;  // posted by the next wait, one each
  // The default returns false, which stands for a dialog that cannot be shown; a test that wants
  // one to run replaces it.
  std::function<bool(DialogSession&)> Dialog = [](DialogSession&) { return false; };

  void ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t) override {
    Calls.push_back(std::string("box ") + caption + ": " + text + (owner ? " owned" : ""));
  }
  void WriteDebugLine(const char* text) override { Calls.push_back(std::string("debug ") + text); }
  void ShowPointer(bool visible) override {
    Calls.push_back(visible ? "pointer on" : "pointer off");
  }
  void* CreateNativeWindow(const char* title, int32_t, int32_t, int32_t, int32_t) override {
    Calls.push_back(std::string("create ") + title);
    // Each window is one char in a deque, whose elements keep their addresses as more are appended
    // at the end, so earlier native pointers stay valid.
    return RefuseWindows ? nullptr : &windows_.emplace_back();
  }
  void DestroyNativeWindow(void* window) override {
    Calls.push_back("destroy " + std::to_string(static_cast<char*>(window) - &windows_.front()));
  }
  void* FocusedWindow() override { return Focus; }
  // A plain poll succeeds but delivers nothing, even with messages in Arriving. A wait moves
  // exactly one message into the queue, and returns false once none is left, so that a test never
  // blocks.
  bool PollInput(InputQueue& queue, bool wait) override {
    Calls.push_back(wait ? "wait" : "poll");
    if (!wait) return true;
    if (Arriving.empty()) return false;
    queue.Post(Arriving.front());
    Arriving.pop_front();
    return true;
  }
  bool RunDialog(DialogSession& session) override { return Dialog(session); }

  // Windows are numbered from 0 in order of creation; the index must belong to a window already
  // created.
  void* Native(size_t index) { return &windows_[index]; }

 private:
  std::deque<char> windows_;
};

// Global because the window and dialog procedures are plain functions with no access to the
// fixture. The fixture's constructor empties it, so nothing carries over from the test before.
std::vector<Message> Received;
// The 7 is a marker: a dispatch that returns it must have passed on this procedure's own result,
// whereas an unknown window gives 0.
intptr_t Record(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Received.push_back({window, message, wParam, lParam});
  return 7;
}

constexpr std::array<DialogControl, 2> kControls = {{
    {.Kind = ControlKind::AutoRadioButton, .Id = 1000},
    {.Kind = ControlKind::DefaultPushButton, .Id = kCommandOk},
}};
constexpr DialogTemplate kDialog = {.Caption = "start", .Controls = kControls};
constexpr std::array<DialogResource, 1> kDialogs = {{{102, &kDialog}}};
constexpr ResourceTable kResources{.Dialogs = kDialogs};

class AdapterTest : public ::testing::Test {
 protected:
  AdapterTest() { Received.clear(); }
  // Tests point Platform.Os at an adapter local to their body, which is gone by the time this
  // runs; the reset keeps that pointer from reaching the next test.
  ~AdapterTest() override { Platform = PlatformState{}; }

  WindowHandle MakeWindow(OsAdapter& os) {
    // Registration has to come first, since creating a window of an unregistered class gives None.
    // The class stays registered, so a test can create further "ket" windows itself.
    os.RegisterClassA(WindowClass{.Proc = Record, .ClassName = "ket"});
    return os.CreateWindowExA(0, "ket", "ket", kStyleOverlappedWindow, 0, 0, 320, 240,
                              WindowHandle::None, 0, os.GetModuleHandleA(nullptr), nullptr);
  }

  RecordingBackend backend_;
};

TEST_F(AdapterTest, WindowsAreTheBackendsAndAllAreDestroyedAtTheEnd) {
  {
    // The inner scope ends the adapter's life before Calls is checked, so the "destroy" lines are
    // there to compare; backend_ belongs to the fixture and outlives it.
    OsAdapter os(backend_);
    // Refused by the adapter alone: the expected calls contain no "create x".
    EXPECT_EQ(os.CreateWindowExA(0, "unregistered", "x", 0, 0, 0, 1, 1, WindowHandle::None, 0,
                                 OsAdapter::kInstance, nullptr),
              WindowHandle::None);
    const WindowHandle first = MakeWindow(os);
    const WindowHandle second = os.CreateWindowExA(
        0, "ket", "two", 0, 0, 0, 1, 1, WindowHandle::None, 0, OsAdapter::kInstance, nullptr);
    ASSERT_NE(first, WindowHandle::None);
    ASSERT_NE(second, first);
    // Index 1, as the unregistered attempt made no native window and the first "ket" window took
    // index 0.
    EXPECT_EQ(os.NativeOf(second), backend_.Native(1));
    EXPECT_TRUE(os.UpdateWindow(first));
    EXPECT_FALSE(os.ValidateRect(WindowHandle{99}, nullptr));

    EXPECT_EQ(os.GetForegroundWindow(), WindowHandle::None);
    backend_.Focus = backend_.Native(1);
    EXPECT_EQ(os.GetForegroundWindow(), second);

    // A box names its owner's native window to the backend.
    os.MessageBoxA(second, "text", "caption", kMessageBoxOk);
    // Null text and caption reach the backend as empty strings, hence the expected "box : ".
    os.MessageBoxA(WindowHandle::None, nullptr, nullptr, kMessageBoxOk);
    backend_.RefuseWindows = true;
    EXPECT_EQ(os.CreateWindowExA(0, "ket", "three", 0, 0, 0, 1, 1, WindowHandle::None, 0,
                                 OsAdapter::kInstance, nullptr),
              WindowHandle::None);
  }
  // Window "three" was asked for but refused, so it has no matching "destroy 2".
  EXPECT_THAT(backend_.Calls, ElementsAre("create ket", "create two", "box caption: text owned",
                                          "box : ", "create three", "destroy 0", "destroy 1"));
}

// The count starts at 0 and runs -1, -2, -1, 0. The backend hears of every call, but the third,
// though it asks to show the cursor, still gives "pointer off" because the count is -1; only the
// return to 0 turns the pointer on.
TEST_F(AdapterTest, TheCursorCountsAndShowsThePointerWhileNotNegative) {
  OsAdapter os(backend_);
  EXPECT_EQ(os.ShowCursor(false), -1);
  EXPECT_EQ(os.ShowCursor(false), -2);
  EXPECT_EQ(os.ShowCursor(true), -1);
  EXPECT_EQ(os.ShowCursor(true), 0);
  EXPECT_THAT(backend_.Calls,
              ElementsAre("pointer off", "pointer off", "pointer off", "pointer on"));
}

TEST_F(AdapterTest, MessagesArriveThroughThePollAndGoToTheirWindowsProcedure) {
  OsAdapter os(backend_);
  const WindowHandle window = MakeWindow(os);
  backend_.Arriving = {{window, kMsgKeyDown, 'A', 3}, {window, kMsgClose, 0, 0}};
  // Drops the "create ket" line, leaving only the input calls to compare.
  backend_.Calls.clear();

  Message message;
  // Finds nothing, since the backend hands over its messages on a wait and this call only polls.
  EXPECT_FALSE(os.PeekMessageA(&message, WindowHandle::None, 0, 0, kPeekNoRemove));
  ASSERT_EQ(os.GetMessageA(&message, WindowHandle::None, 0, 0), 1);
  EXPECT_EQ(message.Id, kMsgKeyDown);
  EXPECT_EQ(os.DispatchMessageA(message), 7);
  ASSERT_EQ(os.GetMessageA(&message, WindowHandle::None, 0, 0), 1);
  EXPECT_EQ(message.Id, kMsgClose);
  // Nothing more can come: the wait fails instead of blocking for ever.
  EXPECT_EQ(os.GetMessageA(&message, WindowHandle::None, 0, 0), -1);
  // No window has handle 99, so no procedure runs and Received keeps its single entry.
  EXPECT_EQ(os.DispatchMessageA({WindowHandle{99}, kMsgPaint, 0, 0}), 0);

  // One poll from the peek, then one wait for each GetMessageA, the last being the one that fails.
  EXPECT_THAT(backend_.Calls, ElementsAre("poll", "wait", "wait", "wait"));
  // The close message was fetched but never dispatched, so only the key press got to Record.
  ASSERT_EQ(Received.size(), 1u);
  EXPECT_EQ(Received[0].WParam, 'A');
  EXPECT_EQ(Received[0].LParam, 3);
}

// The procedure of a dialog that checks radio 1000 when it opens, ends with the command it
// hears (its id as the result) and tries to open another dialog meanwhile.
intptr_t NestedResult = 0;
intptr_t StartProc(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Received.push_back({dialog, message, wParam, lParam});
  if (message == kMsgInitDialog) {
    Platform.Os->CheckDlgButton(dialog, 1000, kButtonChecked);
  } else if (message == kMsgCommand) {
    // Must come before EndDialog, while the outer dialog is still running; afterwards it would no
    // longer test the refusal of a second one.
    NestedResult =
        Platform.Os->DialogBoxParamA(OsAdapter::kInstance, 102, WindowHandle::None, StartProc, 0);
    Platform.Os->EndDialog(dialog, static_cast<intptr_t>(wParam));
  }
  return 0;
}

TEST_F(AdapterTest, ADialogRunsInTheBackendUntilItsProcedureEndsIt) {
  OsAdapter os(backend_);
  os.SetResources(&kResources);
  // StartProc reaches the adapter through this global, so it must be set before a dialog opens.
  Platform.Os = &os;
  bool checkedWhenOpen = false;
  // Plays the system's part: Open makes the procedure receive its init message, and Command passes
  // on a button press. The true it returns says only that the dialog was shown; the result comes
  // from EndDialog.
  backend_.Dialog = [&](DialogSession& session) {
    EXPECT_EQ(session.Template.Caption, kDialog.Caption);
    session.Open();
    checkedWhenOpen = session.Buttons().IsChecked(1000) == kButtonChecked;
    session.Command(0x10000 | kCommandOk);  // only the low word is the command
    return true;
  };
  EXPECT_EQ(os.DialogBoxParamA(OsAdapter::kInstance, 102, WindowHandle::None, StartProc, 42),
            kCommandOk);
  EXPECT_TRUE(checkedWhenOpen);
  EXPECT_EQ(NestedResult, -1);  // one modal dialog at a time
  // Just the init message and the command: the refused nested dialog never called the procedure.
  ASSERT_EQ(Received.size(), 2u);
  EXPECT_EQ(Received[0].Window, OsAdapter::kDialog);
  EXPECT_EQ(Received[0].Id, kMsgInitDialog);
  EXPECT_EQ(Received[0].LParam, 42);
  EXPECT_EQ(Received[1].WParam, static_cast<uintptr_t>(kCommandOk));
  // Once it is over, its buttons are gone.
  EXPECT_EQ(os.IsDlgButtonChecked(OsAdapter::kDialog, 1000), kButtonUnchecked);

  struct Case {
    const char* name;
    int32_t templateId;
    DialogProc proc;
    std::function<bool(DialogSession&)> backend;
  };
  // In the last case the backend reports success, but no command arrives and EndDialog is never
  // called, so the result is still -1.
  const std::vector<Case> failing = {
      {"unknown template", 999, StartProc, [](DialogSession&) { return true; }},
      {"no procedure", 102, nullptr, [](DialogSession&) { return true; }},
      {"cannot be shown", 102, StartProc, [](DialogSession&) { return false; }},
      {"given up before it ended", 102, StartProc,
       [](DialogSession& session) {
         session.Open();
         return true;
       }},
  };
  for (const Case& c : failing) {
    SCOPED_TRACE(c.name);
    backend_.Dialog = c.backend;
    EXPECT_EQ(os.DialogBoxParamA(OsAdapter::kInstance, c.templateId, WindowHandle::None, c.proc, 0),
              -1);
  }
  // The templates are the adapter's own: one never given a table has none to show.
  OsAdapter bare(backend_);
  backend_.Dialog = [](DialogSession& session) {
    session.Open();
    session.Command(kCommandOk);
    return true;
  };
  EXPECT_EQ(bare.DialogBoxParamA(OsAdapter::kInstance, 102, WindowHandle::None, StartProc, 0), -1);
  // The same backend dialog succeeds here, which also shows that the failed runs left no dialog
  // marked as open; otherwise this one would be refused as nested.
  EXPECT_EQ(os.DialogBoxParamA(OsAdapter::kInstance, 102, WindowHandle::None, StartProc, 0),
            kCommandOk);
}

// A backend whose dialogs are owned windows of the system's own learns the owner's native
// window: the one the adapter made for that handle, or none.
TEST_F(AdapterTest, TheDialogSessionNamesItsOwnersNativeWindow) {
  OsAdapter os(backend_);
  os.SetResources(&kResources);
  Platform.Os = &os;
  const WindowHandle owner = MakeWindow(os);
  ASSERT_NE(owner, WindowHandle::None);
  std::vector<void*> owners;
  backend_.Dialog = [&](DialogSession& session) {
    // Noted on each run, so the two calls below leave one entry for the owned dialog and one for
    // the dialog without an owner.
    owners.push_back(session.Owner);
    session.Open();
    session.Command(kCommandOk);
    return true;
  };
  os.DialogBoxParamA(OsAdapter::kInstance, 102, owner, StartProc, 0);
  os.DialogBoxParamA(OsAdapter::kInstance, 102, WindowHandle::None, StartProc, 0);
  EXPECT_THAT(owners, ElementsAre(backend_.Native(0), nullptr));
}

// The tests' wrapper logs each call and may answer it in the adapter's place; unanswered,
// the call reaches the adapter and its backend unchanged.
TEST_F(AdapterTest, TheTracedCallsAreLoggedAndAScriptedResultTakesTheAdaptersPlace) {
  OsAdapter os(backend_);
  testing::CallLog log;
  testing::TracedOs traced(log, os);
  // The queued 5 answers one call only. The second MessageBoxA goes through to the adapter, which
  // returns kCommandOk.
  log.Queue("MessageBoxA", {5});
  EXPECT_EQ(traced.MessageBoxA(WindowHandle{3}, "a", "b", 0x10), 5);
  EXPECT_EQ(traced.MessageBoxA(WindowHandle::None, "c", nullptr, 0), kCommandOk);
  traced.OutputDebugStringA("line");
  log.Set("ShowCursor", 9);
  EXPECT_EQ(traced.ShowCursor(false), 9);
  EXPECT_EQ(os.ShowCursor(false), -1);  // the scripted call never counted
  // The log shows arguments as the caller gave them, 0x10 as 16 and the missing caption as null,
  // while the backend receives that caption as an empty string.
  EXPECT_THAT(log.Calls(),
              ElementsAre("MessageBoxA(3, \"a\", \"b\", 16)", "MessageBoxA(0, \"c\", null, 0)",
                          "OutputDebugStringA(\"line\")", "ShowCursor(false)"));
  // The scripted box is absent, and "pointer off" comes from the direct call on os, which in turn
  // is absent from the log.
  EXPECT_THAT(backend_.Calls, ElementsAre("box : c", "debug line", "pointer off"));
}

}  // namespace
}  // namespace ket
