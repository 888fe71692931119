// show/frame_log.h — one line per presented frame, for people who report the picture out of
// step with the sound, and for the tests that measure how far it is.
//
// Contract:
//  * Open(path) opens the file for appending (creating it); false, with the system's reason
//    in Error(), when it cannot.
//  * Presented(position) appends "WALL_US ORDER ROW TIME_MS LEVEL\n": the wall-clock time in
//    microseconds since the Unix epoch, taken in the call (call it just after the present
//    returned), then the position the frame was drawn from, the level with 4 decimals.
//    Nothing happens while the log is not open.
//  * Close (and the destructor) writes out what is buffered and closes the file.
#pragma once

#include <cstdio>
#include <string>

#include "common/screen.h"

namespace ket {

class FrameLog {
 public:
  FrameLog() = default;
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  bool Open(const std::string& path);
  void Presented(const MusicPosition& position);
  void Close();
  const std::string& Error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace ket
