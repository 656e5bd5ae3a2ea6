/*
 * Connects a blocking loopback socket on construction; each Exchange then sends once and receives
 * into a fixed buffer, overwriting the previous reply.
 */
#include "bench/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace velmo::bench {

RawClient::RawClient(bool tcp, uint16_t port) : tcp_(tcp) {
  int fd = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (fd < 0) return;
  // Limits each send or recv call, so a TCP reply arriving in pieces may take longer in total.
  timeval wait{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  if (tcp) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // For UDP this only fixes the peer, which lets Exchange use send and recv without an address.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::Exchange(const std::string& request) {
  if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return false;
  }
  length_ = 0;
  if (!tcp_) {
    ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (n <= 0) return false;
    length_ = static_cast<size_t>(n);
    return true;
  }
  // TCP may split a reply, so reading continues until the received bytes end in a line feed; a
  // full buffer without one fails.
  while (length_ < sizeof buffer_) {
    ssize_t n = ::recv(fd_, buffer_ + length_, sizeof buffer_ - length_, 0);
    if (n <= 0) return false;
    length_ += static_cast<size_t>(n);
    if (buffer_[length_ - 1] == '\n') return true;
  }
  return false;
}

}  // namespace velmo::bench
