/*
 * Implements both test clients over blocking IPv4 sockets that are read only after poll reports
 * something, which bounds each wait. TcpClient keeps bytes beyond the line it returned in
 * buffered_, and ReceiveLine, ReceiveSome and ReceiveFor hand those out before or without reading
 * the socket again. UdpClient needs no such buffer, because one receive takes one whole datagram.
 */
#include "tests/sim/loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace simtest {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Never below 0, because poll takes a negative time-out as "wait for ever". Past the deadline it
// still gives 0, so bytes that are already there can be read.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Also true when the peer has closed or the connection has failed: the recv that follows then
// reports which. A descriptor of -1 is ignored by poll, so the wait runs out and the result is
// false.
bool Readable(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

TcpClient::TcpClient(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

TcpClient::~TcpClient() {
  if (fd_ >= 0) close(fd_);
}

bool TcpClient::Send(std::string_view bytes) {
  // MSG_NOSIGNAL makes a send on a closed connection fail here instead of ending the test process
  // by SIGPIPE. A partial send counts as a failure.
  return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string TcpClient::ReceiveLine(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The wait is worked out anew each round, so bytes that trickle in cannot stretch the total
  // time.
  while (buffered_.find('\n') == std::string::npos && Readable(fd_, RemainingMs(deadline))) {
    char chunk[8192];
    ssize_t received = recv(fd_, chunk, sizeof chunk, 0);
    if (received <= 0) break;
    buffered_.append(chunk, static_cast<size_t>(received));
  }
  // With "00002\r\n01234\r\n" buffered, LF is at 6 and end becomes 7: the first reply is returned
  // and the second stays for the next call.
  size_t end = buffered_.find('\n');
  end = end == std::string::npos ? buffered_.size() : end + 1;
  std::string line = buffered_.substr(0, end);
  buffered_.erase(0, end);
  return line;
}

std::string TcpClient::ReceiveSome(int timeoutMs) {
  if (buffered_.empty() && Readable(fd_, timeoutMs)) {
    char chunk[8192];
    ssize_t received = recv(fd_, chunk, sizeof chunk, 0);
    if (received > 0) buffered_.append(chunk, static_cast<size_t>(received));
  }
  return std::exchange(buffered_, std::string());
}

std::string TcpClient::ReceiveFor(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::string bytes = std::move(buffered_);
  // A moved-from string has no specified content, so it is emptied explicitly.
  buffered_.clear();
  while (Readable(fd_, RemainingMs(deadline))) {
    char chunk[8192];
    ssize_t received = recv(fd_, chunk, sizeof chunk, 0);
    if (received <= 0) break;
    bytes.append(chunk, static_cast<size_t>(received));
  }
  return bytes;
}

// Discards whatever arrives on the way to the failure, and leaves buffered_ alone.
int TcpClient::ReceiveFailure(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Readable(fd_, RemainingMs(deadline))) {
    char chunk[256];
    ssize_t received = recv(fd_, chunk, sizeof chunk, 0);
    if (received < 0) return errno;
    if (received == 0) return 0;
  }
  return -1;
}

UdpClient::UdpClient(uint16_t port) : port_(port) {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  // Port 0 lets the system pick a free local port, to which the replies come back.
  sockaddr_in address = Loopback(0);
  bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

UdpClient::~UdpClient() {
  if (fd_ >= 0) close(fd_);
}

bool UdpClient::Send(std::string_view bytes) {
  sockaddr_in address = Loopback(port_);
  return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                sizeof address) == static_cast<ssize_t>(bytes.size());
}

std::optional<std::string> UdpClient::Receive(int timeoutMs) {
  if (!Readable(fd_, timeoutMs)) return std::nullopt;
  // Larger than any UDP payload over IPv4, so a datagram is never cut short.
  char datagram[65536];
  ssize_t received = recv(fd_, datagram, sizeof datagram, 0);
  if (received < 0) return std::nullopt;
  return std::string(datagram, static_cast<size_t>(received));
}

}  // namespace simtest
