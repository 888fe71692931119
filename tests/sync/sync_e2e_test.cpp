// The real program ket in a private X server, playing through a private PulseAudio whose
// null sink is recorded: the picture must be in step with the sound heard, through
// PulseAudio and through ALSA (the pulse plugin), and the show must keep its pace to its end
// when the sound server dies in the middle of it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "doubles/tiny_module.h"
#include "e2e/xserver.h"
#include "sync/sync_harness.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SyncTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    reference_ = new fs::path(fs::temp_directory_path() /
                              ("ket_sync_reference_" + std::to_string(::getpid())));
    // The capture's own rendering of the song: the sound the picture is measured against.
    // One frame a second is enough for its audio.
    const auto [ok, out] = Shell(std::string(KET_CAPTURE) +
                                 " --size 320x240 --fps 1 --quiet --out " + reference_->string());
    ASSERT_TRUE(ok) << out;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*reference_);
    delete reference_;
  }

  SyncTest() {
    directory_ = fs::temp_directory_path() /
                 ("ket_sync_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  ~SyncTest() override {
    if (ket_ > 0) Stop(ket_);
    if (recorder_ > 0) Stop(recorder_);
    x_.reset();
    server_.Stop();
    if (!HasFailure()) fs::remove_all(directory_);
  }

  void StartServerAndRecorder() {
    ASSERT_TRUE(server_.Start(directory_ / "pulse")) << server_.Error();
    setenv("PULSE_SERVER", server_.Environment().c_str(), 1);
    recorder_ = Spawn({SYNC_RECORD, (directory_ / "monitor").string()}, directory_,
                      directory_ / "record.out", directory_ / "record.err");
    ASSERT_TRUE(
        Eventually([&] { return ReadText(directory_ / "record.out") == "recording\n"; }, 10s))
        << ReadText(directory_ / "record.err");
  }

  // Starts ket with its frame log and takes it past the start dialog.
  void StartShow(const std::vector<std::string>& extra = {}) {
    x_ = std::make_unique<XServer>(directory_);
    ASSERT_TRUE(x_->Start(true)) << x_->Error();
    std::vector<std::string> argv{KET_PROGRAM, "--frame-log", Log().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ket_ = Spawn(argv, directory_, directory_ / "ket.out", directory_ / "ket.err");
    dialog_ = VisibleKetWindow();
    ASSERT_FALSE(dialog_.empty()) << Err();
    ASSERT_TRUE(PressKeyUntilGone(dialog_, "Return")) << Err();
  }

  std::optional<int> EndShow() {
    const std::string show = VisibleKetWindow();
    if (!show.empty()) PressKey(show, "Escape");
    const std::optional<int> code = WaitFor(ket_, 30s);
    if (code) ket_ = 0;
    return code;
  }

  void StopRecorder() {
    kill(recorder_, SIGTERM);
    EXPECT_EQ(WaitFor(recorder_, 10s), 0) << ReadText(directory_ / "record.err");
    recorder_ = 0;
  }

  fs::path Log() const { return directory_ / "frames.log"; }
  std::string Err() const { return ReadText(directory_ / "ket.err"); }

  static fs::path* reference_;
  fs::path directory_;
  sync::SoundServer server_;
  std::unique_ptr<XServer> x_;
  pid_t recorder_ = 0;
  pid_t ket_ = 0;
  std::string dialog_;
};

fs::path* SyncTest::reference_ = nullptr;

// Eight seconds of the show through each of the outputs a Linux user gets: the frame
// presented is drawn from the sound leaving the sink at that moment, and the drawn time
// moves on every frame by the frame's own interval.
TEST_F(SyncTest, PictureIsInStepWithTheSoundHeard) {
  const std::vector<int16_t> reference = sync::LoadWav(*reference_ / "audio.wav");
  ASSERT_GT(reference.size(), 20u * sync::kRateHz);
  for (const char* driver : {"pulseaudio", "alsa"}) {
    SCOPED_TRACE(driver);
    StartServerAndRecorder();
    setenv("SDL_AUDIODRIVER", driver, 1);
    StartShow();
    std::this_thread::sleep_for(8s);
    EXPECT_EQ(EndShow(), 0) << Err();
    StopRecorder();
    EXPECT_EQ(Err().find("no sound device"), std::string::npos) << Err();

    const std::vector<sync::FrameLine> log = sync::LoadFrameLog(Log());
    ASSERT_GT(log.size(), 200u) << Err();
    sync::Recording recording;
    ASSERT_TRUE(sync::LoadRecording(directory_ / "monitor", recording));
    const std::optional<sync::LeadFigures> lead = sync::MeasureLead(log, recording, reference);
    ASSERT_TRUE(lead) << "the recording does not match the song";
    const sync::StepFigures steps = sync::FrameSteps(log, 1, log.back().TimeMs);
    std::printf("[%s] %s\n[%s] %s\n", driver, sync::Describe(*lead).c_str(), driver,
                sync::Describe(steps).c_str());
    std::fflush(stdout);
    EXPECT_GT(lead->Frames, 200u);
    EXPECT_LE(lead->MedianAbsMs, 3.0);
    EXPECT_LE(lead->P95AbsMs, 8.0);
    // Under Xvfb a present now and then returns without waiting for the next refresh, and
    // on a busy machine its refreshes themselves come 13 to 19 ms apart: the drawn times
    // follow the presents, so only most steps can be within 2 ms of the frame interval.
    EXPECT_LE(steps.RepeatShare, 0.01);
    EXPECT_GE(steps.WithinFrameShare, 0.8);

    x_.reset();
    server_.Stop();
    fs::remove(Log());
  }
}

// The sound server dies in the middle of a short show (a song that reaches order 12 after
// 5.76 s): the show says so in one line, keeps the wall clock's pace in silence, never goes
// back and ends by itself on time with 0.
TEST_F(SyncTest, ShowKeepsItsPaceWhenTheServerDies) {
  // 13 orders of 8 rows at speed 3, tempo 125: 60 ms rows.
  constexpr int32_t kEndMs = 12 * 8 * 60;
  ASSERT_TRUE(WriteFile((directory_ / "short.it").string(), MakeTinyModule(13, 8, 3, 125)));
  for (const char* driver : {"pulseaudio", "alsa"}) {
    SCOPED_TRACE(driver);
    StartServerAndRecorder();
    setenv("SDL_AUDIODRIVER", driver, 1);
    StartShow({(directory_ / "short.it").string()});
    std::this_thread::sleep_for(2s);
    server_.Kill();
    const std::optional<int> code = WaitFor(ket_, 30s);
    ket_ = 0;
    EXPECT_EQ(code, 0) << Err();
    StopRecorder();
    const std::string err = Err();
    const size_t line = err.find("ket: the sound device went away (");
    EXPECT_NE(line, std::string::npos) << err;
    EXPECT_EQ(err.find("went away", err.find('\n', line)), std::string::npos) << err;

    const std::vector<sync::FrameLine> log = sync::LoadFrameLog(Log());
    ASSERT_GT(log.size(), 100u) << err;
    // From the first frame that shows the song playing, drawn time and wall time move
    // together to the end: no stall, no jump, never back.
    const auto first =
        std::find_if(log.begin(), log.end(), [](const sync::FrameLine& l) { return l.TimeMs > 0; });
    ASSERT_NE(first, log.end());
    double worstMs = 0.0;
    int32_t lastMs = 0;
    for (auto it = first; it != log.end(); ++it) {
      EXPECT_GE(it->TimeMs, lastMs);
      lastMs = it->TimeMs;
      const double wallMs = static_cast<double>(it->WallUs - first->WallUs) / 1000.0;
      worstMs = std::max(worstMs, std::fabs((it->TimeMs - first->TimeMs) - wallMs));
    }
    EXPECT_LE(worstMs, 60.0) << "the drawn time left the wall clock's pace";
    EXPECT_GE(log.back().TimeMs, kEndMs);
    EXPECT_LE(log.back().TimeMs, kEndMs + 200);

    x_.reset();
    fs::remove(Log());
  }
}

}  // namespace
}  // namespace ket::testing
