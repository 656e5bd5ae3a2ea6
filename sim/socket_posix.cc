/*
 * Implements the socket operations with POSIX calls on IPv4 loopback addresses. ListenTcp and
 * BindUdp both create their socket through Bound, and a Socket owns its descriptor, so an early
 * return closes it. WaitReadable bounds the wait before a receive or accept, while a send on an
 * accepted connection is bounded by a time-out set in Accept. Interrupted calls are retried or
 * reported as a time-out, so a signal does not end a connection.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/socket.h"

namespace velmosim {

namespace {

constexpr int kSendTimeoutSeconds = 2;

int Fd(const Socket& socket) { return static_cast<int>(socket.handle()); }

// Port and address are stored in network byte order: 8501 is 0x2135 and goes out as the bytes 21
// 35. The loopback address keeps the server out of reach of other hosts.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

Socket Bound(int type, uint16_t port, std::string* error) {
  // Close-on-exec keeps a program started by the host process from inheriting the descriptor and
  // holding the port.
  Socket socket(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  if (!socket.valid()) {
    *error = std::string("socket: ") + std::strerror(errno);
    return Socket();
  }
  // Left out for UDP, where on Linux two sockets that both set this option could bind the same
  // port and the conflict would go unnoticed.
  if (type == SOCK_STREAM) {
    // A restarted simulator can take its fixed port again while old connections linger.
    int on = 1;
    setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in address = Loopback(port);
  if (bind(Fd(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *error = "bind 127.0.0.1 port " + std::to_string(port) + ": " + std::strerror(errno);
    return Socket();
  }
  return socket;
}

}  // namespace

// The source gives up its handle; otherwise both destructors would close the same descriptor.
Socket::Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed first, so assigning over an open socket does not leak it.
    Close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

void Socket::Close() {
  if (valid()) ::close(static_cast<int>(handle_));
  // Makes a second Close, such as the destructor's, do nothing. A repeated close could hit an
  // unrelated descriptor that has been given the same number.
  handle_ = kNone;
}

void Socket::Reset() {
  if (!valid()) return;
  linger abortive{};
  // Lingering for zero seconds makes close discard unsent data and send a reset. The option must
  // therefore be set before Close.
  abortive.l_onoff = 1;
  abortive.l_linger = 0;
  setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  Close();
}

Socket ListenTcp(uint16_t port, std::string* error) {
  Socket socket = Bound(SOCK_STREAM, port, error);
  if (socket.valid() && listen(Fd(socket), 16) != 0) {
    *error = std::string("listen: ") + std::strerror(errno);
    return Socket();
  }
  return socket;
}

Socket BindUdp(uint16_t port, std::string* error) { return Bound(SOCK_DGRAM, port, error); }

// Tells which port the system picked when the socket was bound to port 0; gives 0 on failure.
uint16_t LocalPort(const Socket& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

WaitResult WaitReadable(const Socket& socket, int timeoutMs) {
  pollfd entry{Fd(socket), POLLIN, 0};
  int ready = poll(&entry, 1, timeoutMs);
  // An interrupted wait counts as a time-out, so the caller's loop tests its stop flag and waits
  // again.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return WaitResult::kTimeout;
  if (ready < 0) return WaitResult::kFailed;
  // A hang-up or socket error also counts as ready; the receive that follows reports it.
  return WaitResult::kReady;
}

Socket Accept(const Socket& listener) {
  Socket socket(accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC));
  if (socket.valid()) {
    // A peer that stops reading must not hold a server thread in send() past Stop.
    timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(Fd(socket), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  }
  return socket;
}

int Receive(const Socket& socket, char* buffer, int capacity) {
  ssize_t received;
  do {
    received = recv(Fd(socket), buffer, static_cast<size_t>(capacity), 0);
  } while (received < 0 && errno == EINTR);
  return static_cast<int>(received);
}

// A stream send may take only part of the bytes: if 3 of 10 are taken, the loop goes on with the
// other 7. When the time-out set in Accept expires, send fails and this returns false, although
// some bytes may have gone out.
bool SendAll(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE in the host process.
    ssize_t sent = send(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

int ReceiveFrom(const Socket& socket, char* buffer, int capacity, Endpoint* from) {
  static_assert(sizeof(sockaddr_in) <= sizeof(Endpoint::storage));
  // On input the room in the storage, on output the size of the peer's address, which SendTo needs
  // for the reply.
  socklen_t length = sizeof from->storage;
  ssize_t received;
  do {
    received = recvfrom(Fd(socket), buffer, static_cast<size_t>(capacity), 0,
                        reinterpret_cast<sockaddr*>(from->storage.data()), &length);
  } while (received < 0 && errno == EINTR);
  from->length = length;
  return static_cast<int>(received);
}

// No loop as in SendAll: a datagram is sent as one unit, and a remainder sent separately would
// arrive as another datagram.
bool SendTo(const Socket& socket, std::string_view bytes, const Endpoint& to) {
  ssize_t sent = sendto(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(to.storage.data()), to.length);
  return sent == static_cast<ssize_t>(bytes.size());
}

std::string EndpointText(const Endpoint& endpoint) {
  sockaddr_in address{};
  // Copied out of the raw bytes, so no sockaddr_in is read through a pointer to another type.
  std::memcpy(&address, endpoint.storage.data(), sizeof address);
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace velmosim
