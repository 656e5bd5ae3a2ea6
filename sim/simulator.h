// velmo-sim's server: a simulated controller on 127.0.0.1 that answers host link requests over TCP
// and UDP on one port number, from its own device memory, with the faults its plan injects. The
// Simulator owns its memory, its fault plan and its threads (an acceptor, one per TCP connection,
// one for UDP); Start returns once it listens, Stop (and the destructor) joins them all. Every
// public call is thread-safe.
#ifndef VELMO_SIM_SIMULATOR_H_
#define VELMO_SIM_SIMULATOR_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "sim/device_memory.h"
#include "sim/fault_plan.h"
#include "sim/socket.h"

namespace velmosim {

struct SimulatorOptions {
  uint16_t port = 8501;  // 0 picks a port that is free for both TCP and UDP.
  bool tcp = true;
  bool udp = true;
  uint64_t seed = 1;  // Of the fault plan's draws, cuts and garbling.
  // Called with one line per request when set; calls are serialised.
  std::function<void(std::string_view line)> log;
};

struct SimulatorStats {
  uint64_t requests = 0;        // Received, over both transports.
  uint64_t refused = 0;         // Answered by the parser with an error reply.
  uint64_t faults = 0;          // Injected, of every kind.
  uint64_t tcpConnections = 0;  // Accepted.
  std::string lastRefused;      // The last refused request, as received.
};

class Simulator {
 public:
  explicit Simulator(SimulatorOptions options = {});
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;
  ~Simulator();

  // Binds and starts serving; false with the reason in *error (when not null) if it cannot or
  // is running already.
  bool Start(std::string* error = nullptr);
  // Stops serving, closes every socket and joins every thread. Start may follow again.
  void Stop();

  // The bound port while running.
  uint16_t port() const { return port_; }
  DeviceMemory& memory() { return memory_; }
  FaultPlan& faults() { return faults_; }
  SimulatorStats stats() const;

 private:
  struct Connection;
  struct Answer;

  bool Bind(std::string* error);
  void AcceptLoop();
  void ServeConnection(Connection* connection);
  void ServeUdp();
  Answer Respond(std::string_view request, std::string_view peer);
  void ReapConnections(bool all);
  // Waits up to `ms`; false when Stop cut the wait short.
  bool Pause(uint32_t ms);
  void Log(std::string_view line);

  const SimulatorOptions options_;
  DeviceMemory memory_;
  FaultPlan faults_;

  Socket listener_;
  Socket udp_;
  std::atomic<uint16_t> port_{0};
  std::atomic<bool> stopping_{false};
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  std::thread acceptor_;
  std::thread udpServer_;
  std::mutex connectionsMutex_;
  std::list<std::unique_ptr<Connection>> connections_;

  mutable std::mutex statsMutex_;
  SimulatorStats stats_;
  std::mutex logMutex_;
};

}  // namespace velmosim

#endif  // VELMO_SIM_SIMULATOR_H_
