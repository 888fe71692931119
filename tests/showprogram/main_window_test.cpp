// The main window of a show of one's own carries the caption its start dialog shows, which
// is what the desktop lists the running show by; ket's own window keeps its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "doubles/scripted.h"
#include "showprogram/show_parts.h"

namespace ket::testing {
namespace {

std::string CreateWindowCall(const std::vector<std::string>& calls) {
  const auto found = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.starts_with("CreateWindowExA(");
  });
  return found == calls.end() ? std::string() : *found;
}

TEST(ShowMainWindowTest, IsNamedAfterTheDialogCaption) {
  struct Case {
    const char* caption;
    const char* name;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"Aurora Borealis", "my-show", "Aurora Borealis"},
      {"", "my-show", "my-show"},  // no caption of its own: the program's name, as its dialog
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ResetDisplayState();
    ShowDescription show;
    show.Caption = c.caption;
    const std::unique_ptr<StartDialogFor> dialog = ShowStartDialog(show, c.name);
    ScriptedPlatform platform(&dialog->Table());
    RegisterMainWindow();
    EXPECT_STREQ(dialog->Table().FindDialog(kStartDialogId)->Caption, c.shown);
    // The class stays ket's; only the window's name is the show's.
    EXPECT_EQ(CreateWindowCall(platform.Log.Calls()),
              "CreateWindowExA(0x0, \"ket\", \"" + std::string(c.shown) +
                  "\", 0xCF0000, 0, 0, 0, 0, 0, 0, 0x400000, null)");
  }

  // ket itself never goes through a show's dialog and keeps "ket".
  ResetDisplayState();
  ScriptedPlatform kets(&DisplayResources());
  RegisterMainWindow();
  EXPECT_EQ(CreateWindowCall(kets.Log.Calls()),
            "CreateWindowExA(0x0, \"ket\", \"ket\", 0xCF0000, 0, 0, 0, 0, 0, 0, 0x400000, null)");
  ResetDisplayState();
}

}  // namespace
}  // namespace ket::testing
