// ket-capture --video with the real ffmpeg: the file holds H.264 video and AAC audio of the
// show's length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capture_support.h"
#include "doubles/tiny_module.h"

namespace ket {
namespace {

TEST(CaptureVideo, EncodesVideoAndAudio) {
  testing::ScratchDir dir("capture-video");
  ASSERT_TRUE(testing::WriteFile(dir / "short.it", testing::MakeTinyModule(13, 4, 3, 125)));
  const testing::RunResult r =
      testing::RunIn(dir.Path().string(), testing::Quote(testing::BinaryPath("ket-capture")) +
                                              " --module short.it --size 320x240 --fps 25 "
                                              "--video show.mp4 --quiet");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  const testing::RunResult probe =
      testing::RunIn(dir.Path().string(),
                     "ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames -of "
                     "csv=p=0 show.mp4");
  ASSERT_EQ(probe.ExitCode, 0) << probe.Stderr;
  // 72 or 73 frames (see the frame-output test), then the audio stream.
  EXPECT_TRUE(probe.Stdout.find("h264,320,240,72") != std::string::npos ||
              probe.Stdout.find("h264,320,240,73") != std::string::npos)
      << probe.Stdout;
  EXPECT_NE(probe.Stdout.find("aac"), std::string::npos) << probe.Stdout;
  // The temporary halves are gone.
  EXPECT_FALSE(std::filesystem::exists(dir / "show.mp4.video.mp4"));
  EXPECT_FALSE(std::filesystem::exists(dir / "show.mp4.audio.wav"));
}

}  // namespace
}  // namespace ket
