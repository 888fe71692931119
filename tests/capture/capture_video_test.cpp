// ket-capture --video with the real ffmpeg: the file holds H.264 video and AAC audio of the
// show's length.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture_support.h"
#include "doubles/tiny_module.h"
#include "png_image.h"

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
  EXPECT_FALSE(std::filesystem::exists(dir / "show.mp4.audio.m4a"));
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

// The video's top-level MP4 boxes in the order they come: "moov" before "mdat" is fast
// start, a player can begin before the whole file is there.
std::vector<std::string> TopLevelBoxes(const std::string& bytes) {
  std::vector<std::string> boxes;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    uint64_t size = 0;
    for (int k = 0; k < 4; ++k) size = size << 8 | static_cast<uint8_t>(bytes[at + k]);
    boxes.push_back(bytes.substr(at + 4, 4));
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int k = 8; k < 16; ++k) size = size << 8 | static_cast<uint8_t>(bytes[at + k]);
    }
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

// The PNG as the video should show it: each pixel a scale x scale block at (left, top) of a
// black width x height frame.
std::vector<uint8_t> Placed(const testing::Image& png, int scale, int width, int height, int left,
                            int top) {
  std::vector<uint8_t> frame(static_cast<size_t>(width * height * 3), 0);
  for (int y = 0; y < png.height * scale; ++y) {
    for (int x = 0; x < png.width * scale; ++x) {
      const uint8_t* in = &png.rgb[static_cast<size_t>(((y / scale) * png.width + x / scale) * 3)];
      std::memcpy(&frame[static_cast<size_t>(((top + y) * width + left + x) * 3)], in, 3);
    }
  }
  return frame;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t bytes) {
  double sum = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(bytes)));
}

