// velmo-host built without the simulator library, as for Windows: there is no embedded default,
// so every run names its controller.
#include "host/cli/embedded_simulator.h"

namespace velmohost {

struct EmbeddedSimulator::State {};

EmbeddedSimulator::EmbeddedSimulator() = default;

EmbeddedSimulator::~EmbeddedSimulator() = default;

bool EmbeddedSimulator::Start(std::string* error) {
  *error = "this velmo-host is built without it; name the controller with --station ADDR[:PORT]";
  return false;
}

std::string EmbeddedSimulator::station() const { return std::string(); }

uint64_t EmbeddedSimulator::requests() const { return 0; }

}  // namespace velmohost
