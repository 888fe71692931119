// A scripted platform with the display layer's state and the shared state fresh.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "common/screen.h"
#include "display/display.h"
#include "doubles/scripted.h"

namespace ket::testing {

class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() { Fresh(); }
  ~DisplayTest() override {
    CloseDisplay(Display.MainWindow);
    platform_.reset();
    ResetDisplayState();
    ResetSharedState();
  }

  // Everything released and a new scripted platform in place, for one case of a table.
  void Fresh() {
    if (platform_ != nullptr) CloseDisplay(Display.MainWindow);
    platform_.reset();
    ResetDisplayState();
    ResetSharedState();
    platform_ = std::make_unique<ScriptedPlatform>(&DisplayResources());
  }

  CallLog& log() { return platform_->Log; }
  ScriptedOs& os() { return platform_->Os; }
  ScriptedDisplayDevice& device() { return platform_->Device; }

  std::unique_ptr<ScriptedPlatform> platform_;
};

}  // namespace ket::testing
