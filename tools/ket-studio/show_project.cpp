/*
 * Finds a show's project file, builds its module with CMake, loads the result as a shared library,
 * and digests build output and source times for the caller. Failures come back as text rather than
 * exceptions: the variants hold either the result or a message. Code from a module can crash, so
 * Guarded runs a call with fault handlers installed and turns a fault on its own thread into a
 * signal name; Load uses it when asking the module for its operations. The ShowModule owns the
 * library handle and the operations taken from it.
 */
#include "ket-studio/show_project.h"

#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "show/show_module.h"

namespace ket {
namespace {

namespace fs = std::filesystem;

// The guard's landing place while a guarded call runs on its thread.
thread_local sigjmp_buf* GuardLanding = nullptr;
// FaultName must have a case for each signal here, since its default answers SIGILL.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// These faults are delivered to the thread that caused them, so the thread-local landing is that
// thread's own. A fault on another thread, even one the guarded call started, finds no landing and
// ends the process.
void OnFault(int signal) {
  if (GuardLanding != nullptr) siglongjmp(*GuardLanding, signal);
  // A fault outside any guarded call ends the process as it would have without us.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

const char* FaultName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    default:
      return "SIGILL";
  }
}

// Makes one shell word of the text. A quote inside closes the word, adds an escaped quote and
// reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// Looks in the folder, then in its build subfolder, and settles on the first .ket-show file met,
// even if that one proves incomplete. Directory order is unspecified, so a folder should hold just
// one. A place that cannot be read is passed over.
std::variant<ShowProject, std::string> ReadShowProject(const fs::path& folder) {
  for (const fs::path& place : {folder, folder / "build"}) {
    std::error_code error;
    for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() != ".ket-show") continue;
      std::ifstream in(it->path());
      ShowProject project;
      for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign, so a value may contain more of them. Values are kept as
        // written, spaces included; a repeated key overwrites the earlier one, except source,
        // which adds to the list.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "name") project.Name = value;
        if (key == "module") project.Module = value;
        if (key == "target") project.Target = value;
        if (key == "build") project.Build = value;
        if (key == "music") project.Music = value;
        if (key == "tracks") project.Tracks = value;
        if (key == "source") project.Sources.push_back(value);
      }
      if (project.Name.empty() || project.Module.empty() || project.Build.empty() ||
          project.Music.empty()) {
        return it->path().string() + " lacks a name, module, build or music line";
      }
      return project;
    }
  }
  return "no show project in " + folder.string() +
         " (a build of a project made with ket_add_show has a NAME.ket-show in its build "
         "folder)";
}

std::variant<std::unique_ptr<ShowModule>, std::string> ShowModule::Load(const std::string& path) {
  // Each load from a copy of its own: the loader would hand back the first load of a path,
  // and the build may rewrite the file while the copy runs.
  static std::atomic<int> loads{0};
  const fs::path copy = fs::temp_directory_path() / ("ket-studio-" + std::to_string(getpid()) +
                                                     "-" + std::to_string(loads++) + ".so");
  std::error_code error;
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing, error);
  if (error) return "cannot copy the show's module " + path + ": " + error.message();
  // RTLD_NOW makes a missing symbol fail here with a message instead of at some later call.
  // RTLD_LOCAL keeps the module's symbols from serving libraries loaded after it.
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  fs::remove(copy, error);  // the mapping stays while loaded
  if (handle == nullptr) return "cannot load the show's module " + path + ": " + dlerror();
  auto module = std::unique_ptr<ShowModule>(new ShowModule());
  // Stored before the checks below, so an early return destroys the ShowModule and closes the
  // library with it.
  module->handle_ = handle;
  const auto entry = reinterpret_cast<ShowModuleEntryFunction>(dlsym(handle, kShowModuleEntry));
  const ShowModuleInfo* info = entry != nullptr ? entry() : nullptr;
  if (info == nullptr || info->Operations == nullptr) {
    return path + " is not a show module (no " + kShowModuleEntry + ")";
  }
  // Checked before Operations() is called, so a module with another version's layout is not asked
  // for them.
  if (info->Version != kShowModuleVersion) {
    return path + " was built for another version of ket (rebuild it against this one)";
  }
  if (auto fault = Guarded([&] { module->operations_ = info->Operations(); })) {
    return "the show's module crashed (" + *fault + ") giving its operations";
  }
  return module;
}

ShowModule::~ShowModule() {
  // The operations hold code of the module: they go before it does.
  operations_ = ShowOperations{};
  if (handle_ != nullptr) dlclose(handle_);
}

// Returns nothing when the call finishes, or the signal's name when it faults. The jump out skips
// the destructors of the call's frames, so locks and memory they held stay held. Calls must not
// nest on a thread, because the inner one clears GuardLanding on its way out. The handlers are
// process-wide, while the landing is per thread.
std::optional<std::string> Guarded(const std::function<void()>& call) {
  struct sigaction fault {
  }, previous[std::size(kFaults)];
  fault.sa_handler = OnFault;
  sigemptyset(&fault.sa_mask);
  // Leaves the signal unblocked inside the handler, so the raise in OnFault takes effect at once.
  fault.sa_flags = SA_NODEFER;
  for (size_t k = 0; k < std::size(kFaults); ++k) sigaction(kFaults[k], &fault, &previous[k]);
  sigjmp_buf landing;
  std::optional<std::string> result;
  // Returns 0 at first, then a second time with the signal number when OnFault jumps back. The 1
  // saves the signal mask, so the jump restores it too.
  if (const int signal = sigsetjmp(landing, 1); signal == 0) {
    GuardLanding = &landing;
    call();
  } else {
    result = FaultName(signal);
  }
  GuardLanding = nullptr;
  for (size_t k = 0; k < std::size(kFaults); ++k) sigaction(kFaults[k], &previous[k], nullptr);
  return result;
}

// Blocks until the build closes its output. With no target named, CMake builds the default one.
ModuleBuild BuildModule(const ShowProject& project) {
  ModuleBuild build;
  std::string command = "cmake --build " + Quote(project.Build);
  if (!project.Target.empty()) command += " --target " + Quote(project.Target);
  // Errors are usually written to stderr, which popen would not capture by itself.
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {false, "cannot run " + command};
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    build.Output.append(chunk, got);
  }
  build.Succeeded = pclose(pipe) == 0;
  return build;
}

// Keeps the first lines containing "error", in lower case and anywhere in the line. If none do,
// the last lines of the output stand in.
std::string FirstErrorLines(const std::string& output, int lines) {
  std::vector<std::string> all, errors;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    all.push_back(line);
    if (line.find("error") != std::string::npos && static_cast<int>(errors.size()) < lines) {
      errors.push_back(line);
    }
  }
  if (errors.empty()) {
    // The minimum stops the range from starting before the first line: asked for 5 of 3 lines, it
    // takes all 3.
    errors.assign(all.end() - std::min<ptrdiff_t>(lines, static_cast<ptrdiff_t>(all.size())),
                  all.end());
  }
  std::string joined;
  for (const std::string& line : errors) joined += (joined.empty() ? "" : "\n") + line;
  return joined;
}

// A source whose time cannot be read is skipped, and with none readable the result is the earliest
// time there is.
fs::file_time_type NewestSource(const ShowProject& project) {
  fs::file_time_type newest = fs::file_time_type::min();
  for (const std::string& source : project.Sources) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(source, error);
    if (!error && time > newest) newest = time;
  }
  return newest;
}

}  // namespace ket
