// tool_run.h — what the tests of our programs share: one of the programs in build/bin run as
// a user runs it from a shell, with what it printed and how it ended; the table of calls and
// the one-line answers they must give; and the files the programs read and write.
//
// Contract:
//  * RunShell(command, out, err) runs a shell command line with standard input from
//    /dev/null and standard output and error in the files `out` and `err`, which it reads
//    and removes. RunTool(tool, arguments, environment) runs build/bin/TOOL so, with its
//    output in files of its own under the temporary folder.
//  * ExpectAnswer checks one call's answer (see there); ExpectAnswers(tool, cases) runs
//    TOOL once per row of a table and checks each answer, every failure traced with the
//    row's arguments.
//  * Beside test_files.h (ReadText, ReadBytes, WriteBytes, which it brings in):
//    ScratchDirectory(name) is an empty folder of the test program's own under the build
//    tree; PngSize reads a PNG's width and height from its header, 0 x 0 for anything
//    shorter.
//  * ExpectSameAsCheckedIn(written, file, remedy): `written` is byte for byte the file
//    checked in at KET_SOURCE_DIR/file; otherwise the failure says which file is stale and
//    how to make it again.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "test_files.h"

namespace ket::testing {

// Emptied at the start, so a run never sees what an earlier one left; kept afterwards, so
// that a failure's files can be looked at.
inline std::filesystem::path ScratchDirectory(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(KET_BINARY_DIR) / "test-scratch" / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// Width and height from a PNG's IHDR chunk (big-endian words at bytes 16 and 20).
inline std::array<int32_t, 2> PngSize(const std::vector<uint8_t>& png) {
  auto word = [&](size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(png[at]) << 24 |
                                static_cast<uint32_t>(png[at + 1]) << 16 |
                                static_cast<uint32_t>(png[at + 2]) << 8 | png[at + 3]);
  };
  if (png.size() < 24) return {0, 0};
  return {word(16), word(20)};
}

inline void ExpectSameAsCheckedIn(const std::vector<uint8_t>& written, const std::string& file,
                                  const std::string& remedy) {
  EXPECT_EQ(written, ReadBytes(std::filesystem::path(KET_SOURCE_DIR) / file))
      << file << " is not what the tool makes: " << remedy;
}

inline std::string BinaryPath(const std::string& name) {
  return std::string(KET_BINARY_DIR) + "/bin/" + name;
}

// `s` in single quotes for the shell, whatever it holds.
inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct ToolRun {
  int status = -1;  // the exit status, -1 when the program did not exit by itself
  std::string out;
  std::string error;

  // The first line of standard error, without its newline.
  std::string FirstErrorLine() const { return error.substr(0, error.find('\n')); }
};

inline ToolRun RunShell(const std::string& command, const std::string& out,
                        const std::string& err) {
  const std::string line = command + " < /dev/null > " + Quote(out) + " 2> " + Quote(err);
  const int raw = std::system(line.c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadText(out);
  run.error = ReadText(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// Runs build/bin/TOOL ARGUMENTS; `environment` goes before the command (for example
// "env -u DISPLAY").
inline ToolRun RunTool(const std::string& tool, const std::string& arguments,
                       const std::string& environment = "") {
  static std::atomic<int> serial{0};
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("ket-tool-run-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  return RunShell(environment + " " + Quote(BinaryPath(tool)) + " " + arguments,
                  base.string() + ".out", base.string() + ".err");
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

// One row of a table of calls.
struct ToolAnswer {
  std::string arguments;
  int status;
  std::string line;  // the first line of standard output (status 0) or standard error
};

inline void ExpectAnswers(const std::string& tool, std::span<const ToolAnswer> cases) {
  for (const ToolAnswer& c : cases) {
    SCOPED_TRACE(c.arguments);
    ExpectAnswer(RunTool(tool, c.arguments), c.status, c.line);
  }
}

}  // namespace ket::testing
