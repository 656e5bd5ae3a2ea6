// The few socket operations of the network library, behind one small interface so that the rest of
// the library is the same on every operating system; each system has one implementation file
// (socket_posix.cc, ...). Every socket is IPv4 and non-blocking; waiting is explicit and bounded by
// a time-out. A Socket owns its system handle and closes it when destroyed; one owner at a time.
#ifndef VELMO_HOST_NET_SOCKET_H_
#define VELMO_HOST_NET_SOCKET_H_

#include <cstddef>
#include <cstdint>

namespace hostnet {

struct Ipv4Endpoint {
  uint32_t address = 0;  // Host byte order: 127.0.0.1 is 0x7F000001.
  uint16_t port = 0;
};

enum class IoStatus {
  kDone,        // The operation moved at least one byte, or the wait found the socket ready.
  kWouldBlock,  // Nothing to do now (no data queued, send buffer full, wait timed out).
  kClosed,      // TCP: the peer closed the connection.
  kRefused,     // UDP: the system reported an earlier datagram as refused by its destination.
  kTruncated,   // UDP: the datagram did not fit the buffer; its bytes are not usable.
  kFailed,      // Any other error of the system.
};

// Looks `name` up with the system's resolver and gives its first IPv4 address.
// REQUIRES: name is NUL-terminated.
bool LookUpIpv4(const char* name, uint32_t* address);

class Socket {
 public:
  Socket() = default;
  Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalidHandle; }
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = kInvalidHandle;
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { Close(); }

  // A TCP connection to `peer`, with Nagle's delay turned off, or an invalid socket when the peer
  // refuses, the system fails or `timeoutMs` runs out first.
  static Socket ConnectTcp(const Ipv4Endpoint& peer, int timeoutMs);
  // A UDP socket bound to every local address on a port that the system picks, or an invalid one.
  static Socket OpenUdp();

  bool valid() const { return handle_ != kInvalidHandle; }
  // Closes the system's socket (each system's own call); the socket is then invalid.
  void Close();

  // Waits at most `timeoutMs` for data (or an end of stream) to read: kDone, kWouldBlock on
  // time-out, kFailed.
  IoStatus WaitReadable(int timeoutMs);
  // Waits at most `timeoutMs` for room to send: kDone, kWouldBlock on time-out, kFailed.
  IoStatus WaitWritable(int timeoutMs);

  // TCP, without waiting. Send: kDone with *sent > 0, kWouldBlock, kClosed or kFailed. Receive:
  // kDone with *received > 0, kWouldBlock, kClosed or kFailed.
  IoStatus Send(const uint8_t* bytes, size_t length, size_t* sent);
  IoStatus Receive(uint8_t* buffer, size_t capacity, size_t* received);

  // UDP, without waiting. SendTo sends the whole datagram: kDone, kWouldBlock, kRefused, kFailed.
  // ReceiveFrom: kDone with the datagram's length and source, kWouldBlock, kRefused, kTruncated
  // (the datagram is consumed) or kFailed.
  IoStatus SendTo(const Ipv4Endpoint& peer, const uint8_t* bytes, size_t length);
  IoStatus ReceiveFrom(uint8_t* buffer, size_t capacity, size_t* received, Ipv4Endpoint* source);

 private:
  static constexpr intptr_t kInvalidHandle = -1;

  explicit Socket(intptr_t handle) : handle_(handle) {}

  intptr_t handle_ = kInvalidHandle;
};

}  // namespace hostnet

#endif  // VELMO_HOST_NET_SOCKET_H_
