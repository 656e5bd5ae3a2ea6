// Faults that the simulator injects into its replies, for reliability tests of the driver: which
// fault a request gets (by rule order, a seeded draw and the devices it names), the random cut
// and garbling of a reply, and counts of what was injected. Owned by the Simulator; tests add and
// clear rules at any time. Thread-safe.
#ifndef VELMO_SIM_FAULT_PLAN_H_
#define VELMO_SIM_FAULT_PLAN_H_

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/devices.h"
#include "sim/request_handler.h"

namespace velmosim {

// What the request's reply suffers. The request is served (a write is applied) under every fault
// but kError, whose reply stands for a refusal.
enum class FaultKind : uint8_t {
  kDelay,      // The reply after `arg` ms; TCP: the connection reads nothing meanwhile.
  kNoReply,    // No reply at all.
  kError,      // "E<arg>" CR LF in place of the reply; arg 0-9.
  kShort,      // The first `arg` bytes only (a random length below the reply's when 0).
  kGarble,     // `arg` bytes (1 when 0) of the reply before its CR LF changed; length kept.
  kSplit,      // One byte at a time, `arg` ms apart (UDP: one datagram per byte).
  kLate,       // The reply `arg` ms later while the next requests are served at once.
  kDuplicate,  // The reply twice (UDP: two datagrams).
  kReset,      // TCP: the connection is reset instead of answered. UDP: no reply.
};
inline constexpr int kFaultKindCount = 9;

std::string_view FaultKindName(FaultKind kind);

struct FaultRule {
  FaultKind kind = FaultKind::kNoReply;
  uint32_t arg = 0;
  double probability = 1.0;          // Share of the matching requests that get the fault.
  std::optional<DeviceRange> range;  // Only requests that name a device of this range.
};

// Parses "KIND[:ARG][@RANGE]", e.g. "delay:200", "error:E4", "late:3000@DM100-199", "reset".
// Kinds are the names FaultKindName gives. None for anything else.
std::optional<FaultRule> ParseFaultRule(std::string_view text);

class FaultPlan {
 public:
  explicit FaultPlan(uint64_t seed = 1);
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;

  void Add(const FaultRule& rule);
  void Clear();
  // Restarts the random sequence.
  void Seed(uint64_t seed);

  // The first rule that matches `request` (null for a request refused by the parser, which only
  // rules without a range match) and wins its draw; counted as injected.
  std::optional<FaultRule> Choose(const Request* request);

  // The fault's form of `reply`: cut (kShort) or garbled (kGarble); other kinds leave it.
  std::string Apply(const FaultRule& rule, std::string reply);

  uint64_t Injected(FaultKind kind) const;
  uint64_t Injected() const;

 private:
  mutable std::mutex mutex_;
  std::mt19937_64 random_;
  std::vector<FaultRule> rules_;
  std::array<uint64_t, kFaultKindCount> injected_{};
};

}  // namespace velmosim

#endif  // VELMO_SIM_FAULT_PLAN_H_
