// The communication parameter of the host as the reply time-out of a connection or socket, and the
// time left before a deadline. Header only; thread-safe.
#ifndef VELMO_HOST_NET_REPLY_TIMEOUT_H_
#define VELMO_HOST_NET_REPLY_TIMEOUT_H_

#include <chrono>
#include <cstdint>

namespace hostnet {

using Clock = std::chrono::steady_clock;

inline constexpr uint32_t kDefaultTimeoutMs = 1000;

// The parameter is the time-out in milliseconds; 0 selects the default.
inline uint32_t TimeoutFromParameter(uint16_t parameter) {
  return parameter == 0 ? kDefaultTimeoutMs : parameter;
}

// Whole milliseconds until `deadline`, rounded up so that a wait never ends just short of it; 0
// once it has passed.
inline int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace hostnet

#endif  // VELMO_HOST_NET_REPLY_TIMEOUT_H_