// The same clip as a video of each quality and as PNG frames: ffprobe's account of the
// stream (codec, profile, pixels, size, colour tags, frames, duration), fast start for MP4,
// and every frame decoded back (with the conversion its tags name) against the PNG, scaled
// and placed as asked: no worse than the quality's floor, lossless identical.
TEST(CaptureVideo, EachQualityIsTaggedSizedAndDecodesBackToThePngs) {
  testing::ScratchDir dir("capture-video-qualities");
  ASSERT_TRUE(testing::WriteFile(dir / "short.it", testing::MakeTinyModule(13, 4, 3, 125)));
  const std::string capture = testing::Quote(testing::BinaryPath("ket-capture")) +
                              " --module short.it --size 320x240 --fps 25 --quiet"
                              " --from 2:0 --to 4:0";
  // Order 2 starts 0.48 s in (frame 12), order 4 0.96 s in (frame 24): 13 frames.
  const testing::RunResult frames = testing::RunIn(dir.Path().string(), capture + " --out png");
  ASSERT_EQ(frames.ExitCode, 0) << frames.Stderr;
  constexpr int kFrames = 13;
  struct Case {
    std::string args, file;
    std::string probe;  // codec,profile,width,height,pixels,range,matrix,transfer,primaries,frames
    int scale, width, height, left, top;
    double floorDb;  // the worst frame's PSNR; infinity: identical
  };
  const Case cases[] = {
      {"", "upload.mp4", "h264,High,320,240,yuv420p,tv,smpte170m,smpte170m,smpte170m,13", 1, 320,
       240, 0, 0, 36},
      {"--scale 2", "upload2.mp4", "h264,High,640,480,yuv420p,tv,smpte170m,smpte170m,smpte170m,13",
       2, 640, 480, 0, 0, 48},
      {"--fit 1280x720", "hd.mp4", "h264,High,1280,720,yuv420p,tv,bt709,bt709,bt709,13", 3, 1280,
       720, 160, 0, 44},
      {"--quality archive", "archive.mp4",
       "h264,High 4:4:4 Predictive,320,240,yuv444p,tv,smpte170m,smpte170m,smpte170m,13", 1, 320,
       240, 0, 0, 48},
      {"--quality lossless", "lossless.mkv",
       "ffv1,unknown,320,240,bgr0,pc,gbr,iec61966-2-1,bt709,13", 1, 320, 240, 0, 0, INFINITY},
      {"--quality lossless --scale 2", "lossless.mp4",
       "h264,High 4:4:4 Predictive,640,480,gbrp,pc,gbr,iec61966-2-1,bt709,13", 2, 640, 480, 0, 0,
       INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const testing::RunResult r =
        testing::RunIn(dir.Path().string(), capture + " " + c.args + " --video " + c.file);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const testing::RunResult probe = testing::RunIn(
        dir.Path().string(),
        "ffprobe -v error -count_frames -select_streams v -show_entries "
        "stream=codec_name,profile,pix_fmt,width,height,color_range,color_space,color_transfer,"
        "color_primaries,nb_read_frames -of csv=p=0 " +
            c.file);
    ASSERT_EQ(probe.ExitCode, 0) << probe.Stderr;
    EXPECT_EQ(probe.Stdout, c.probe + "\n");
    const testing::RunResult duration =
        testing::RunIn(dir.Path().string(),
                       "ffprobe -v error -show_entries format=duration -of csv=p=0 " + c.file);
    EXPECT_NEAR(std::atof(duration.Stdout.c_str()), kFrames / 25.0, 0.045) << duration.Stdout;
    if (c.file.ends_with(".mp4")) {
      const std::vector<std::string> boxes = TopLevelBoxes(testing::ReadText(dir / c.file));
      const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
      const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
      ASSERT_NE(mdat, boxes.end());
      EXPECT_LT(moov, mdat) << "the index comes first";
    }
    // Nearest neighbours for the chroma too, so that an even scale's exact chroma stays so.
    const testing::RunResult decoded = testing::RunIn(
        dir.Path().string(), "ffmpeg -v error -y -i " + c.file +
                                 " -vf scale=flags=neighbor+accurate_rnd+full_chroma_int,format="
                                 "rgb24 -f rawvideo decoded.rgb");
    ASSERT_EQ(decoded.ExitCode, 0) << decoded.Stderr;
    const std::string video = testing::ReadText(dir / "decoded.rgb");
    const size_t frameBytes = static_cast<size_t>(c.width * c.height * 3);
    ASSERT_EQ(video.size(), frameBytes * kFrames);
    double worst = INFINITY;
    for (int n = 0; n < kFrames; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "png/frame-%06d.png", n);
      const testing::Image png = testing::LoadPng(dir / name);
      ASSERT_EQ(png.width, 320) << name;
      const std::vector<uint8_t> expected = Placed(png, c.scale, c.width, c.height, c.left, c.top);
      worst = std::min(worst, Psnr(reinterpret_cast<const uint8_t*>(video.data()) + n * frameBytes,
                                   expected.data(), frameBytes));
    }
    if (std::isinf(c.floorDb)) {
      EXPECT_TRUE(std::isinf(worst)) << worst << " dB";
    } else {
      EXPECT_GE(worst, c.floorDb);
    }
    std::printf("%s: worst frame %.2f dB\n", c.file.c_str(), worst);
  }
}

// The data of a 16-bit WAV, or of the raw samples ffmpeg decoded, as samples.
std::vector<int16_t> Samples(const std::string& bytes, size_t skip) {
  std::vector<int16_t> samples((bytes.size() - skip) / 2);
  std::memcpy(samples.data(), bytes.data() + skip, samples.size() * 2);
  return samples;
}

