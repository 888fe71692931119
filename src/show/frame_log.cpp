/*
 * Appends one text line per presented frame to a buffered file; a null file_ marks the log as
 * closed.
 */
#include "show/frame_log.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>

#include "common/files.h"

namespace ket {

FrameLog::~FrameLog() {
  Close();
}

bool FrameLog::Open(const std::string& path) {
  // Closing first flushes an earlier log's buffered lines and keeps its handle from leaking when
  // file_ is overwritten.
  Close();
  file_ = OpenFile(path, "a");
  if (file_ == nullptr) {
    error_ = std::strerror(errno);
    return false;
  }
  // Buffered: a write per frame would cost the frame a system call.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  return true;
}

void FrameLog::Presented(const MusicPosition& position) {
  if (file_ == nullptr) return;
  const int64_t wallUs = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  std::fprintf(file_, "%" PRId64 " %d %d %d %.4f\n", wallUs, position.MusicOrder, position.MusicRow,
               position.MusicTime, static_cast<double>(position.MusicVU));
}

void FrameLog::Close() {
  if (file_ != nullptr) std::fclose(file_);
  // Null makes a repeated Close, such as the destructor's after an explicit one, skip fclose.
  file_ = nullptr;
}

}  // namespace ket
