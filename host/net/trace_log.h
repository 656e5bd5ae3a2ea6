// The host's trace log: one line per call, stamped with the UTC time, written to standard error or
// to a file that the host chose. Lines arrive as UTF-16 and are written as UTF-8 with control
// characters escaped, so that one call always gives exactly one line. Thread-safe: a mutex guards
// the destination and every write.
#ifndef VELMO_HOST_NET_TRACE_LOG_H_
#define VELMO_HOST_NET_TRACE_LOG_H_

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "driver/host_text.h"

namespace hostnet {

class TraceLog {
 public:
  TraceLog() = default;
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;
  ~TraceLog();

  // Appends to the file at `path` from now on; null or empty selects standard error. When the file
  // cannot be opened, returns false and the log keeps its destination.
  bool SetFile(const char* path);

  void Write(velmo::HostStringView line);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;  // Owned; null means standard error.
};

// "2026-12-18T11:02:03.456Z " followed by `line` in UTF-8: C0 and C1 control characters, DEL and
// the Unicode line and paragraph separators are written as \r, \n, \t, \xHH or \uHHHH, and a
// lone surrogate becomes U+FFFD. No line end.
std::string FormatTraceLine(std::chrono::system_clock::time_point when, velmo::HostStringView line);

}  // namespace hostnet

#endif  // VELMO_HOST_NET_TRACE_LOG_H_
