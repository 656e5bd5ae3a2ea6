// The controller's side of the host link protocol, apart from any socket: the bytes of one request
// in, the bytes of its reply out. Parsing is strict, so that a request the driver got wrong is
// answered with an error reply instead of being served: "E1" for anything that is not exactly one
// of the accepted forms, "E0" for device numbers outside the memory, "E4" for a write to a
// read-only device. Free functions; thread-safe as DeviceMemory is.
#ifndef VELMO_SIM_REQUEST_HANDLER_H_
#define VELMO_SIM_REQUEST_HANDLER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_memory.h"
#include "sim/devices.h"

namespace velmosim {

inline constexpr std::string_view kReplyOk = "OK\r\n";
inline constexpr std::string_view kReplyE0 = "E0\r\n";
inline constexpr std::string_view kReplyE1 = "E1\r\n";
inline constexpr std::string_view kReplyE4 = "E4\r\n";

enum class Command : uint8_t { kRead, kWrite, kSet, kReset };

// A request that passed every check.
struct Request {
  Command command;
  Device device;
  uint32_t number;               // First device number; the channel of a relay device.
  uint32_t bit;                  // The relay of "ST"/"RS" on a relay device; 0 otherwise.
  bool doubleWord;               // ".D": 32-bit points (two words each on a word or relay device).
  uint32_t count;                // Points: 1 for "ST"/"RS".
  std::vector<uint32_t> values;  // "WRS" only, one per point.

  // The last device number that the request touches.
  uint32_t LastNumber() const;
};

// Exactly one of the two is set.
struct ParseResult {
  std::optional<Request> request;
  std::string_view errorReply;
};

// `bytes` is one request with its closing CR; one LF after the CR is tolerated.
ParseResult ParseRequest(std::string_view bytes);

// Serves a checked request against `memory` and returns the reply.
// REQUIRES: `request` came from ParseRequest.
std::string ExecuteRequest(const Request& request, DeviceMemory& memory);

// ParseRequest, then ExecuteRequest or the error reply.
std::string HandleRequest(std::string_view bytes, DeviceMemory& memory);

}  // namespace velmosim

#endif  // VELMO_SIM_REQUEST_HANDLER_H_
