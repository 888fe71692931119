// tool_run.h — one of the programs in build/bin run as a user runs it from a shell, with
// what it printed and how it ended.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ket::testing {

struct ToolRun {
  int status = -1;  // the exit status, -1 when the program did not exit by itself
  std::string out;
  std::string error;

  // The first line of standard error, without its newline.
  std::string FirstErrorLine() const { return error.substr(0, error.find('\n')); }
};

// Runs build/bin/TOOL ARGUMENTS with standard input from /dev/null; `environment` goes
// before the command (for example "env -u DISPLAY").
inline ToolRun RunTool(const std::string& tool, const std::string& arguments,
                       const std::string& environment = "") {
  static std::atomic<int> serial{0};
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("ket-tool-run-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  const std::string out = base.string() + ".out", err = base.string() + ".err";
  const std::string command = environment + " " + KET_BINARY_DIR + "/bin/" + tool + " " +
                              arguments + " < /dev/null > " + out + " 2> " + err;
  const int raw = std::system(command.c_str());
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return text;
  };
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read(out);
  run.error = read(err);
  return run;
}

}  // namespace ket::testing
