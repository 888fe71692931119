// ket-studio/show_project.h — a show project's scenes as a shared module the studio loads,
// rebuilds through the project's own build when a source is saved, and swaps in (Linux).
//
// Contract:
//  * ReadShowProject(folder): the NAME.ket-show file that `ket_add_show` writes into a
//    project's build folder, looked for in `folder` and then in `folder`/build; its lines
//    name=, module=, target=, build=, music=, tracks= (may be empty) and one source= per
//    file. One line of reason
//    when there is none, or it lacks a name, module, build or music.
//  * ShowModule::Load(path) loads a copy of the module file (so that a rebuild can replace
//    the file while this copy runs, and a second load of the same path gives new code), finds
//    its entry (show/show_module.h), checks the interface version and takes its operations;
//    else one line of reason. The copy is unloaded with the object.
//  * Guarded(call) runs call; a fault inside it (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on this
//    thread does not end the process but returns "SIGSEGV" (etc.): the call is abandoned
//    where it faulted. Nothing when it returned. Not reentrant.
//  * BuildModule(project) runs `cmake --build BUILD --target TARGET` and gives whether it
//    succeeded and everything it printed; FirstErrorLines(output, n) the first n lines that
//    say "error" (or the output's last n lines when none does).
//  * NewestSource(project): the latest modification time among the sources (the earliest
//    possible time when none can be read).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "show/driver.h"

namespace ket {

struct ShowProject {
  std::string Name, Module, Target, Build, Music;
  std::string Tracks;  // the tracks file, empty when the show has none
  std::vector<std::string> Sources;
};

std::variant<ShowProject, std::string> ReadShowProject(const std::filesystem::path& folder);

class ShowModule {
 public:
  static std::variant<std::unique_ptr<ShowModule>, std::string> Load(const std::string& path);
  ~ShowModule();
  ShowModule(const ShowModule&) = delete;
  ShowModule& operator=(const ShowModule&) = delete;
  const ShowOperations& Operations() const { return operations_; }

 private:
  ShowModule() = default;
  void* handle_ = nullptr;
  ShowOperations operations_;
};

std::optional<std::string> Guarded(const std::function<void()>& call);

struct ModuleBuild {
  bool Succeeded = false;
  std::string Output;
};
ModuleBuild BuildModule(const ShowProject& project);
std::string FirstErrorLines(const std::string& output, int lines);
std::filesystem::file_time_type NewestSource(const ShowProject& project);

}  // namespace ket
