// The capture's process services on POSIX systems. See process.h for the contract.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "capture/process.h"

extern char** environ;

namespace ket {

namespace {

// The pipe to a child we feed: more than one 640x480 frame of the capture.
constexpr int kPipeBytes = 1 << 20;

volatile std::sig_atomic_t interruptRequested = 0;

void RequestInterrupt(int) {
  interruptRequested = 1;
}

struct sigaction previousInt {};
struct sigaction previousTerm {};

}  // namespace

struct ChildProcess::Handles {
  pid_t Pid = -1;
  int Input = -1;
};

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

ChildProcess::~ChildProcess() {
  if (handles_ == nullptr) return;
  if (handles_->Input >= 0) close(handles_->Input);
  if (handles_->Pid > 0) {
    kill(handles_->Pid, SIGTERM);
    waitpid(handles_->Pid, nullptr, 0);
  }
  delete handles_;
}

bool ChildProcess::Start(const std::vector<std::string>& args, bool feedInput) {
  // A dying child must give an error result from Write, not end us with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  handles_ = new Handles;
  // Both pipe ends close on exec: the child gets the read end as its standard input only,
  // so that closing our write end is the end of its input.
  int fds[2] = {-1, -1};
  if (feedInput && pipe2(fds, O_CLOEXEC) != 0) return false;
#if defined(F_SETPIPE_SZ)
  // A whole frame or more in the pipe, so that we compose the next frame while the child
  // reads this one instead of waiting for it 64 KiB at a time. The system's limit may be
  // lower: then the pipe keeps the size it has.
  if (feedInput) fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
#endif
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (feedInput) {
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // A process group of its own: Ctrl+C in the terminal reaches only us, and we end the
  // child by closing its input, so it never dies half way with its errors on the terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (feedInput) close(fds[0]);
  handles_->Input = fds[1];
  handles_->Pid = rc == 0 ? pid : -1;
  return handles_->Pid > 0;
}

bool ChildProcess::Write(const uint8_t* bytes, size_t size) {
  if (handles_ == nullptr || handles_->Input < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(handles_->Input, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int ChildProcess::Finish() {
  if (handles_ == nullptr) return -1;
  if (handles_->Input >= 0) close(handles_->Input);
  handles_->Input = -1;
  const pid_t pid = handles_->Pid;
  handles_->Pid = -1;
  if (pid <= 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

InterruptScope::InterruptScope() {
  interruptRequested = 0;
  struct sigaction action {};
  action.sa_handler = RequestInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

InterruptScope::~InterruptScope() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

bool InterruptRequested() {
  return interruptRequested != 0;
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

}  // namespace ket
