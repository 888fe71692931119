/*
 * Tests the main window: registering its class and creating it, how MainWindowProc answers
 * different messages, and how PumpMessages takes messages from the queue. A message travels from
 * os().Queue through the pump to MainWindowProc, which either handles it or passes it to
 * DefWindowProcA. A wish to quit shows in the shared flag Show.QuitRequested, which the tests read
 * after the messages are handled.
 */
#include <gmock/gmock.h>

#include "display/display_fixture.h"

namespace ket::testing {
namespace {

using ::testing::ElementsAre;

class WindowTest : public DisplayTest {};

TEST_F(WindowTest, RegistersTheClassAndCreatesTheHiddenWindow) {
  RegisterMainWindow();
  EXPECT_THAT(log().Calls(),
              ElementsAre("GetModuleHandleA(null)",
                          "RegisterClassA(style=0x3, proc=set, extra=0/0, instance=0x400000, "
                          "icon=0, cursor=0, background=0, menu=null, name=\"ket\")",
                          "CreateWindowExA(0x0, \"ket\", \"ket\", 0xCF0000, 0, 0, 0, 0, 0, 0, "
                          "0x400000, null)",
                          "UpdateWindow(1)"));
  EXPECT_EQ(Display.MainWindow, WindowHandle{1});
  EXPECT_EQ(Display.Instance, ScriptedOs::kInstance);
  EXPECT_EQ(Display.MainWindowClass.Proc, &MainWindowProc);
}

struct ProcCase {
  const char* name;
  uint32_t message;
  uintptr_t wParam;
  bool quits;
  intptr_t result;
  std::vector<std::string> calls;
};

TEST_F(WindowTest, WindowProcedureTable) {
  constexpr intptr_t kDefault = 77;  // what the default handling answers
  // Escape and close set the quit flag and answer 0 without the default handling. Destroy answers
  // 0 too but leaves the flag alone. Paint validates the window and still goes on to the default,
  // so its result is 77.
  const std::vector<ProcCase> cases = {
      {"escape", kMsgKeyDown, kKeyEscape, true, 0, {}},
      {"other key", kMsgKeyDown, 'A', false, kDefault, {"DefWindowProcA(1, 0x100, 0x41, 5)"}},
      {"close", kMsgClose, 0, true, 0, {}},
      {"destroy", kMsgDestroy, 0, false, 0, {}},
      {"paint",
       kMsgPaint,
       0,
       false,
       kDefault,
       {"ValidateRect(1, null)", "DefWindowProcA(1, 0xF, 0x0, 5)"}},
      {"other", 0x0200, 3, false, kDefault, {"DefWindowProcA(1, 0x200, 0x3, 5)"}},
  };
  log().Set("DefWindowProcA", kDefault);
  for (const ProcCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, since a quit from the escape case would otherwise carry over.
    Show.QuitRequested = false;
    log().Clear();
    EXPECT_EQ(MainWindowProc(WindowHandle{1}, c.message, c.wParam, 5), c.result);
    EXPECT_EQ(Show.QuitRequested, c.quits);
    EXPECT_EQ(log().Calls(), c.calls);
  }
}

TEST_F(WindowTest, PumpHandlesOneMessagePerCallInQueueOrder) {
  RegisterMainWindow();
  const WindowHandle window = Display.MainWindow;
  os().Queue = {{window, kMsgKeyDown, 'A', 0},
                {window, kMsgPaint, 0, 0},
                {window, kMsgKeyDown, kKeyEscape, 0}};
  log().Clear();

  // The peek has flags 0x0, so it leaves the message in the queue and GetMessageA takes it out;
  // three messages become two.
  PumpMessages();
  EXPECT_THAT(
      log().Calls(),
      ElementsAre("PeekMessageA(0, 0, 0, 0x0)", "GetMessageA(0, 0, 0)", "TranslateMessage(0x100)",
                  "DispatchMessageA(1, 0x100, 0x41)", "DefWindowProcA(1, 0x100, 0x41, 0)"));
  EXPECT_EQ(os().Queue.size(), 2u);
  EXPECT_FALSE(Show.QuitRequested);

  PumpMessages();
  EXPECT_EQ(os().Queue.size(), 1u);
  EXPECT_FALSE(Show.QuitRequested);

  PumpMessages();
  EXPECT_TRUE(os().Queue.empty());
  EXPECT_TRUE(Show.QuitRequested);

  // An empty queue: only the peek, never a wait in GetMessageA.
  log().Clear();
  PumpMessages();
  EXPECT_THAT(log().Calls(), ElementsAre("PeekMessageA(0, 0, 0, 0x0)"));
}

}  // namespace
}  // namespace ket::testing
