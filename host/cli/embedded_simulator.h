// The controller simulator that velmo-host starts in its own process when no station is named:
// velmo-sim on 127.0.0.1 on a free port, TCP and UDP, with a demonstration memory (values of
// every data type, and animated devices so that a scan shows changing data). Owns the simulator
// and its threads; Stop happens in the destructor. Thread-safe as velmosim::Simulator is. A build
// without the simulator library (the Windows build) has no embedded default: Start fails there
// and says to name a station.
#ifndef VELMO_HOST_CLI_EMBEDDED_SIMULATOR_H_
#define VELMO_HOST_CLI_EMBEDDED_SIMULATOR_H_

#include <cstdint>
#include <memory>
#include <string>

namespace velmohost {

class EmbeddedSimulator {
 public:
  EmbeddedSimulator();
  ~EmbeddedSimulator();
  EmbeddedSimulator(const EmbeddedSimulator&) = delete;
  EmbeddedSimulator& operator=(const EmbeddedSimulator&) = delete;

  // Fills the demonstration memory and starts serving; false with the reason in *error.
  bool Start(std::string* error);

  // "127.0.0.1:PORT". REQUIRES: started.
  std::string station() const;
  // Requests received so far, over both transports. velmo-host cannot see the wire; this is
  // where it counts the requests that its calls cost.
  uint64_t requests() const;

 private:
  struct State;  // The simulator, where the build has one.
  std::unique_ptr<State> state_;
};

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_EMBEDDED_SIMULATOR_H_
