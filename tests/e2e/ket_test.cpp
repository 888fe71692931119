// The real program ket under a private X server: the start dialog, START, the show on
// screen, Escape; and a short 13-order module with which the show ends by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace ket::testing
