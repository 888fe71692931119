// The capture's process services on Windows. See process.h for the contract.
#define NOMINMAX 1
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "capture/process.h"

namespace ket {

namespace {

std::atomic<bool> interruptRequested{false};

// The console runs this on a thread of its own for Ctrl+C, Ctrl+Break and closing the
// console window; answering TRUE keeps the process alive so the frame loop can stop.
BOOL WINAPI RequestInterrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      interruptRequested = true;
      return TRUE;
    default:
      return FALSE;
  }
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The full name of the program on the PATH, ".exe" added to a name without an extension.
std::filesystem::path FindOnPath(const std::string& name) {
  std::filesystem::path file = std::filesystem::path(Widen(name));
  if (!file.has_extension()) file += L".exe";
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start) {
      const std::filesystem::path candidate =
          std::filesystem::path(path.substr(start, end - start)) / file;
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds
// a blank or a quote, backslashes doubled only where a quote follows them.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

}  // namespace

struct ChildProcess::Handles {
  HANDLE Process = nullptr;
  HANDLE Input = nullptr;
};

bool ProgramOnPath(const std::string& name) {
  return !FindOnPath(name).empty();
}

ChildProcess::~ChildProcess() {
  if (handles_ == nullptr) return;
  if (handles_->Input != nullptr) CloseHandle(handles_->Input);
  if (handles_->Process != nullptr) {
    TerminateProcess(handles_->Process, 1);
    WaitForSingleObject(handles_->Process, INFINITE);
    CloseHandle(handles_->Process);
  }
  delete handles_;
}

bool ChildProcess::Start(const std::vector<std::string>& args, bool feedInput) {
  handles_ = new Handles;
  const std::filesystem::path program = FindOnPath(args.at(0));
  if (program.empty()) return false;
  std::wstring line;
  AppendQuoted(line, program.wstring());
  for (size_t i = 1; i < args.size(); ++i) AppendQuoted(line, Widen(args[i]));

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE childInput = nullptr;
  if (feedInput) {
    // The child inherits the read end only; our write end stays ours, so closing it is
    // the end of the child's input. A buffer of a frame or more lets us compose the next
    // frame while the child reads this one (the system's default is a few pages).
    constexpr DWORD kPipeBytes = 1 << 20;
    if (!CreatePipe(&childInput, &handles_->Input, &inherited, kPipeBytes)) return false;
    SetHandleInformation(handles_->Input, HANDLE_FLAG_INHERIT, 0);
  } else {
    childInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);
  }
  HANDLE childOutput = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  // A process group of its own: the console's Ctrl+C reaches only us, and we end the child
  // by closing its input, so it never dies half way with its errors on the console.
  const BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started);
  if (childInput != nullptr && childInput != INVALID_HANDLE_VALUE) CloseHandle(childInput);
  if (childOutput != INVALID_HANDLE_VALUE) CloseHandle(childOutput);
  if (!ok) return false;
  CloseHandle(started.hThread);
  handles_->Process = started.hProcess;
  return true;
}

bool ChildProcess::Write(const uint8_t* bytes, size_t size) {
  if (handles_ == nullptr || handles_->Input == nullptr) return false;
  size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handles_->Input, bytes + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

int ChildProcess::Finish() {
  if (handles_ == nullptr) return -1;
  if (handles_->Input != nullptr) CloseHandle(handles_->Input);
  handles_->Input = nullptr;
  HANDLE process = handles_->Process;
  handles_->Process = nullptr;
  if (process == nullptr) return -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(process, &code) != 0;
  CloseHandle(process);
  return known ? static_cast<int>(code) : -1;
}

InterruptScope::InterruptScope() {
  interruptRequested = false;
  SetConsoleCtrlHandler(RequestInterrupt, TRUE);
}

InterruptScope::~InterruptScope() {
  SetConsoleCtrlHandler(RequestInterrupt, FALSE);
}

bool InterruptRequested() {
  return interruptRequested;
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace ket
