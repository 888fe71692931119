// The whole show captured twice at 320x240 (10 frames per second keeps the PNGs few): every
// frame and the audio come out identical, because nothing in a capture depends on the wall
// clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture_support.h"

namespace ket {
namespace {

TEST(CaptureWhole, TwoRunsGiveIdenticalFramesAndAudio) {
  testing::ScratchDir dir("capture-whole");
  const std::string command = testing::Quote(testing::BinaryPath("ket-capture")) + " --module " +
                              testing::Quote(std::string(KET_SOURCE_DIR) + "/assets/vorn.it") +
                              " --size 320x240 --fps 10 --quiet --out ";
  for (const char* run : {"a", "b"}) {
    const testing::RunResult r = testing::RunIn(dir.Path().string(), command + run);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "a")) {
    const std::string name = entry.path().filename().string();
    const std::string twin = (dir.Path() / "b" / name).string();
    ASSERT_TRUE(std::filesystem::exists(twin)) << name;
    ASSERT_EQ(testing::ReadText(entry.path().string()), testing::ReadText(twin)) << name;
    ++files;
  }
  size_t twins = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path() / "b")) {
    ++twins;
  }
  EXPECT_EQ(files, twins);
  // A whole show: well over a minute of frames at 10 per second, and the audio.
  EXPECT_GT(files, 10u * 60u);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "a" / "audio.wav"));
}

}  // namespace
}  // namespace ket
