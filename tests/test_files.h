// test_files.h — a whole file read or written in one call, for tests that check what a
// program wrote or hand it what it should read.
//
// Contract:
//  * ReadText and ReadBytes return a file's bytes; a file that cannot be read reads as
//    empty, so that the comparison after it fails and shows what was there instead.
//  * WriteBytes replaces the file with `bytes`.
// Nothing here needs GoogleTest or the build tree's location, so helper libraries that are
// not tests themselves (the X server's) use it too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ket::testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ket::testing
