// velmo-host.exe of the Windows build, run under 32-bit wine in a prefix of the build tree, and
// the JSON lines it prints. A run has its own folder (its working directory, with its output and
// its trace log) and is bounded in time: a run that hangs is killed with its process group.
// Paths come from the build (VELMO_WINE, VELMO_WINEPREFIX, VELMO_HOST_EXE, VELMO_RUNS_DIR).
#ifndef VELMO_TESTS_WINDOWS_WINE_HOST_H_
#define VELMO_TESTS_WINDOWS_WINE_HOST_H_

#include <map>
#include <string>
#include <vector>

namespace winetest {

struct HostRun {
  bool started = false;   // wine could be started at all.
  bool timedOut = false;  // Killed after the time-out.
  int exitCode = -1;
  std::string out;    // Standard output, line ends as "\n".
  std::string err;    // Standard error.
  std::string trace;  // The trace log (--trace trace.log in the run's folder).
};

// Runs velmo-host.exe with `args` followed by --trace trace.log; waits at most `timeoutSeconds`.
HostRun RunVelmoHost(const std::vector<std::string>& args, int timeoutSeconds = 120);

// Everything about a run, for failure messages.
std::string Describe(const HostRun& run);

// One flat JSON object: strings decoded (escapes resolved, UTF-8), other values as written.
using JsonObject = std::map<std::string, std::string>;

// The objects of the lines of `text` that are JSON objects; false when such a line is malformed.
bool ParseJsonLines(const std::string& text, std::vector<JsonObject>* objects);

}  // namespace winetest

#endif  // VELMO_TESTS_WINDOWS_WINE_HOST_H_
