// The UDP side of the network library: the sockets that the host opened, each bound to an
// ephemeral port with its own reply time-out, known to the driver by a handle. The library's state
// owns it. Not thread-safe: the host calls one operation at a time.
#ifndef VELMO_HOST_NET_UDP_SOCKETS_H_
#define VELMO_HOST_NET_UDP_SOCKETS_H_

#include <cstdint>
#include <map>

#include "driver/host_text.h"
#include "host/net/reply_timeout.h"
#include "host/net/socket.h"

namespace hostnet {

class UdpSockets {
 public:
  UdpSockets() = default;
  UdpSockets(const UdpSockets&) = delete;
  UdpSockets& operator=(const UdpSockets&) = delete;

  // A new socket's handle, 0 when the system gives none.
  int32_t Open();
  // Unknown handles are ignored.
  void Close(int32_t handle);
  void SetTimeout(int32_t handle, uint32_t timeoutMs);
  // The socket's reply time-out; 0 for an unknown handle, so that a wait on it ends at once.
  uint32_t Timeout(int32_t handle) const;

  // Sends one datagram from a new port (the handle stays) and throws away what the old port had
  // queued; 0 on success, 1 on failure. The protocol carries no sequence number: a late or
  // duplicated answer to an earlier request thus reaches a closed port, and is never taken for the
  // answer to this one.
  int32_t SendTo(int32_t handle, velmo::HostStringView address, int32_t port, const uint8_t* bytes,
                 uint16_t length);

  // Waits one short slice for a datagram; see NetUdpReceiveFrom in host/net/hostnet.h.
  int32_t ReceiveFrom(int32_t handle, HostChar* sourceAddress, int32_t* sourcePort, uint8_t* buffer,
                      int32_t capacity, int32_t* status);

 private:
  struct Entry {
    Socket socket;
    Socket spare;  // The port of the next request, opened after this one was sent.
    uint32_t timeoutMs = kDefaultTimeoutMs;
  };

  Entry* Find(int32_t handle);
  // Sends the datagram from the entry's socket, having thrown away what it has queued when
  // `drain` (a new port has nothing of an earlier request's queued: no request left from it).
  int32_t Send(Entry& entry, const Ipv4Endpoint& peer, const uint8_t* bytes, uint16_t length,
               bool drain);

  std::map<int32_t, Entry> sockets_;
  int32_t nextHandle_ = 1;
};

}  // namespace hostnet

#endif  // VELMO_HOST_NET_UDP_SOCKETS_H_
