// ket-capture --video with the real ffmpeg: the file holds H.264 video and AAC audio of the
// show's length.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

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

// The two tracks end together whatever the frame rate: the audio holds exactly the frames'
// share of the music (to within one AAC frame of 1,024 samples), also when the song ends
// between two frames.
TEST(CaptureVideo, BothTracksEndTogetherAtEveryFrameRate) {
  testing::ScratchDir dir("capture-video-rates");
  ASSERT_TRUE(testing::WriteFile(dir / "short.it", testing::MakeTinyModule(13, 4, 3, 125)));
  ASSERT_TRUE(testing::WriteFile(dir / "five.it", testing::MakeTinyModule(5, 4, 3, 125)));
  for (const char* module : {"short.it", "five.it"}) {
    for (const int fps : {1, 7, 60}) {
      SCOPED_TRACE(std::string(module) + " at " + std::to_string(fps));
      const testing::RunResult r =
          testing::RunIn(dir.Path().string(), testing::Quote(testing::BinaryPath("ket-capture")) +
                                                  " --module " + module + " --size 320x240 --fps " +
                                                  std::to_string(fps) + " --video v.mp4 --quiet");
      ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
      // The container's own account of each track, priming and padding of AAC included.
      const testing::RunResult probe = testing::RunIn(
          dir.Path().string(),
          "ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 v.mp4");
      ASSERT_EQ(probe.ExitCode, 0) << probe.Stderr;
      double video = -1, audio = -1;
      ASSERT_EQ(std::sscanf(probe.Stdout.c_str(), "video,%lf audio,%lf", &video, &audio), 2)
          << probe.Stdout;
      EXPECT_GT(video, 0.9);
      EXPECT_NEAR(audio, video, 1024.0 / 44100.0 + 0.001) << probe.Stdout;
    }
  }
}

// Ctrl+C in the terminal during a video: the signal goes to the whole foreground process
// group, as a terminal sends it. The capture stops at once with one line, and neither the
// video nor its temporary halves nor any word of ffmpeg's is left behind.
TEST(CaptureVideo, InterruptedLeavesNothingBehind) {
  testing::ScratchDir dir("capture-video-interrupted");
  const std::string err = (dir.Path() / "err.txt").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.Path().c_str()) != 0) _exit(127);
    if (!freopen(err.c_str(), "w", stderr)) _exit(127);
    const std::string program = testing::BinaryPath("ket-capture");
    const std::string module = std::string(KET_SOURCE_DIR) + "/assets/vorn.it";
    execl(program.c_str(), program.c_str(), "--module", module.c_str(), "--video", "show.mp4",
          "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  // Wait until ffmpeg is at work on the video's first half.
  const auto start = std::chrono::steady_clock::now();
  while (!std::filesystem::exists(dir / "show.mp4.video.mp4") &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(-pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string said = testing::ReadText(err);
  unsigned long long frames = 0;
  EXPECT_EQ(
      std::sscanf(said.c_str(), "ket-capture: interrupted after %llu frames; nothing was written\n",
                  &frames),
      1)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  for (const char* left : {"show.mp4", "show.mp4.video.mp4", "show.mp4.audio.wav"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / left)) << left;
  }
}

// With no output named, the video is ket.mp4 in the working directory, and the last line
// says so.
TEST(CaptureVideo, TheDefaultOutputIsKetMp4) {
  testing::ScratchDir dir("capture-video-default");
  ASSERT_TRUE(testing::WriteFile(dir / "vorn.it", testing::MakeTinyModule(13, 4, 3, 125)));
  const testing::RunResult r = testing::RunIn(
      dir.Path().string(), testing::Quote(testing::BinaryPath("ket-capture")) + " --size=320x240");
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_TRUE(std::filesystem::exists(dir / "ket.mp4"));
  const std::string last = r.Stderr.substr(r.Stderr.rfind('\n', r.Stderr.size() - 2) + 1);
  EXPECT_EQ(last.rfind("ket-capture: wrote ket.mp4 (", 0), 0u) << r.Stderr;
  EXPECT_NE(last.find(" at 60 per second, with the music)\n"), std::string::npos) << r.Stderr;
}

}  // namespace
}  // namespace ket
