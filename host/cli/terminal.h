// What velmo-host needs to know of its output stream: whether it is a terminal, where a scan
// table is redrawn in place, or a file or pipe, which gets plain lines. One implementation per
// operating system (terminal_<os>.cc). Thread-safe.
#ifndef VELMO_HOST_CLI_TERMINAL_H_
#define VELMO_HOST_CLI_TERMINAL_H_

#include <cstdio>

namespace velmohost {

// True when `stream` is an interactive terminal that understands the ANSI cursor sequences.
bool IsTerminal(std::FILE* stream);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_TERMINAL_H_
