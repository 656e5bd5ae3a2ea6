#include "host/net/udp_sockets.h"

#include <algorithm>

#include "host/net/address.h"
#include "host/net/hostnet.h"

namespace hostnet {
namespace {

// One receive waits at most this long, well under any time-out, so that the driver's own loop
// checks its time-out often.
constexpr uint32_t kReceiveSliceMs = 50;

// Bounds the discarding of stale datagrams before a send when a peer keeps sending.
constexpr int kMaxDiscardedDatagrams = 1024;

// Units of the driver's source address buffer.
constexpr size_t kSourceAddressUnits = 64;

constexpr int32_t kSendFailed = 1;

int32_t Report(int32_t* status, int32_t code) {
  if (status != nullptr) *status = code;
  return code;
}

}  // namespace

int32_t UdpSockets::Open() {
  Socket socket = Socket::OpenUdp();
  if (!socket.valid()) return 0;
  int32_t handle = nextHandle_++;
  sockets_.emplace(handle, Entry{std::move(socket), Socket(), kDefaultTimeoutMs});
  return handle;
}

void UdpSockets::Close(int32_t handle) { sockets_.erase(handle); }

void UdpSockets::SetTimeout(int32_t handle, uint32_t timeoutMs) {
  if (Entry* entry = Find(handle)) entry->timeoutMs = timeoutMs;
}

uint32_t UdpSockets::Timeout(int32_t handle) const {
  auto found = sockets_.find(handle);
  return found == sockets_.end() ? 0 : found->second.timeoutMs;
}

int32_t UdpSockets::SendTo(int32_t handle, velmo::HostStringView address, int32_t port,
                           const uint8_t* bytes, uint16_t length) {
  Entry* entry = Find(handle);
  Ipv4Endpoint peer;
  if (entry == nullptr || (bytes == nullptr && length > 0) ||
      !ResolveEndpoint(address, port, &peer)) {
    return kSendFailed;
  }
  // The request goes out from the spare socket, opened while the old one still held its port, so
  // the two ports differ. If the system gives none, the old socket goes on, without what it had
  // queued.
  Socket fresh = entry->spare.valid() ? std::move(entry->spare) : Socket::OpenUdp();
  Socket old;
  bool newPort = fresh.valid();
  if (newPort) {
    old = std::move(entry->socket);
    entry->socket = std::move(fresh);
  }
  int32_t result = Send(*entry, peer, bytes, length, !newPort);
  // The next request's port is opened, and the old one closed, while the station works on this
  // request rather than between its reply and the next request; the next port differs from the
  // last two.
  entry->spare = Socket::OpenUdp();
  old.Close();
  return result;
}

int32_t UdpSockets::Send(Entry& entry, const Ipv4Endpoint& peer, const uint8_t* bytes,
                         uint16_t length, bool drain) {
  Socket& socket = entry.socket;
  uint8_t discarded[1];
  for (int i = 0; drain && i < kMaxDiscardedDatagrams; ++i) {
    size_t received = 0;
    Ipv4Endpoint source;
    IoStatus status = socket.ReceiveFrom(discarded, sizeof(discarded), &received, &source);
    if (status == IoStatus::kWouldBlock || status == IoStatus::kFailed) break;
  }
  // A refusal reported now belongs to an earlier datagram, and a full send buffer may drain:
  // either way the send is tried once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    IoStatus status = socket.SendTo(peer, bytes, length);
    if (status == IoStatus::kDone) return 0;
    if (status == IoStatus::kWouldBlock) {
      if (socket.WaitWritable(static_cast<int>(entry.timeoutMs)) != IoStatus::kDone) break;
    } else if (status != IoStatus::kRefused) {
      break;
    }
  }
  return kSendFailed;
}

int32_t UdpSockets::ReceiveFrom(int32_t handle, HostChar* sourceAddress, int32_t* sourcePort,
                                uint8_t* buffer, int32_t capacity, int32_t* status) {
  Entry* entry = Find(handle);
  if (entry == nullptr) return Report(status, kNetStatusUnknownSocket);
  if (buffer == nullptr || capacity <= 0) return Report(status, kNetStatusBadArgument);
  Socket& socket = entry->socket;
  int sliceMs = static_cast<int>(std::min(kReceiveSliceMs, entry->timeoutMs));
  IoStatus ready = socket.WaitReadable(sliceMs);
  if (ready == IoStatus::kFailed) return Report(status, kNetStatusReceiveFailed);
  if (ready != IoStatus::kDone) return 0;

  size_t received = 0;
  Ipv4Endpoint source;
  switch (socket.ReceiveFrom(buffer, static_cast<size_t>(capacity), &received, &source)) {
    case IoStatus::kDone:
      break;
    case IoStatus::kFailed:
      return Report(status, kNetStatusReceiveFailed);
    default:  // Nothing, a refusal or a datagram too long for the buffer: no reply.
      return 0;
  }
  if (sourceAddress != nullptr) {
    velmo::WidenAscii(FormatIpv4(source.address), sourceAddress, kSourceAddressUnits);
  }
  if (sourcePort != nullptr) *sourcePort = source.port;
  return static_cast<int32_t>(received);
}

UdpSockets::Entry* UdpSockets::Find(int32_t handle) {
  auto found = sockets_.find(handle);
  return found == sockets_.end() ? nullptr : &found->second;
}

}  // namespace hostnet
