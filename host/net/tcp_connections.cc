#include "host/net/tcp_connections.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "host/net/address.h"

namespace hostnet {
namespace {

// Unread bytes beyond this before a request mean a peer that talks without being asked; such a
// connection is given up rather than drained for ever.
constexpr size_t kMaxQueuedBytes = 64 * 1024;

constexpr int32_t kSendFailed = 1;

}  // namespace

void TcpConnections::Start() { started_ = true; }

void TcpConnections::Stop() {
  connections_.clear();
  started_ = false;
}

int32_t TcpConnections::Connect(velmo::HostStringView address, int32_t port) {
  if (!started_) return 0;
  Key key(velmo::HostString(address), port);
  auto found = connections_.find(key);
  if (found != connections_.end()) {
    if (Healthy(found->second)) return found->second.handle;
    found->second.socket.Close();
  }

  Ipv4Endpoint peer;
  if (!ResolveEndpoint(address, port, &peer)) return 0;
  Socket socket = Socket::ConnectTcp(peer, static_cast<int>(timeoutMs_));
  if (!socket.valid()) return 0;
  if (found == connections_.end()) {
    found = connections_.emplace(std::move(key), Connection{nextHandle_++, Socket()}).first;
  }
  found->second.socket = std::move(socket);
  return found->second.handle;
}

int32_t TcpConnections::Send(int32_t handle, const uint8_t* bytes, uint16_t length,
                             NetReceiveCallback callback) {
  for (auto& [key, connection] : connections_) {
    if (connection.handle != handle) continue;
    if (!connection.socket.valid()) return kSendFailed;
    if (callback == nullptr || (bytes == nullptr && length > 0) ||
        !Exchange(connection, bytes, length, callback)) {
      connection.socket.Close();
      return kSendFailed;
    }
    return 0;
  }
  return kSendFailed;
}

bool TcpConnections::Healthy(Connection& connection) {
  // The drain finds a closed or failed connection as a peek would, and spares the drain before
  // the next request: one system call less per group.
  connection.drained = connection.socket.valid() && DrainQueued(connection);
  return connection.drained;
}

bool TcpConnections::DrainQueued(Connection& connection) {
  uint8_t discarded[512];
  for (size_t total = 0; total <= kMaxQueuedBytes;) {
    size_t received = 0;
    IoStatus status = connection.socket.Receive(discarded, sizeof(discarded), &received);
    if (status == IoStatus::kWouldBlock) return true;
    if (status != IoStatus::kDone) return false;
    total += received;
  }
  return false;
}

bool TcpConnections::Exchange(Connection& connection, const uint8_t* bytes, uint16_t length,
                              NetReceiveCallback callback) {
  if (!std::exchange(connection.drained, false) && !DrainQueued(connection)) return false;
  Socket& socket = connection.socket;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);

  for (size_t done = 0; done < length;) {
    size_t sent = 0;
    IoStatus status = socket.Send(bytes + done, length - done, &sent);
    if (status == IoStatus::kDone) {
      done += sent;
      continue;
    }
    int left = MillisecondsLeft(deadline);
    if (status != IoStatus::kWouldBlock || left == 0) return false;
    if (socket.WaitWritable(left) == IoStatus::kFailed) return false;
  }

  // Room for the longest reply (6001 bytes), so that it takes one read, not one per 512 bytes.
  uint8_t chunk[8192];
  while (true) {
    // The peer takes a while to answer: waiting before each read spares a read that finds nothing.
    int left = MillisecondsLeft(deadline);
    if (socket.WaitReadable(left) == IoStatus::kFailed) return false;
    size_t received = 0;
    IoStatus status = socket.Receive(chunk, sizeof(chunk), &received);
    if (status == IoStatus::kDone) {
      // Bytes after the one that completed the reply are dropped with the rest of the chunk; a
      // line feed that completes no reply ends the exchange.
      const void* lineFeed = std::memchr(chunk, '\n', received);
      size_t through =
          lineFeed == nullptr ? received : static_cast<const uint8_t*>(lineFeed) - chunk + 1;
      for (size_t i = 0; i < through; ++i) {
        if (callback(0, chunk[i]) == 1) return true;
      }
      if (lineFeed != nullptr) return false;
      continue;
    }
    if (status != IoStatus::kWouldBlock || left == 0) return false;
  }
}

}  // namespace hostnet
