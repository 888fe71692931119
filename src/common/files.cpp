// Whole-file reading and writing. See files.h for the contract.
#include "common/files.h"

#include "common/command_line.h"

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
  std::error_code error;
  return std::filesystem::is_directory(FilePath(path), error);
}

}  // namespace

std::filesystem::path FilePath(std::string_view text) {
#if defined(_WIN32)
  // The path's own conversion reads a char8_t text as UTF-8 (a plain char one would be read
  // in the ANSI code page); only a text that is no UTF-8 at all keeps the narrow reading.
  try {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
  } catch (const std::exception&) {
    return std::filesystem::path(std::string(text));
  }
#else
  return std::filesystem::path(std::string(text));
#endif
}

std::string PathText(const std::filesystem::path& path) {
#if defined(_WIN32)
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return "?";  // not even UTF-16 (a lone surrogate): nothing a message could show
  }
#else
  return path.string();
#endif
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
#if defined(_WIN32)
  const std::wstring wideMode(mode, mode + std::strlen(mode));
  return ::_wfopen(FilePath(path).c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

bool RemoveFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::remove(FilePath(path), error);
}

std::optional<std::string> MakeParentFolders(const std::string& path) {
  const std::filesystem::path parent = FilePath(path).parent_path();
  // "x.png" and "/x.png" need no folder made; a root such as "C:\\" cannot be.
  if (parent.empty() || parent == parent.root_path()) return std::nullopt;
  return MakeFolders(PathText(parent));
}

std::optional<std::string> ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // Opening a folder for reading succeeds on Linux; say so before the read fails.
  if (IsFolder(path)) return Failure("read", path, EISDIR);
  std::FILE* file = OpenFile(path, "rb");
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
  if (auto error = MakeParentFolders(path)) return error;
  std::FILE* file = OpenFile(path, "wb");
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
  std::filesystem::create_directories(FilePath(path), error);
  if (error) return "cannot create the folder " + Quoted(path) + ": " + error.message();
  if (!IsFolder(path)) return Failure("create the folder", path, EEXIST);
  return std::nullopt;
}

std::optional<std::string> ExtensionError(const std::string& path, std::string_view what,
                                          std::initializer_list<std::string_view> extensions) {
  std::string extension = PathText(FilePath(path).extension());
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
