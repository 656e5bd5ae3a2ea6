// velmo-host: a command-line host of the VELMO driver. Loads the driver library at run time,
// resolves its entry points by name and calls them in start/finish order, as the supervisory
// runtime does; without --station it serves itself with the embedded simulator on loopback.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/commands.h"
#include "host/cli/driver_library.h"
#include "host/cli/driver_session.h"
#include "host/cli/embedded_simulator.h"
#include "host/cli/scan_plan.h"
#include "host/cli/scanner.h"
#include "host/cli/shared_library.h"
#include "host/cli/tag_list.h"
#include "host/cli/terminal.h"
#include "host/net/hostnet.h"

namespace velmohost {
namespace {

// A signal handler may portably write only a few kinds of object, and volatile sig_atomic_t is one
// of them. The scan polls this flag through ScanSettings::interrupted.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// Returns null after printing the reason, so the caller only has to choose the exit code. The hint
// about --driver appears only when the path was the default one.
std::unique_ptr<DriverLibrary> LoadDriver(const CommandLine& line) {
  std::string path = line.driver;
  bool byDefault = path.empty();
  if (byDefault) path = JoinPath(ExecutableDirectory(), DriverFileName());
  std::string error;
  std::unique_ptr<DriverLibrary> driver = DriverLibrary::Load(path, &error);
  if (!driver) {
    std::fprintf(stderr, "velmo-host: %s\n", error.c_str());
    if (byDefault) {
      std::fprintf(stderr,
                   "velmo-host: looked for the driver next to the executable, at %s; name "
                   "another with --driver PATH\n",
                   path.c_str());
    }
  }
  return driver;
}

// Does nothing unless the option was given. "-" is passed on as a null path instead of a file
// name.
bool SetTrace(const CommandLine& line) {
  if (!line.traceSet) return true;
  const char* path = line.trace == "-" ? nullptr : line.trace.c_str();
  if (NetSetTraceFile(path) != 0) {
    std::fprintf(stderr, "velmo-host: cannot open the trace file %s\n", line.trace.c_str());
    return false;
  }
  return true;
}

// Checks the command line and the tag list first, so that bad input is reported before a library
// is loaded or a port opened. Faults in the input give kExitBadInput, and faults in the driver,
// trace or simulator give kExitSetup.
int Run(const std::vector<std::string>& args) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, &line, &error)) {
    std::fprintf(stderr, "velmo-host: %s\nvelmo-host: see velmo-host --help\n", error.c_str());
    return kExitBadInput;
  }
  if (line.command == Command::kHelp) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }

  std::vector<TagEntry> entries;
  if (line.command == Command::kScan && !ReadTagList(line.operands[0], &entries, &error)) {
    std::fprintf(stderr, "velmo-host: %s\n", error.c_str());
    return kExitBadInput;
  }
  // Read and write take their station from the command line alone, so they count as lacking one
  // from the start. A scan lacks one only if some tag in its list names none.
  bool anyWithoutStation = line.command != Command::kScan;
  for (const TagEntry& entry : entries) anyWithoutStation |= entry.station.empty();

  std::unique_ptr<DriverLibrary> driver = LoadDriver(line);
  if (!driver) return kExitSetup;
  if (!SetTrace(line)) return kExitSetup;

  std::optional<EmbeddedSimulator> embedded;
  std::string station = line.station;
  // The simulator starts only if something would use it: a scan whose tags all name a station runs
  // without it, even when --station is absent.
  if (station.empty() && anyWithoutStation) {
    embedded.emplace();
    if (!embedded->Start(&error)) {
      std::fprintf(stderr, "velmo-host: cannot start the embedded simulator: %s\n", error.c_str());
      return kExitSetup;
    }
    station = embedded->station();
    std::fprintf(stderr, "velmo-host: embedded simulator on %s\n", station.c_str());
  }

  // Declared after the driver and the simulator, so it is destroyed before them: the session
  // closes while the library is still loaded and the simulator still exists.
  DriverSession session(*driver);
  session.Open(line.tcp, line.timeoutMs);
  const std::string transport = line.tcp ? "TCP" : "UDP";

  if (line.command == Command::kScan) {
    ScanPlan plan;
    // The plan needs the open session, because the driver itself checks and splits the addresses.
    if (!PlanScan(session, entries, station, line.operands[0], &plan, &error)) {
      std::fprintf(stderr, "velmo-host: %s\n", error.c_str());
      return kExitBadInput;
    }
    ScanSettings settings;
    settings.title = "scan " + line.operands[0] + " over " + transport;
    if (embedded) settings.title += ", embedded simulator at " + station;
    settings.cycles = line.cycles;
    settings.intervalMs = line.intervalMs;
    settings.json = line.json;
    // JSON output is never treated as a terminal, even when stdout is one.
    settings.terminal = !line.json && IsTerminal(stdout);
    settings.interrupted = [] { return interrupted != 0; };
    // Installed only for a scan and only once its plan stands. Until then, and throughout read and
    // write, the signals keep the handling they had at start.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // The pointer is null when no embedded simulator runs; otherwise it borrows the one owned
    // above.
    return RunScan(settings, session, plan, embedded ? &*embedded : nullptr);
  }

  CommandContext context;
  // Borrowed: the session outlives the context, which is used only within this call.
  context.session = &session;
  context.station = station;
  context.transport = transport;
  context.json = line.json;
  context.group = line.group;
  return line.command == Command::kRead ? RunRead(context, line.operands)
                                        : RunWrite(context, line.operands);
}

}  // namespace
}  // namespace velmohost

// Drops the program name and turns any exception that reaches this point into a message and
// kExitSetup, so that none escapes main.
int main(int argc, char** argv) {
  try {
    return velmohost::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmo-host: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "velmo-host: unexpected failure\n");
  }
  return velmohost::kExitSetup;
}
