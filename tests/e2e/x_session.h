// e2e/x_session.h — a private X session for end-to-end tests of the real programs: Xvfb on
// a display number the server picks, openbox as the window manager, SDL's dummy audio
// driver, a scratch working directory, and the tools to drive and watch a program there
// (xdotool key presses, the visible "ket" window, screenshots of the root window).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "doubles/tiny_module.h"

namespace ket::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts argv with stdout and stderr in files; `keepFd` stays open in the child.
inline pid_t Spawn(const std::vector<std::string>& argv, const fs::path& directory,
                   const fs::path& out, const fs::path& err, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(directory.c_str()) != 0) _exit(126);
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (outFd < 0 || errFd < 0) _exit(126);
  dup2(outFd, 1);
  dup2(errFd, 2);
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keepFd) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// The exit code, or nothing if the process is still running after the timeout.
inline std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!WaitFor(pid, 5s)) {
    kill(pid, SIGKILL);
    WaitFor(pid, 5s);
  }
}

// Runs a shell command with the test's environment; its output and whether it succeeded.
inline std::pair<bool, std::string> Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {false, output};
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
  return {pclose(pipe) == 0, output};
}

inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return condition();
}

class XSessionTest : public ::testing::Test {
 protected:
  XSessionTest() {
    directory_ = fs::temp_directory_path() /
                 ("ket_e2e_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
  }

  ~XSessionTest() override {
    Stop(show_);
    Stop(windowManager_);
    Stop(server_);
    unsetenv("DISPLAY");
    if (!HasFailure()) fs::remove_all(directory_);
  }

  // A private X server on a display number it picks itself, and openbox on it.
  void StartDisplay() {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                     std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                     "-nolisten", "tcp", "-noreset"},
                    directory_, directory_ / "xvfb.out", directory_ / "xvfb.err", pipeFds[1]);
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    ASSERT_FALSE(number.empty()) << ReadText(directory_ / "xvfb.err");
    setenv("DISPLAY", (":" + number).c_str(), 1);
    windowManager_ = Spawn({"openbox", "--sm-disable"}, directory_, directory_ / "openbox.out",
                           directory_ / "openbox.err");
    ASSERT_TRUE(Eventually([] { return Shell("wmctrl -m").first; }, 15s));
  }

  void WriteModule(int orders, int rows, int speed, int tempo) {
    ASSERT_TRUE(
        WriteFile((directory_ / "vorn.it").string(), MakeTinyModule(orders, rows, speed, tempo)));
  }

  // Starts `program` in the test's directory, its output in show.out and show.err.
  void StartProgram(const std::string& program) {
    show_ = Spawn({program}, directory_, directory_ / "show.out", directory_ / "show.err");
  }

  std::optional<int> WaitForShow(std::chrono::milliseconds timeout) {
    std::optional<int> code = WaitFor(show_, timeout);
    if (code) show_ = 0;
    return code;
  }

  std::string Out() const { return ReadText(directory_ / "show.out"); }
  std::string Err() const { return ReadText(directory_ / "show.err"); }

  // The visible window titled "ket", once there is exactly one.
  std::string VisibleKetWindow() {
    std::string window;
    Eventually(
        [&] {
          auto [ok, ids] = Shell("xdotool search --onlyvisible --name '^ket$'");
          if (!ok || ids.empty() || ids.find('\n') != ids.size() - 1) return false;
          window = ids.substr(0, ids.size() - 1);
          return true;
        },
        20s);
    return window;
  }

  void Key(const std::string& window, const std::string& key) {
    Shell("xdotool windowactivate --sync " + window);
    Shell("xdotool key --clearmodifiers " + key);
  }

  // The root window as rows of R, G, B bytes.
  std::vector<uint8_t> Screenshot() {
    const fs::path shot = directory_ / "shot.rgb";
    EXPECT_TRUE(Shell("import -window root -depth 8 rgb:" + shot.string()).first);
    const std::string bytes = ReadText(shot);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  static uint32_t PixelAt(const std::vector<uint8_t>& shot, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(shot[at]) << 16 | static_cast<uint32_t>(shot[at + 1]) << 8 |
           shot[at + 2];
  }

  fs::path directory_;
  pid_t server_ = 0;
  pid_t windowManager_ = 0;
  pid_t show_ = 0;
};

}  // namespace ket::testing
