// Whole-file reading and writing. See files.h for the contract.
#include "common/files.h"

#include "common/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ket {
namespace {

std::string Failure(const char* verb, const std::string& path, int reason) {
  return std::string("cannot ") + verb + " " + Quoted(path) + ": " + std::strerror(reason);
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::optional<std::string> ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // Opening a folder for reading succeeds on Linux; say so before the read fails.
  if (IsFolder(path)) return Failure("read", path, EISDIR);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Failure("read", path, errno);
  bytes.clear();
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const int reason = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (reason != 0) return Failure("read", path, reason);
  return std::nullopt;
}

std::optional<std::string> WriteBinaryFile(const std::string& path,
                                           std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Failure("write", path, errno);
  // An empty file is no write at all (an empty span may have no data pointer).
  const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  const int writeReason = errno;
  // A full disk may only show at fclose, when the buffer is flushed.
  const bool closed = std::fclose(file) == 0;
  if (written != bytes.size() || !closed) {
    return Failure("write", path, written != bytes.size() ? writeReason : errno);
  }
  return std::nullopt;
}

std::optional<std::string> MakeFolders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return "cannot create the folder " + Quoted(path) + ": " + error.message();
  if (!IsFolder(path)) return Failure("create the folder", path, EEXIST);
  return std::nullopt;
}

std::optional<std::string> ExtensionError(const std::string& path, std::string_view what,
                                          std::initializer_list<std::string_view> extensions) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty()) return std::nullopt;
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string allowed;
  for (const std::string_view candidate : extensions) {
    if (extension == candidate) return std::nullopt;
    allowed += (allowed.empty() ? "" : " or ") + std::string(candidate);
  }
  return Quoted(path) + " is not " + std::string(what) + " file name (use " + allowed + ")";
}

}  // namespace ket
