// capture/process.h — the operating-system services the capture needs beyond files: a
// helper program fed through a pipe, and the terminal's interrupt. Two implementations: one
// for POSIX systems (process_posix.cpp) and one for Windows (process_windows.cpp). The
// browser build (emscripten, and the capture under node) takes the POSIX one over
// process_no_spawn.c, a posix_spawnp that always fails, since that runtime starts no
// process: there Start returns false and everything else behaves as on POSIX.
//
// Contract:
//  * ProgramOnPath(name): whether a program of that name (name.exe on Windows) is an
//    executable file in one of the PATH folders.
//  * ChildProcess::Start(args, feedInput): runs args[0], looked up on the PATH, with
//    args[1..]. Its standard output is discarded and its errors go to our standard error.
//    With feedInput its standard input is a pipe that Write fills and Finish closes;
//    without, its input is empty. It does not receive the terminal's Ctrl+C: it ends when
//    its input ends. Start returns false when the program cannot be started.
//  * Write(bytes) returns false once the child no longer reads (a broken pipe is an error
//    result, never a signal that ends us).
//  * Finish() closes the input, waits for the child and returns its exit status (-1 when it
//    did not exit normally or was never started).
//  * A ChildProcess destroyed unfinished ends its child and waits for it.
//  * InterruptScope: while one exists, Ctrl+C (and on POSIX SIGTERM, on Windows Ctrl+Break
//    and closing the console) does not end the process but sets InterruptRequested(); the
//    previous handling is restored when it ends. The request is cleared when it begins.
//  * StandardErrorIsTerminal(): whether standard error is a terminal or console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ket {

bool ProgramOnPath(const std::string& name);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::vector<std::string>& args, bool feedInput);
  bool Write(const uint8_t* bytes, size_t size);
  int Finish();

 private:
  struct Handles;
  Handles* handles_ = nullptr;
};

class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

bool InterruptRequested();

bool StandardErrorIsTerminal();

}  // namespace ket
