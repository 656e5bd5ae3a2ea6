// Small TCP and UDP clients of the simulator for its tests, on 127.0.0.1. Every receive has a
// time-out, so that a test cannot hang on a missing reply. One thread per client.
#ifndef VELMO_TESTS_SIM_LOOPBACK_CLIENT_H_
#define VELMO_TESTS_SIM_LOOPBACK_CLIENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simtest {

// Generous, for a loaded machine: waits for bytes that must come end early when they do.
inline constexpr int kReplyTimeoutMs = 5000;

class TcpClient {
 public:
  explicit TcpClient(uint16_t port);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool Send(std::string_view bytes);
  // Bytes up to and including the next LF; what arrived before the time-out or the end otherwise.
  std::string ReceiveLine(int timeoutMs = kReplyTimeoutMs);
  // The bytes of the next arrival, or nothing within the time-out.
  std::string ReceiveSome(int timeoutMs = kReplyTimeoutMs);
  // Every byte that arrives within `ms`.
  std::string ReceiveFor(int ms);
  // The errno of the first failed receive within the time-out; 0 for an orderly end, -1 when the
  // connection stayed open and silent.
  int ReceiveFailure(int timeoutMs = kReplyTimeoutMs);
  // Sends the request and returns its reply line.
  std::string Ask(std::string_view request) { return Send(request) ? ReceiveLine() : ""; }

 private:
  int fd_ = -1;
  std::string buffered_;
};

class UdpClient {
 public:
  explicit UdpClient(uint16_t port);
  ~UdpClient();
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  bool Send(std::string_view bytes);
  // The next datagram, or none within the time-out.
  std::optional<std::string> Receive(int timeoutMs = kReplyTimeoutMs);
  std::string Ask(std::string_view request) { return Send(request) ? Receive().value_or("") : ""; }

 private:
  int fd_ = -1;
  uint16_t port_;
};

}  // namespace simtest

#endif  // VELMO_TESTS_SIM_LOOPBACK_CLIENT_H_
