#include "common/version.h"

#include <system_error>

namespace ket {
namespace {

// The folder of the running program, or empty where the system does not say.
std::filesystem::path ProgramFolder() {
#if defined(__linux__)
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
#endif
  return {};
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string_view KetVersion() {
  return KET_VERSION;
}

std::vector<std::filesystem::path> DataFolders() {
  std::vector<std::filesystem::path> folders{"."};
  const std::filesystem::path program = ProgramFolder();
  if (!program.empty()) {
    folders.push_back((program / ".." / KET_DATA_SUBDIR).lexically_normal());
  }
  return folders;
}

std::string DataFoldersShown() {
  std::string shown;
  for (const std::filesystem::path& folder : DataFolders()) {
    shown += (shown.empty() ? "" : " and ") +
             (folder == "." ? std::string("the working directory") : folder.string());
  }
  return shown;
}

std::filesystem::path FindDataFile(std::string_view name) {
  const std::filesystem::path file{name};
  if (file.has_parent_path()) return IsRegularFile(file) ? file : std::filesystem::path{};
  for (const std::filesystem::path& folder : DataFolders()) {
    std::filesystem::path candidate = folder == "." ? file : folder / file;
    if (IsRegularFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace ket
