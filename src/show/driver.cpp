#include "show/driver.h"

#include "common/screen.h"
#include "display/display.h"
#include "platform/platform.h"
#include "show/frame_loop.h"
#include "show/music.h"

namespace ket {

namespace {

constexpr float kMinimumMusicVersion = 3.5f;
constexpr int32_t kMixRateHz = 44100;
constexpr int32_t kSoftwareChannels = 32;
constexpr uint32_t kMusicInitFlags = 2;
constexpr int32_t kFullMasterVolume = 255;

void ReportFailure(const char* caption, const char* text) {
  OsServices& os = *Platform.Os;
  os.MessageBoxA(os.GetForegroundWindow(), text, caption, kMessageBoxOk);
}

// Shutdown from the song onwards, shared by the normal end and the display failure.
void StopMusicAndDisplay() {
  MusicLibrary& music = *Platform.Music;
  music.StopSong(Driver.Song);
  music.FreeSong(Driver.Song);
  music.Close();
  Driver.Song = SongHandle::None;
  CloseDisplay(Display.MainWindow);
}

}  // namespace

DriverState Driver;

bool PositionBefore(int32_t orderA, int32_t rowA, int32_t orderB, int32_t rowB) {
  return orderA != orderB ? orderA < orderB : rowA < rowB;
}

bool EndsShow(const ShowEnd& end, int32_t order, int32_t row) {
  return !PositionBefore(order, row, end.Order, end.Row);
}

std::string ShowEndText(const ShowEnd& end) {
  return "order " + std::to_string(end.Order) +
         (end.Row != 0 ? " row " + std::to_string(end.Row) : std::string());
}

int WinMain(const ShowOperations& show, const std::string& module,
            const PresentedObserver& presented) {
  MusicLibrary& music = *Platform.Music;
  Driver.Outcome = DriverOutcome::Running;

  // An old library is only a warning; the show tries to run on it anyway.
  if (music.GetVersion() < kMinimumMusicVersion) {
    ReportFailure("fmod version error", MusicErrorText(static_cast<uint32_t>(music.GetError())));
  }
  if (!music.Init(kMixRateHz, kSoftwareChannels, kMusicInitFlags)) {
    ReportFailure("fmod init error", MusicErrorText(static_cast<uint32_t>(music.GetError())));
    Driver.Outcome = DriverOutcome::MusicInitFailed;
    return 1;
  }
  Driver.Song = music.LoadSong(module.c_str());
  if (Driver.Song == SongHandle::None) {
    ReportFailure("fmod load error", MusicErrorText(static_cast<uint32_t>(music.GetError())));
    Driver.Outcome = DriverOutcome::SongLoadFailed;
    return 1;
  }
  music.SetMasterVolume(Driver.Song, kFullMasterVolume);

  RegisterMainWindow();
  if (OpenDisplay(Display.MainWindow, Display.Instance) != 0) {
    ReportFailure("directx fukfuk error", "cant open");
    StopMusicAndDisplay();
    // The show never ran: a failure, whatever the box said.
    Driver.Outcome = DriverOutcome::DisplayFailed;
    return 1;
  }
  AdoptScreen();

  show.PrepareShow();
  Show.QuitRequested = false;
  // Only now, after the slow preparation, so order 0 row 0 meets the first frames.
  music.PlaySong(Driver.Song);

  LiveMusicClock clock(Driver.Song);
  FrameLoopSteps steps;
  steps.Presented = presented;
  // The window procedure may set QuitRequested, which ends the loop after this pass.
  steps.Handle = [](uint64_t, const MusicPosition&) -> std::optional<std::string> {
    PumpMessages();
    return std::nullopt;
  };
  RunFrames(show, clock, steps);

  show.ReleaseShow();
  Platform.Os->ShowCursor(true);
  StopMusicAndDisplay();
  Driver.Outcome = DriverOutcome::Ended;
  return 0;
}

}  // namespace ket
