// The command line of velmo-sim: what to serve, which faults to inject and which devices to
// animate. Parsing only; main() applies the result to a Simulator.
#ifndef VELMO_SIM_COMMAND_LINE_H_
#define VELMO_SIM_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_memory.h"
#include "sim/fault_plan.h"
#include "sim/simulator.h"

namespace velmosim {

extern const char kUsage[];

struct CommandLine {
  SimulatorOptions options;  // Without a log; --verbose sets `verbose`.
  std::vector<FaultRule> faults;
  std::vector<Animation> animations;
  bool verbose = false;
  bool help = false;
};

// Parses "DEVICE[:KIND[:ARG]]": DEVICE as "DM100" (hexadecimal numbers for B, VB and W, the
// channel for relays), KIND "read" (the default), "timer" or "wave", ARG the period in ms.
std::optional<Animation> ParseAnimation(std::string_view text);

// `args` without the program name. None with the reason in *error for a bad command line.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string_view>& args,
                                            std::string* error);

}  // namespace velmosim

#endif  // VELMO_SIM_COMMAND_LINE_H_
