/*
 * Stamps a station node with the tick of its last good exchange and of its last use, from which
 * the reconnect and idle ages are computed.
 */
#include "station/plc_node.h"

#include <utility>

#include "platform/clock.h"

namespace velmo {

PLC_Node::PLC_Node(HostString stationAddress, int32_t stationPort)
    : address(std::move(stationAddress)), port(stationPort), lastUseTick(TickCount()) {}

PLC_Node::~PLC_Node() = default;

void PLC_Node::MarkDisconnected() { connectedTick = kNotConnectedTick; }

void PLC_Node::MarkConnected() {
  uint32_t now = TickCount();
  lastUseTick = now;
  // The all-ones tick would read as "not connected"; one millisecond earlier is still connected.
  connectedTick = now == kNotConnectedTick ? kNotConnectedTick - 1 : now;
}

// Asking counts as a use: it restarts the idle period, whatever the answer.
bool PLC_Node::NeedsReconnect() {
  uint32_t now = TickCount();
  lastUseTick = now;
  // Connected at 0xFFFFFF00 and asked at 0x100, the age is 0x200, or 512 ms.
  return connectedTick == kNotConnectedTick || now - connectedTick >= kReconnectAgeMs;
}

bool PLC_Node::IsIdleExpired() { return IsIdleAt(TickCount()); }

VELMO_Node::VELMO_Node(HostString stationAddress, int32_t stationPort)
    : PLC_Node(std::move(stationAddress), stationPort) {}

VELMO_Node::~VELMO_Node() = default;

}  // namespace velmo
