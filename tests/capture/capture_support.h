// Helpers for tests that run the capture: a scratch directory removed afterwards, running a
// command line in it with its output captured, hashing files (the rest is in tool_run.h).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "golden.h"
#include "tool_run.h"

namespace ket::testing {

// A fresh directory under the build tree, removed again at the end of the test.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) : path_(ScratchDirectory(name)) {}
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& leaf) const { return (path_ / leaf).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int ExitCode = -1;
  std::string Stdout;
  std::string Stderr;
};

// Runs a shell command line in `dir`, with standard output and error captured in the
// files .stdout and .stderr there: they exist while it runs, so a test may name one as a
// file that is there.
inline RunResult RunIn(const std::string& dir, const std::string& command) {
  const ToolRun run =
      RunShell("cd " + Quote(dir) + " && " + command, dir + "/.stdout", dir + "/.stderr");
  return {run.status, run.out, run.error};
}

// 64-bit FNV-1a of a file's bytes, as 16 hex digits.
inline std::string HashFile(const std::string& path) {
  const std::string bytes = ReadText(path);
  const uint64_t h = golden::Fnv1a(bytes.data(), bytes.size());
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace ket::testing
