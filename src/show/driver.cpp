#include "show/driver.h"

#include "common/screen.h"
#include "display/display.h"
#include "platform/platform.h"
#include "show/music.h"
#include "showfx/blend.h"

namespace ket {

namespace {

constexpr float kMinimumMusicVersion = 3.5f;
constexpr int32_t kMixRateHz = 44100;
constexpr int32_t kSoftwareChannels = 32;
constexpr uint32_t kMusicInitFlags = 2;
constexpr int32_t kFullMasterVolume = 255;
constexpr int32_t kFlashChannel = 0;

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

// The position the music library reports now, asked in the order the show has always
// asked it: row, order, time, then channel 0's level.
MusicPosition ReadMusicPosition() {
  MusicLibrary& music = *Platform.Music;
  MusicPosition position;
  position.MusicRow = music.GetRow(Driver.Song);
  position.MusicOrder = music.GetOrder(Driver.Song);
  position.MusicTime = music.GetTime(Driver.Song);
  position.MusicVU = music.GetCurrentVU(kFlashChannel);
  return position;
}

}  // namespace

DriverState Driver;

bool EndsShow(const ShowEnd& end, int32_t order, int32_t row) {
  return order != end.Order ? order > end.Order : row >= end.Row;
}

void ComposeOneFrame(const ShowOperations& show, const MusicPosition& position) {
  static_cast<MusicPosition&>(Show) = position;
  show.ComposeFrame();
}

std::string ShowEndText(const ShowEnd& end) {
  return "order " + std::to_string(end.Order) +
         (end.Row != 0 ? " row " + std::to_string(end.Row) : std::string());
}

int WinMain(const ShowOperations& show, const std::string& module) {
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
  Screen.ScreenWidth = GetScreenWidth();
  Screen.ScreenHeight = GetScreenHeight();
  Screen.ScreenBuffer = GetScreenBuffer();
  ClearScreenBuffer();

  show.PrepareShow();
  Show.QuitRequested = false;
  // Only now, after the slow preparation, so order 0 row 0 meets the first frames.
  music.PlaySong(Driver.Song);

  for (;;) {
    const MusicPosition position = ReadMusicPosition();
    ComposeOneFrame(show, position);
    PresentFrame();
    if (show.FramePresented) show.FramePresented(position);
    PumpMessages();
    ClearScreenBuffer();
    if (show.End && EndsShow(*show.End, position.MusicOrder, position.MusicRow)) {
      Show.QuitRequested = true;
      break;
    }
    if (Show.QuitRequested) break;
  }

  show.ReleaseShow();
  Platform.Os->ShowCursor(true);
  StopMusicAndDisplay();
  Driver.Outcome = DriverOutcome::Ended;
  return 0;
}

}  // namespace ket
