// e2e/xserver.h — a private X server for end-to-end tests, and the process helpers
// around it.
//
// XServer::Start launches Xvfb on a display number the server picks itself (so tests can
// run side by side), with openbox as the window manager when asked, and points DISPLAY at
// it; the destructor stops both and unsets DISPLAY. The screen is kWidth x kHeight unless
// the constructor names another size. Screenshot() returns the root window as rows of R, G, B
// bytes; PixelAt reads one of them from a screenshot of a screen `width` pixels wide.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_files.h"  // ReadText

namespace ket::testing {

// Starts argv in directory with stdout and stderr in files; keepFd stays open in the child.
pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& directory,
            const std::filesystem::path& out, const std::filesystem::path& err, int keepFd = -1);
// The exit code, or nothing if the process still runs after the timeout.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds timeout);
// Ends the process with that id (politely first).
void Stop(pid_t pid);
// Runs a shell command; whether it succeeded and its standard output.
std::pair<bool, std::string> Shell(const std::string& command);
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
// The id of the one visible window titled "ket" (the dialog, then the show), waiting up to
// 20 s for there to be exactly one; empty if there never is.
std::string VisibleKetWindow();
// The id of a window with exactly this title anywhere in the window tree (message boxes
// included), waiting up to the timeout for it; empty if none appears.
std::string WindowTitled(const std::string& title, std::chrono::milliseconds timeout);
// Where a window's inside lies on the screen, from xwininfo; all -1 when it cannot be read.
struct WindowPlace {
  int Left = -1;
  int Top = -1;
  int Width = -1;
  int Height = -1;
};
WindowPlace PlaceOf(const std::string& window);
// Sets the X resources to an Xft.dpi of dpi (the display's scale the desktop gives).
bool SetXftDpi(int dpi);
// Activates the window and presses the key (an xdotool key name) in it.
void PressKey(const std::string& window, const std::string& key);
// Presses the key in the window until the window is no longer visible: on a busy machine a
// window can be mapped before it takes keys. Up to ten presses five seconds apart; false if
// the window stays.
bool PressKeyUntilGone(const std::string& window, const std::string& key);

class XServer {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 1024;

  explicit XServer(std::filesystem::path directory, int width = kWidth, int height = kHeight)
      : directory_(std::move(directory)), width_(width), height_(height) {}
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // False (with the reason in Error()) when the server or the window manager did not come up.
  bool Start(bool windowManager);
  std::string Error() const { return error_; }

  int Width() const { return width_; }
  int Height() const { return height_; }

  std::vector<uint8_t> Screenshot() const;
  static uint32_t PixelAt(const std::vector<uint8_t>& shot, int x, int y, int width = kWidth);

 private:
  std::filesystem::path directory_;
  int width_;
  int height_;
  pid_t server_ = 0;
  pid_t windowManager_ = 0;
  std::string error_;
};

}  // namespace ket::testing
