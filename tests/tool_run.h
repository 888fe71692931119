// tool_run.h — one of the programs in build/bin run as a user runs it from a shell, with
// what it printed and how it ended.
#pragma once

#include <gtest/gtest.h>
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

// How a program answered a call: the exit status, and for a success the first line of
// standard output with nothing on standard error, for a failure exactly one line on
// standard error (`line`) with nothing on standard output.
inline void ExpectAnswer(int status, const std::string& out, const std::string& error,
                         int expectedStatus, const std::string& line) {
  EXPECT_EQ(status, expectedStatus);
  if (expectedStatus == 0) {
    EXPECT_EQ(out.substr(0, out.find('\n')), line);
    EXPECT_EQ(error, "");
  } else {
    EXPECT_EQ(error, line + "\n");
    EXPECT_EQ(out, "");
  }
}

inline void ExpectAnswer(const ToolRun& run, int expectedStatus, const std::string& line) {
  ExpectAnswer(run.status, run.out, run.error, expectedStatus, line);
}

}  // namespace ket::testing
