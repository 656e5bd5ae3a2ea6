// A station node: what the driver knows about one station between exchanges (address, port,
// whether the last exchange succeeded, when the station was last used). The station table owns
// the nodes; the exchange marks them. Ages are unsigned 32-bit tick differences, correct across
// the wrap of the tick count. Not thread-safe.
#ifndef VELMO_STATION_PLC_NODE_H_
#define VELMO_STATION_PLC_NODE_H_

#include <cstdint>

#include "driver/host_text.h"

namespace velmo {

inline constexpr uint32_t kNotConnectedTick = 0xFFFFFFFFu;
inline constexpr uint32_t kReconnectAgeMs = 600000;  // Ten minutes.
inline constexpr uint32_t kIdleExpiryMs = 1800000;   // Thirty minutes.

class PLC_Node {
 public:
  PLC_Node(HostString address, int32_t port);
  PLC_Node(const PLC_Node&) = delete;
  PLC_Node& operator=(const PLC_Node&) = delete;
  virtual ~PLC_Node();

  virtual void MarkDisconnected();
  virtual void MarkConnected();
  virtual bool NeedsReconnect();
  virtual bool IsIdleExpired();
  // Whether the node has been idle for 30 minutes at tick `now`: the purge reads the tick once
  // for the whole table.
  bool IsIdleAt(uint32_t now) const { return now - lastUseTick >= kIdleExpiryMs; }

  HostString address;  // As written in the station text, before the first colon.
  int32_t port;
  uint32_t connectedTick = kNotConnectedTick;
  uint32_t lastUseTick;
};

class VELMO_Node : public PLC_Node {
 public:
  VELMO_Node(HostString address, int32_t port);
  ~VELMO_Node() override;
};

}  // namespace velmo

#endif  // VELMO_STATION_PLC_NODE_H_
