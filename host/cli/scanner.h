// The scan: every group of a ScanPlan read once per cycle, for a number of cycles, with the tags
// shown as a table of tag, value, status and age (redrawn in place on a terminal, plain lines
// otherwise) or as one JSON object per tag and cycle, and statistics per group: calls, failures,
// requests (when the embedded simulator counts them) and round trips. Borrows everything it is
// given; runs on the caller's thread.
#ifndef VELMO_HOST_CLI_SCANNER_H_
#define VELMO_HOST_CLI_SCANNER_H_

#include <cstdio>
#include <functional>
#include <string>

#include "host/cli/driver_session.h"
#include "host/cli/embedded_simulator.h"
#include "host/cli/scan_plan.h"

namespace velmohost {

struct ScanSettings {
  std::string title;  // First line of the table: list, station, transport.
  int cycles = 10;    // 0: until interrupted.
  int intervalMs = 1000;
  bool json = false;
  bool terminal = false;  // Redraw in place.
  std::FILE* out = stdout;
  std::FILE* err = stderr;  // The statistics in JSON mode.
  // Polled between groups and while waiting for the next cycle; true ends the scan.
  std::function<bool()> interrupted = [] { return false; };
};

// Runs the scan. `embedded` is the simulator that serves the groups of its station, or null.
// Returns kExitOk when every call succeeded, else kExitCallFailed.
int RunScan(const ScanSettings& settings, DriverSession& session, const ScanPlan& plan,
            const EmbeddedSimulator* embedded);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_SCANNER_H_
