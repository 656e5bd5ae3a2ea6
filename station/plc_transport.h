// The driver's one transport: TCP or UDP as fixed at open, the connection handle of a station, and
// one exchange (send the packet's request, get the reply into the packet, check it, mark the
// node). In TCP mode the network library waits and delivers reply bytes to OnReceiveByte; in UDP
// mode the driver runs its own receive loop against the library's time-out. Lives in
// PLCInterface. Not thread-safe.
#ifndef VELMO_STATION_PLC_TRANSPORT_H_
#define VELMO_STATION_PLC_TRANSPORT_H_

#include <cstdint>

#include "platform/abi.h"
#include "protocol/packet_data.h"
#include "station/plc_node.h"

namespace velmo {

class PLCTransport {
 public:
  PLCTransport() = default;
  PLCTransport(const PLCTransport&) = delete;
  PLCTransport& operator=(const PLCTransport&) = delete;
  // Closes the UDP socket if one is open, then stops the TCP side (in either mode).
  ~PLCTransport();

  // Fixes TCP or UDP until the next open; in UDP mode opens the socket (0 when the network
  // library gives none, and every Connect then fails). A socket left open by an earlier open is
  // closed first.
  void Open(bool tcp, uint16_t parameter);
  // Stops the TCP side, or closes the UDP socket; the mode stays as it was.
  void Close();

  // A connection handle for the station, 0 when it cannot be reached.
  int32_t Connect(const HostChar* address, int32_t port);

  // Runs one exchange of the request in `packet`; true when a good reply was accepted (in TCP
  // mode: the send succeeded and the packet accepted the reply it delivered). Writes failures
  // into *status and marks `node` connected or disconnected.
  // REQUIRES: node, status and packet are not null.
  bool Exchange(int32_t handle, PLC_Node* node, int32_t* status, VELMO_PacketData* packet);

  bool tcpMode() const { return tcpMode_; }

 private:
  bool ExchangeTcp(int32_t handle, int32_t* status, VELMO_PacketData* packet);
  bool ExchangeUdp(int32_t handle, const PLC_Node& node, int32_t* status, VELMO_PacketData* packet);

  bool tcpMode_ = false;
  int32_t udpSocket_ = 0;
};

// The receive callback registered with the network library in TCP mode: feeds the low 8 bits of
// `value` to the packet of the exchange in progress and answers its result. A byte that arrives
// while no exchange runs is dropped and answered 0.
int32_t VELMO_CALL OnReceiveByte(int32_t ignored, int32_t value);

}  // namespace velmo

#endif  // VELMO_STATION_PLC_TRANSPORT_H_
