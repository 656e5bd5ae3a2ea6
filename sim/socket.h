// The few socket operations of the simulator's server, on 127.0.0.1 only: a TCP listener and its
// connections, one UDP socket, waiting with a time-out, and an abortive close. One implementation
// file per platform (socket_posix.cc). A Socket owns its handle and is used by one thread at a
// time.
#ifndef VELMO_SIM_SOCKET_H_
#define VELMO_SIM_SOCKET_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmosim {

class Socket {
 public:
  Socket() = default;
  explicit Socket(intptr_t handle) : handle_(handle) {}
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { Close(); }

  bool valid() const { return handle_ != kNone; }
  intptr_t handle() const { return handle_; }
  void Close();
  // Closes a TCP connection so that the peer sees a reset instead of an orderly end.
  void Reset();

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

// A peer's address, as the platform stores it.
struct Endpoint {
  alignas(8) std::array<unsigned char, 32> storage{};
  uint32_t length = 0;
};

// Port 0 picks a free port. On failure the socket is not valid and *error tells why.
Socket ListenTcp(uint16_t port, std::string* error);
Socket BindUdp(uint16_t port, std::string* error);
uint16_t LocalPort(const Socket& socket);

enum class WaitResult { kReady, kTimeout, kFailed };
WaitResult WaitReadable(const Socket& socket, int timeoutMs);

// Not valid when no connection was waiting. A send on the connection gives up after a few seconds
// in which the peer takes nothing.
Socket Accept(const Socket& listener);
// Bytes received; 0 when the peer closed; -1 on an error.
int Receive(const Socket& socket, char* buffer, int capacity);
bool SendAll(const Socket& socket, std::string_view bytes);

// Bytes of one datagram, or -1.
int ReceiveFrom(const Socket& socket, char* buffer, int capacity, Endpoint* from);
bool SendTo(const Socket& socket, std::string_view bytes, const Endpoint& to);
// "127.0.0.1:5000", for the log.
std::string EndpointText(const Endpoint& endpoint);

}  // namespace velmosim

#endif  // VELMO_SIM_SOCKET_H_
