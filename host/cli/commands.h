// velmo-host's commands on an open driver session: read one group, write one item or a group.
// Each prints its outcome and returns the process's exit code. Borrow what they are given.
#ifndef VELMO_HOST_CLI_COMMANDS_H_
#define VELMO_HOST_CLI_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/driver_session.h"

namespace velmohost {

struct CommandContext {
  DriverSession* session;
  std::string station;
  std::string transport;  // "TCP" or "UDP", for the messages.
  bool json = false;
  bool group = false;  // Write: a group write even for a single item.
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// operands: HEADER ITEM...
int RunRead(const CommandContext& context, const std::vector<std::string>& operands);
// operands: HEADER ITEM=VALUE...
int RunWrite(const CommandContext& context, const std::vector<std::string>& operands);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_COMMANDS_H_
