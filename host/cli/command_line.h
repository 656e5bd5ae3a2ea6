// velmo-host's command line: the command, its operands and the options. Parsing only; main()
// acts on the result. Pure functions; thread-safe.
#ifndef VELMO_HOST_CLI_COMMAND_LINE_H_
#define VELMO_HOST_CLI_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velmohost {

extern const char kUsage[];

// Exit codes of velmo-host.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCallFailed = 1;  // A driver call failed; its status was shown.
inline constexpr int kExitBadInput = 2;    // Command line, tag list or value refused.
inline constexpr int kExitSetup = 3;       // Driver library, trace file or simulator failed.

enum class Command { kHelp, kRead, kWrite, kScan };

struct CommandLine {
  Command command = Command::kHelp;
  std::vector<std::string> operands;  // read: HEADER ITEM...; write: HEADER ITEM=VALUE...;
                                      // scan: TAG_LIST.
  std::string driver;                 // Empty: the default next to the executable.
  std::string station;                // Empty: the embedded simulator.
  bool tcp = true;
  uint16_t timeoutMs = 1000;
  bool traceSet = false;
  std::string trace;  // "-": standard error.
  bool json = false;
  bool group = false;
  int cycles = 10;  // 0: until interrupted.
  int intervalMs = 1000;
};

// `args` without the program name. False with the reason in *error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_COMMAND_LINE_H_
