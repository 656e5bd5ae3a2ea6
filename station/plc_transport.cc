#include "station/plc_transport.h"

#include <algorithm>
#include <atomic>

#include "driver/host_text.h"
#include "driver/network_library.h"
#include "driver/status_codes.h"
#include "platform/clock.h"

namespace velmo {
namespace {

// The packet of the TCP exchange in progress. The network library delivers reply bytes only while
// the driver waits inside NetTcpSend, possibly on a thread of its own; a byte that arrives at any
// other time finds no packet and is dropped.
std::atomic<VELMO_PacketData*> receivingPacket{nullptr};

constexpr size_t kSourceAddressUnits = 64;
constexpr uint64_t kNanosecondsPerMillisecond = 1000000;
constexpr HostLiteral kTimeoutLine("Timeout");

bool IsFromStation(const HostChar (&source)[kSourceAddressUnits], int32_t sourcePort,
                   const PLC_Node& node) {
  const HostChar* end = std::find(source, source + kSourceAddressUnits, HostChar(0));
  return sourcePort == node.port && HostStringView(source, end - source) == node.address;
}

}  // namespace

PLCTransport::~PLCTransport() {
  if (udpSocket_ != 0) NetUdpClose(udpSocket_);
  NetTcpStop();
}

void PLCTransport::Open(bool tcp, uint16_t parameter) {
  // A second open without a close would otherwise lose the socket of the first until unload.
  if (udpSocket_ != 0) {
    NetUdpClose(udpSocket_);
    udpSocket_ = 0;
  }
  tcpMode_ = tcp;
  if (tcp) {
    NetTcpStart();
    NetTcpSetParameter(parameter);
  } else {
    int32_t unused = 0;
    udpSocket_ = NetUdpOpen(&unused);
    NetUdpSetParameter(udpSocket_, parameter);
  }
}

void PLCTransport::Close() {
  if (tcpMode_) {
    NetTcpStop();
  } else if (udpSocket_ != 0) {
    NetUdpClose(udpSocket_);
    udpSocket_ = 0;
  }
}

int32_t PLCTransport::Connect(const HostChar* address, int32_t port) {
  return tcpMode_ ? NetTcpConnect(address, port) : udpSocket_;
}

bool PLCTransport::Exchange(int32_t handle, PLC_Node* node, int32_t* status,
                            VELMO_PacketData* packet) {
  bool ok =
      tcpMode_ ? ExchangeTcp(handle, status, packet) : ExchangeUdp(handle, *node, status, packet);
  if (ok) {
    node->MarkConnected();
  } else {
    node->MarkDisconnected();
  }
  return ok;
}

bool PLCTransport::ExchangeTcp(int32_t handle, int32_t* status, VELMO_PacketData* packet) {
  packet->result = 0;
  packet->receivedLength = 0;
  receivingPacket.store(packet, std::memory_order_release);
  int32_t r = NetTcpSend(handle, packet->sendBuffer.get(), packet->sendLength, &packet->result);
  receivingPacket.store(nullptr, std::memory_order_release);
  // A send that reports success without a reply the packet accepted is a failure as well: taking
  // it for a good reply would let the caller store whatever bytes arrived as values.
  if (r == 0 && packet->result == 1) return true;
  *status = kStatusTcpSendFailed;
  return false;
}

bool PLCTransport::ExchangeUdp(int32_t handle, const PLC_Node& node, int32_t* status,
                               VELMO_PacketData* packet) {
  if (NetUdpSendTo(handle, node.address.c_str(), node.port, packet->sendBuffer.get(),
                   packet->sendLength) != 0) {
    *status = kStatusUdpSendFailed;
    return false;
  }
  *status = kStatusOk;
  uint64_t startNs = MonotonicNanoseconds();
  HostChar source[kSourceAddressUnits];
  for (;;) {
    packet->result = 0;
    packet->receivedLength = 0;
    std::fill(std::begin(source), std::end(source), HostChar(0));
    int32_t sourcePort = 0;
    int32_t n = NetUdpReceiveFrom(handle, source, &sourcePort, packet->receiveBuffer.get(),
                                  static_cast<int32_t>(kPacketBufferSize), status);
    if (n <= 0 || !IsFromStation(source, sourcePort, node)) {
      packet->status = kStatusNoReply;
    } else {
      packet->receivedLength = static_cast<uint16_t>(std::min<size_t>(n, kPacketBufferSize));
      if (packet->Parse() == 1) return true;
      *status = kStatusUdpNoGoodReply;
      return false;
    }
    uint64_t elapsedMs = (MonotonicNanoseconds() - startNs) / kNanosecondsPerMillisecond;
    if (elapsedMs >= NetUdpTimeout(handle)) {
      NetTrace(kTimeoutLine.text);
      *status = kStatusUdpNoGoodReply;
      return false;
    }
  }
}

int32_t VELMO_CALL OnReceiveByte(int32_t, int32_t value) {
  VELMO_PacketData* packet = receivingPacket.load(std::memory_order_acquire);
  if (packet == nullptr) return 0;
  return packet->FeedByte(static_cast<uint8_t>(value & 0xFF));
}

}  // namespace velmo
