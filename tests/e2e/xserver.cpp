/*
 * Starts and drives real programs on a private Xvfb display. Spawn returns a pid for WaitFor and
 * Stop to reap, while short-lived tools run through Shell. XServer::Start has to come before the
 * window helpers, because it sets DISPLAY for the whole process and xdotool, xwininfo, xprop and
 * import inherit it. Whatever takes time to appear is polled with Eventually.
 */
#include "e2e/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ket::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Relative output paths resolve against directory, since the child changes there first. The child
// reports its failures by exit code: 126 for setup, 127 when the program cannot be executed.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& directory, const fs::path& out,
            const fs::path& err, int keepFd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(directory.c_str()) != 0) _exit(126);
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (outFd < 0 || errFd < 0) _exit(126);
  dup2(outFd, 1);
  dup2(errFd, 2);
  // Closes inherited descriptors below 256, the spare outFd and errFd included, so a pipe end held
  // by the test does not stay open in the child.
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keepFd) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // Death by a signal gives 128 plus its number, so SIGKILL (9) gives 137. This reaps the
    // process, so the caller must then forget the pid.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void Stop(pid_t pid) {
  // kill would take 0 as the test's own process group; here 0 means never started.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!WaitFor(pid, 5s)) {
    kill(pid, SIGKILL);
    WaitFor(pid, 5s);
  }
}

std::pair<bool, std::string> Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {false, output};
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
  return {pclose(pipe) == 0, output};
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  // A last look, so a condition met during the final sleep counts and a zero timeout still tests
  // once.
  return condition();
}

std::string VisibleKetWindow() {
  std::string window;
  Eventually(
      [&] {
        auto [ok, ids] = Shell("xdotool search --onlyvisible --name '^ket$'");
        // Ids come one per line: "123\n" passes, but "123\n456\n" has its first newline at 3
        // instead of the last index, 7, and is polled again.
        if (!ok || ids.empty() || ids.find('\n') != ids.size() - 1) return false;
        window = ids.substr(0, ids.size() - 1);
        return true;
      },
      20s);
  return window;
}

std::string WindowTitled(const std::string& title, std::chrono::milliseconds timeout) {
  // xwininfo quotes titles, so the quotes keep "ket" from matching "ket-studio".
  const std::string quoted = "\"" + title + "\"";
  std::string window;
  Eventually(
      [&] {
        std::istringstream tree(Shell("xwininfo -root -tree").second);
        for (std::string line; std::getline(tree, line);) {
          const size_t id = line.find("0x");
          if (line.find(quoted) == std::string::npos || id == std::string::npos) continue;
          window = line.substr(id, line.find(' ', id) - id);
          return true;
        }
        return false;
      },
      timeout);
  return window;
}

WindowPlace PlaceOf(const std::string& window) {
  const std::string info = Shell("xwininfo -id " + window).second;
  const auto field = [&](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
          field("Height:")};
}

bool SetXftDpi(int dpi) {
  return Shell(
             "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \"$(printf "
             "'Xft.dpi:\\t" +
             std::to_string(dpi) + "\\n')\"")
      .first;
}

void PressKey(const std::string& window, const std::string& key) {
  Shell("xdotool windowactivate --sync " + window);
  Shell("xdotool key --clearmodifiers " + key);
}

// Takes the decimal id xdotool prints, as from VisibleKetWindow; a hexadecimal one from
// WindowTitled would not be found in the list and would count as gone.
bool PressKeyUntilGone(const std::string& window, const std::string& key) {
  for (int press = 0; press < 10; ++press) {
    PressKey(window, key);
    const bool gone = Eventually(
        [&] {
          const std::string ids = Shell("xdotool search --onlyvisible --name '^ket$'").second;
          return ids.find(window) == std::string::npos;
        },
        5s);
    if (gone) return true;
  }
  return false;
}

XServer::~XServer() {
  // The window manager is a client of the server, so it stops first.
  Stop(windowManager_);
  Stop(server_);
  unsetenv("DISPLAY");
}

bool XServer::Start(bool windowManager) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                   std::to_string(width_) + "x" + std::to_string(height_) + "x24", "-nolisten",
                   "tcp", "-noreset"},
                  directory_, directory_ / "xvfb.out", directory_ / "xvfb.err", pipeFds[1]);
  // The parent must drop its write end before reading: otherwise, if Xvfb died without writing,
  // the read below would never see end of file and would hang.
  close(pipeFds[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  char c = 0;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start: " + ReadText(directory_ / "xvfb.err");
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  if (!windowManager) return true;
  windowManager_ = Spawn({"openbox", "--sm-disable"}, directory_, directory_ / "openbox.out",
                         directory_ / "openbox.err");
  // wmctrl -m succeeds only once a window manager answers, so keys and activation work after this.
  if (!Eventually([] { return Shell("wmctrl -m").first; }, 15s)) {
    error_ = "openbox did not start: " + ReadText(directory_ / "openbox.err");
    return false;
  }
  return true;
}

std::vector<uint8_t> XServer::Screenshot() const {
  const fs::path shot = directory_ / "shot.rgb";
  if (!Shell("import -window root -depth 8 rgb:" + shot.string()).first) return {};
  const std::string bytes = ReadText(shot);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// width must be that of the captured screen, and x and y must lie inside it, as nothing is
// checked. At 1280 wide, pixel (3, 2) starts at byte (2 * 1280 + 3) * 3 = 7689; the result is
// 0xRRGGBB.
uint32_t XServer::PixelAt(const std::vector<uint8_t>& shot, int x, int y, int width) {
  const size_t at =
      (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return static_cast<uint32_t>(shot[at]) << 16 | static_cast<uint32_t>(shot[at + 1]) << 8 |
         shot[at + 2];
}

}  // namespace ket::testing
