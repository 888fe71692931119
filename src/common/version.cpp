#include "common/version.h"

#include <system_error>

#include "common/files.h"

#if defined(_WIN32)
#define NOMINMAX 1
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace ket {
namespace {

// The folder of the running program, or empty where the system does not say.
std::filesystem::path ProgramFolder() {
#if defined(__linux__)
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
#elif defined(_WIN32)
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (size == 0) return {};
    // A size equal to the buffer's means the name was cut off, so the buffer doubles and the call
    // repeats.
    if (size < name.size()) return std::filesystem::path(name.substr(0, size)).parent_path();
    name.resize(name.size() * 2);
  }
#endif
  return {};
}

bool IsRegularFile(const std::filesystem::path& path) {
  // With an error_code, a missing or unreadable path gives false instead of an exception.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Folders as a sentence lists them: "the working directory, A and B".
std::string Shown(const std::vector<std::filesystem::path>& folders) {
  std::string shown;
  for (size_t i = 0; i < folders.size(); ++i) {
    shown += i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ";
    shown += folders[i] == "." ? std::string("the working directory") : PathText(folders[i]);
  }
  return shown;
}

// The first of folders holding name as a regular file; a name with a folder part only
// where it exists.
std::filesystem::path FindIn(const std::vector<std::filesystem::path>& folders,
                             std::string_view name) {
  const std::filesystem::path file = FilePath(name);
  if (file.has_parent_path()) return IsRegularFile(file) ? file : std::filesystem::path{};
  for (const std::filesystem::path& folder : folders) {
    std::filesystem::path candidate = folder == "." ? file : folder / file;
    if (IsRegularFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace

std::string_view KetVersion() {
  return KET_VERSION;
}

std::vector<std::filesystem::path> DataFolders() {
  std::vector<std::filesystem::path> folders{"."};
  const std::filesystem::path program = ProgramFolder();
  if (program.empty()) return folders;
  const std::filesystem::path installed = (program / ".." / KET_DATA_SUBDIR).lexically_normal();
#if defined(_WIN32)
  // Unpacked from the zip, the data sits beside the .exe files; the zip has no share folder,
  // so naming one would send a user looking for what is not there.
  folders.push_back(program);
  std::error_code error;
  if (std::filesystem::is_directory(installed, error)) folders.push_back(installed);
#else
  folders.push_back(installed);
#endif
  return folders;
}

std::string DataFoldersShown() {
  return Shown(DataFolders());
}

std::string ProgramFileName(std::string_view program) {
#if defined(_WIN32)
  return std::string(program) + ".exe";
#else
  return std::string(program);
#endif
}

std::filesystem::path FindDataFile(std::string_view name) {
  return FindIn(DataFolders(), name);
}

std::vector<std::filesystem::path> ShowDataFolders(std::string_view show) {
  std::vector<std::filesystem::path> folders{"."};
  const std::filesystem::path program = ProgramFolder();
  if (program.empty()) return folders;
  folders.push_back(program);
  folders.push_back((program / ".." / KET_DATA_ROOT / FilePath(show)).lexically_normal());
  return folders;
}

std::string ShowDataFoldersShown(std::string_view show) {
  return Shown(ShowDataFolders(show));
}

std::filesystem::path FindShowDataFile(std::string_view name, std::string_view show) {
  return FindIn(ShowDataFolders(show), name);
}

}  // namespace ket
