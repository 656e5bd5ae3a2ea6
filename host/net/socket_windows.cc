// Sockets on Windows (Winsock 2). Winsock is started once, on the first socket or look-up, and
// left running until the process ends: sockets may still be closed while the library unloads, and
// the loader lock forbids WSACleanup there. Handles are not inherited by child processes, and an
// ICMP port-unreachable never fails a later UDP receive: it reads as no reply.

// Winsock 2 comes before the other system headers, which would otherwise bring in the old one.
#include <winsock2.h>

#include <mswsock.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <climits>

#include "host/net/socket.h"

namespace hostnet {
namespace {

SOCKET Handle(intptr_t handle) { return static_cast<SOCKET>(handle); }

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(endpoint.address);
  address.sin_port = htons(endpoint.port);
  return address;
}

intptr_t OpenHandle(int type, int protocol) {
  if (!StartWinsock()) return -1;
  SOCKET s = ::socket(AF_INET, type, protocol);
  if (s == INVALID_SOCKET) return -1;
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    ::closesocket(s);
    return -1;
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return static_cast<intptr_t>(s);
}

// select() rather than WSAPoll, whose older versions never report a failed connect. A failed
// connect shows in the exception set; it counts as ready, and the caller's next call sees the
// error.
IoStatus Wait(SOCKET s, bool forWriting, int timeoutMs) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  if (timeoutMs < 0) timeoutMs = 0;
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // The first argument is ignored by Winsock.
  int n =
      ::select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &failed, &limit);
  if (n > 0) return IoStatus::kDone;
  if (n == 0 || WSAGetLastError() == WSAEINTR) return IoStatus::kWouldBlock;
  return IoStatus::kFailed;
}

bool WouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }

bool ConnectionLost(int error) {
  return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENETRESET ||
         error == WSAESHUTDOWN;
}

}  // namespace

bool LookUpIpv4(const char* name, uint32_t* address) {
  if (!StartWinsock()) return false;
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
  if (valid()) ::closesocket(Handle(handle_));
  handle_ = kInvalidHandle;
}

Socket Socket::ConnectTcp(const Ipv4Endpoint& peer, int timeoutMs) {
  Socket socket(OpenHandle(SOCK_STREAM, IPPROTO_TCP));
  if (!socket.valid()) return Socket();
  SOCKET s = Handle(socket.handle_);
  BOOL on = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
  sockaddr_in address = ToSockaddr(peer);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    return socket;
  }
  if (WSAGetLastError() != WSAEWOULDBLOCK) return Socket();
  if (socket.WaitWritable(timeoutMs) != IoStatus::kDone) return Socket();
  int error = 0;
  int size = sizeof(error);
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
      error != 0) {
    return Socket();
  }
  return socket;
}

Socket Socket::OpenUdp() {
  Socket socket(OpenHandle(SOCK_DGRAM, IPPROTO_UDP));
  if (!socket.valid()) return Socket();
  SOCKET s = Handle(socket.handle_);
  // Where the system cannot turn the report off, a refusal still reads as no reply: ReceiveFrom
  // gives kRefused for it.
  BOOL reportReset = FALSE;
  DWORD unused = 0;
  ::WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof(reportReset), nullptr, 0, &unused, nullptr,
             nullptr);
  sockaddr_in any = ToSockaddr(Ipv4Endpoint{INADDR_ANY, 0});
  if (::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) return Socket();
  return socket;
}

IoStatus Socket::WaitReadable(int timeoutMs) { return Wait(Handle(handle_), false, timeoutMs); }

IoStatus Socket::WaitWritable(int timeoutMs) { return Wait(Handle(handle_), true, timeoutMs); }

IoStatus Socket::Send(const uint8_t* bytes, size_t length, size_t* sent) {
  int chunk = length > INT_MAX ? INT_MAX : static_cast<int>(length);
  int n = ::send(Handle(handle_), reinterpret_cast<const char*>(bytes), chunk, 0);
  if (n > 0) {
    *sent = static_cast<size_t>(n);
    return IoStatus::kDone;
  }
  int error = WSAGetLastError();
  if (n < 0 && WouldBlock(error)) return IoStatus::kWouldBlock;
  if (n < 0 && ConnectionLost(error)) return IoStatus::kClosed;
  return IoStatus::kFailed;
}

IoStatus Socket::Receive(uint8_t* buffer, size_t capacity, size_t* received) {
  int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  int n = ::recv(Handle(handle_), reinterpret_cast<char*>(buffer), room, 0);
  if (n > 0) {
    *received = static_cast<size_t>(n);
    return IoStatus::kDone;
  }
  if (n == 0) return IoStatus::kClosed;
  int error = WSAGetLastError();
  if (ConnectionLost(error)) return IoStatus::kClosed;
  return WouldBlock(error) ? IoStatus::kWouldBlock : IoStatus::kFailed;
}

IoStatus Socket::SendTo(const Ipv4Endpoint& peer, const uint8_t* bytes, size_t length) {
  if (length > INT_MAX) return IoStatus::kFailed;
  sockaddr_in address = ToSockaddr(peer);
  int n = ::sendto(Handle(handle_), reinterpret_cast<const char*>(bytes), static_cast<int>(length),
                   0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (n >= 0) return static_cast<size_t>(n) == length ? IoStatus::kDone : IoStatus::kFailed;
  int error = WSAGetLastError();
  if (WouldBlock(error)) return IoStatus::kWouldBlock;
  return error == WSAECONNRESET ? IoStatus::kRefused : IoStatus::kFailed;
}

IoStatus Socket::ReceiveFrom(uint8_t* buffer, size_t capacity, size_t* received,
                             Ipv4Endpoint* source) {
  sockaddr_in from{};
  int fromSize = sizeof(from);
  int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  int n = ::recvfrom(Handle(handle_), reinterpret_cast<char*>(buffer), room, 0,
                     reinterpret_cast<sockaddr*>(&from), &fromSize);
  if (n < 0) {
    int error = WSAGetLastError();
    if (WouldBlock(error)) return IoStatus::kWouldBlock;
    if (error == WSAEMSGSIZE) return IoStatus::kTruncated;  // The datagram is consumed.
    return error == WSAECONNRESET ? IoStatus::kRefused : IoStatus::kFailed;
  }
  *received = static_cast<size_t>(n);
  source->address = ntohl(from.sin_addr.s_addr);
  source->port = ntohs(from.sin_port);
  return IoStatus::kDone;
}

}  // namespace hostnet
