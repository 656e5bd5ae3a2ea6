// The TCP side of the network library: one connection per address text and port, each known to the
// driver by a handle that stays the same for that address and port until Stop, and the exchange of
// one request and its reply through the host's receive callback. The library's state owns it. Not
// thread-safe: the host calls one operation at a time, and the callback runs on the caller's
// thread.
#ifndef VELMO_HOST_NET_TCP_CONNECTIONS_H_
#define VELMO_HOST_NET_TCP_CONNECTIONS_H_

#include <cstdint>
#include <map>
#include <utility>

#include "driver/host_text.h"
#include "driver/network_library.h"
#include "host/net/reply_timeout.h"
#include "host/net/socket.h"

namespace hostnet {

class TcpConnections {
 public:
  TcpConnections() = default;
  TcpConnections(const TcpConnections&) = delete;
  TcpConnections& operator=(const TcpConnections&) = delete;

  // Connect answers 0 until the first Start and again after Stop.
  void Start();
  // Closes every connection and forgets its handle.
  void Stop();
  // Reply time-out of every exchange, and the bound of every connect.
  void SetTimeout(uint32_t timeoutMs) { timeoutMs_ = timeoutMs; }

  // The handle of the connection to `address` and `port`, opening it first when there is none or
  // the open one is no longer healthy; 0 when the connection cannot be made.
  int32_t Connect(velmo::HostStringView address, int32_t port);

  // Sends the request and feeds every reply byte to `callback` until it answers 1 (returns 0). Any
  // failure (unknown or closed handle, no callback, a line feed while the callback still answers 0,
  // the time-out, the peer closing, a socket error) returns 1 and closes the connection, so that a
  // late reply is never taken for the answer to the next request.
  int32_t Send(int32_t handle, const uint8_t* bytes, uint16_t length, NetReceiveCallback callback);

 private:
  struct Connection {
    int32_t handle = 0;
    Socket socket;
    // Drained by the health check of Connect, with no request sent since.
    bool drained = false;
  };
  using Key = std::pair<velmo::HostString, int32_t>;

  // Drains the connection; false when it is closed, failed or flooded.
  bool Healthy(Connection& connection);
  // Reads what is queued without waiting and throws it away; false when the connection is dead.
  bool DrainQueued(Connection& connection);
  bool Exchange(Connection& connection, const uint8_t* bytes, uint16_t length,
                NetReceiveCallback callback);

  std::map<Key, Connection> connections_;
  int32_t nextHandle_ = 1;
  uint32_t timeoutMs_ = kDefaultTimeoutMs;
  bool started_ = false;
};

}  // namespace hostnet

#endif  // VELMO_HOST_NET_TCP_CONNECTIONS_H_
