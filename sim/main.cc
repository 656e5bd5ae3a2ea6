// velmo-sim: a controller simulator on 127.0.0.1 for the driver's tests and demonstrations. Runs
// until interrupted (SIGINT or SIGTERM).
#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "sim/command_line.h"
#include "sim/simulator.h"

namespace {

// A volatile sig_atomic_t is a type that a signal handler may portably write, so the handler just
// sets it and main() does the shutdown.
volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string error;
  std::optional<velmosim::CommandLine> line = velmosim::ParseCommandLine(args, &error);
  if (!line) {
    std::cerr << "velmo-sim: " << error << "\n" << velmosim::kUsage;
    // Exit status 2 means a bad command line, 1 a failed start.
    return 2;
  }
  if (line->help) {
    std::cout << velmosim::kUsage;
    return 0;
  }
  if (line->verbose) {
    // Must be set before the simulator is built from these options.
    line->options.log = [](std::string_view text) { std::cerr << text << '\n'; };
  }

  velmosim::Simulator simulator(line->options);
  // Rules and animations go in before Start(), so they already hold for the first request.
  for (const velmosim::FaultRule& rule : line->faults) simulator.faults().Add(rule);
  for (const velmosim::Animation& animation : line->animations) {
    simulator.memory().Animate(animation);
  }
  // Installed before Start(), so an early signal still leads to Stop().
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!simulator.Start(&error)) {
    std::cerr << "velmo-sim: " << error << '\n';
    return 1;
  }
  // The flush by endl lets a waiting script see the port at once.
  std::cout << "velmo-sim listening on 127.0.0.1 port " << simulator.port() << std::endl;
  while (interrupted == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  simulator.Stop();
  return 0;
}
