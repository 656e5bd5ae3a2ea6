// Sockets on POSIX systems. Descriptors are opened close-on-exec and non-blocking; sends never
// raise SIGPIPE in the host's process.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "host/net/socket.h"

namespace hostnet {
namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// The endpoint holds host byte order and the kernel wants network order: 0x7F000001 becomes the
// bytes 127, 0, 0, 1 in memory.
sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(endpoint.address);
  address.sin_port = htons(endpoint.port);
  return address;
}

// The flags take effect as the descriptor is created, leaving no moment in which another thread
// could fork and exec with it still inheritable. A failure gives -1, which equals kInvalidHandle.
int OpenFd(int type) { return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

IoStatus Wait(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  // poll takes a negative time-out as a wait without end, so it is clamped to 0.
  int n = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
  if (n > 0) return IoStatus::kDone;  // Errors and hang-ups show up in the next read or write.
  // A signal ends the wait early and reads as a time-out, so a caller that wants the full time
  // must check its own deadline and wait again, as TcpConnections::Exchange does.
  if (n == 0 || errno == EINTR) return IoStatus::kWouldBlock;
  return IoStatus::kFailed;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

bool Refused(int error) { return error == ECONNREFUSED || error == ECONNRESET; }

}  // namespace

bool LookUpIpv4(const char* name, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  *address = ntohl(ipv4->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return true;
}

void Socket::Close() {
  if (valid()) ::close(Fd(handle_));
  handle_ = kInvalidHandle;
}

Socket Socket::ConnectTcp(const Ipv4Endpoint& peer, int timeoutMs) {
  Socket socket(OpenFd(SOCK_STREAM));
  if (!socket.valid()) return Socket();
  int fd = Fd(socket.handle_);
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  sockaddr_in address = ToSockaddr(peer);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    return socket;
  }
  // A non-blocking connect normally reports EINPROGRESS and goes on in the background; any other
  // error is final here, and the local socket's destructor closes the descriptor.
  if (errno != EINPROGRESS) return Socket();
  if (socket.WaitWritable(timeoutMs) != IoStatus::kDone) return Socket();
  int error = 0;
  socklen_t size = sizeof(error);
  // poll also reports a failed connect as ready, so readiness alone proves nothing; SO_ERROR holds
  // the outcome, for example ECONNREFUSED, or 0 once connected.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Socket();
  return socket;
}

Socket Socket::OpenUdp() {
  Socket socket(OpenFd(SOCK_DGRAM));
  if (!socket.valid()) return Socket();
  sockaddr_in any = ToSockaddr(Ipv4Endpoint{INADDR_ANY, 0});
  if (::bind(Fd(socket.handle_), reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) {
    return Socket();
  }
  return socket;
}

IoStatus Socket::WaitReadable(int timeoutMs) { return Wait(Fd(handle_), POLLIN, timeoutMs); }

IoStatus Socket::WaitWritable(int timeoutMs) { return Wait(Fd(handle_), POLLOUT, timeoutMs); }

IoStatus Socket::Send(const uint8_t* bytes, size_t length, size_t* sent) {
  // MSG_NOSIGNAL turns the SIGPIPE of a closed peer into EPIPE, read below as kClosed. The kernel
  // may take only part of the bytes, so the caller must go on from *sent.
  ssize_t n = ::send(Fd(handle_), bytes, length, MSG_NOSIGNAL);
  if (n > 0) {
    *sent = static_cast<size_t>(n);
    return IoStatus::kDone;
  }
  if (n < 0 && WouldBlock(errno)) return IoStatus::kWouldBlock;
  if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return IoStatus::kClosed;
  return IoStatus::kFailed;
}

IoStatus Socket::Receive(uint8_t* buffer, size_t capacity, size_t* received) {
  ssize_t n = ::recv(Fd(handle_), buffer, capacity, 0);
  if (n > 0) {
    *received = static_cast<size_t>(n);
    return IoStatus::kDone;
  }
  // errno means something only for a negative n; 0 is the peer's orderly end of stream and is
  // settled first.
  if (n == 0 || errno == ECONNRESET) return IoStatus::kClosed;
  return WouldBlock(errno) ? IoStatus::kWouldBlock : IoStatus::kFailed;
}

IoStatus Socket::SendTo(const Ipv4Endpoint& peer, const uint8_t* bytes, size_t length) {
  sockaddr_in address = ToSockaddr(peer);
  ssize_t n = ::sendto(Fd(handle_), bytes, length, MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // An empty datagram is valid: 0 bytes sent of 0 is kDone.
  if (n >= 0) return static_cast<size_t>(n) == length ? IoStatus::kDone : IoStatus::kFailed;
  if (WouldBlock(errno)) return IoStatus::kWouldBlock;
  return Refused(errno) ? IoStatus::kRefused : IoStatus::kFailed;
}

IoStatus Socket::ReceiveFrom(uint8_t* buffer, size_t capacity, size_t* received,
                             Ipv4Endpoint* source) {
  sockaddr_in from{};
  iovec part{buffer, capacity};
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof(from);
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // recvmsg rather than recvfrom, because its msg_flags tell when a datagram was cut: 600 bytes
  // into a 512-byte buffer return 512 with MSG_TRUNC set.
  ssize_t n = ::recvmsg(Fd(handle_), &message, 0);
  if (n < 0) {
    if (WouldBlock(errno)) return IoStatus::kWouldBlock;
    return Refused(errno) ? IoStatus::kRefused : IoStatus::kFailed;
  }
  if ((message.msg_flags & MSG_TRUNC) != 0) return IoStatus::kTruncated;
  *received = static_cast<size_t>(n);
  source->address = ntohl(from.sin_addr.s_addr);
  source->port = ntohs(from.sin_port);
  return IoStatus::kDone;
}

}  // namespace hostnet