// A whole lossless video beside the PNG frames and the WAV of the same capture: the video's
// first frame is the show's own on a clear canvas (the frame output keeps the start-up
// caption the show presented while it prepared, and nothing else differs), every later
// frame is the PNG's, and its sound (FLAC, exact) is the WAV's but for the last --fade
// milliseconds, which ramp down to silence; --fade 0 keeps the WAV as it is.
TEST(CaptureVideo, TheVideoStartsWithTheShowAndItsSoundFadesOut) {
  testing::ScratchDir dir("capture-video-start-end");
  ASSERT_TRUE(testing::WriteFile(dir / "short.it", testing::MakeTinyModule(13, 4, 3, 125)));
  const std::string capture = testing::Quote(testing::BinaryPath("ket-capture")) +
                              " --module short.it --size 320x240 --fps 25 --quiet --to 2:0";
  for (const std::string& run :
       {capture + " --out png", capture + " --quality lossless" + " --video faded.mkv",
        capture + " --quality lossless --fade 0 --video plain.mkv"}) {
    const testing::RunResult r = testing::RunIn(dir.Path().string(), run);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
  }
  const testing::RunResult decoded = testing::RunIn(
      dir.Path().string(),
      "ffmpeg -v error -y -i faded.mkv -f rawvideo -pix_fmt rgb24 video.rgb -f s16le audio.raw && "
      "ffmpeg -v error -y -i plain.mkv -f s16le plain.raw");
  ASSERT_EQ(decoded.ExitCode, 0) << decoded.Stderr;
  const std::string video = testing::ReadText(dir / "video.rgb");
  constexpr size_t kFrameBytes = 320 * 240 * 3;
  ASSERT_EQ(video.size(), 13 * kFrameBytes);  // frames 0 to 12: order 2 is 0.48 s in
  const testing::Image first = testing::LoadPng(dir / "png/frame-000000.png");
  ASSERT_EQ(first.rgb.size(), kFrameBytes);
  size_t insideCaption = 0, outsideCaption = 0;
  for (size_t i = 0; i < kFrameBytes; ++i) {
    if (static_cast<uint8_t>(video[i]) == first.rgb[i]) continue;
    const size_t pixel = i / 3, x = pixel % 320, y = pixel / 320;
    ++(x < 128 && y < 20 ? insideCaption : outsideCaption);
  }
  EXPECT_GT(insideCaption, 200u) << "the caption is gone from the video's first frame";
  EXPECT_EQ(outsideCaption, 0u);
  const testing::Image second = testing::LoadPng(dir / "png/frame-000001.png");
  EXPECT_EQ(
      video.compare(kFrameBytes, kFrameBytes, std::string(second.rgb.begin(), second.rgb.end())),
      0);

  const std::vector<int16_t> wav = Samples(testing::ReadText(dir / "png/audio.wav"), 44);
  const std::vector<int16_t> faded = Samples(testing::ReadText(dir / "audio.raw"), 0);
  EXPECT_EQ(Samples(testing::ReadText(dir / "plain.raw"), 0), wav);
  ASSERT_EQ(faded.size(), wav.size());
  ASSERT_EQ(wav.size(), 13u * 1764u * 2u);  // 13 frames of 1,764 stereo samples
  const size_t fade = 2 * 1323;             // 30 ms of 44,100 Hz, both channels
  const size_t start = wav.size() - fade;
  EXPECT_TRUE(
      std::equal(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(start), faded.begin()));
  int loudEnd = 0;
  for (size_t i = start; i < wav.size(); ++i) {
    const double gain = static_cast<double>(wav.size() - 1 - i) / 2 / (fade / 2);
    EXPECT_LE(std::abs(faded[i]), std::abs(wav[i]) * gain + 1) << i;
    loudEnd = std::max(loudEnd, std::abs(static_cast<int>(wav[i])));
  }
  EXPECT_GT(loudEnd, 1000) << "the music is still playing where the video ends";
  EXPECT_EQ(faded[faded.size() - 1], 0);
  EXPECT_EQ(faded[faded.size() - 2], 0);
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
  for (const char* left : {"show.mp4", "show.mp4.video.mp4", "show.mp4.audio.m4a"}) {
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
