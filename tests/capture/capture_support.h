// Helpers for tests that run the built programs: a scratch directory, running a command
// with its output captured, reading and hashing files.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "golden.h"

namespace ket::testing {

inline std::string BinaryPath(const std::string& name) {
  return std::string(KET_BINARY_DIR) + "/bin/" + name;
}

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

// A fresh directory under the build tree, removed again at the end of the test.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::path(KET_BINARY_DIR) / "test-scratch" / name) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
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

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command line in `dir`, with standard output and error captured.
inline RunResult RunIn(const std::string& dir, const std::string& command) {
  const std::string out = dir + "/.stdout", err = dir + "/.stderr";
  const std::string line =
      "cd " + Quote(dir) + " && " + command + " >" + Quote(out) + " 2>" + Quote(err);
  const int status = std::system(line.c_str());
  RunResult r;
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Stdout = ReadText(out);
  r.Stderr = ReadText(err);
  return r;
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
