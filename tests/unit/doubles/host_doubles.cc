#include "tests/unit/doubles/host_doubles.h"

#include <algorithm>
#include <cstring>

#include "driver/support_library.h"
#include "platform/clock.h"

namespace fake {
namespace {

NetworkDouble network;
ClockDouble clock;
SupportDouble support;

std::string Narrow(const HostChar* text) {
  std::string narrow;
  for (; text != nullptr && *text != 0; ++text) narrow.push_back(static_cast<char>(*text & 0xFF));
  return narrow;
}

HostString Copy(const HostChar* text) { return HostString(velmo::ViewOf(text)); }

}  // namespace

NetworkDouble& Network() { return network; }
ClockDouble& Clock() { return clock; }
SupportDouble& Support() { return support; }

void ResetHostDoubles() {
  // Assignment keeps each object's address: the driver holds the descriptor's from DrvRegister on.
  network = NetworkDouble();
  clock = ClockDouble();
  support = SupportDouble();
}

ItemRecord Item(int32_t dataType, int32_t offset, int32_t lastOffset, int32_t subAddress,
                int32_t textLength) {
  ItemRecord item{};
  item.dataType = dataType;
  item.offset = offset;
  item.lastOffset = lastOffset;
  item.subAddress = subAddress;
  item.textLength = textLength;
  return item;
}

}  // namespace fake

namespace velmo {

uint32_t TickCount() { return fake::Clock().tick; }
uint64_t MonotonicNanoseconds() { return fake::Clock().monotonicNs; }

}  // namespace velmo

using fake::network;
using fake::support;

extern "C" {

void VELMO_CALL NetTrace(const HostChar* line) { network.traceLines.push_back(fake::Narrow(line)); }

void VELMO_CALL NetSetReceiveCallback(NetReceiveCallback callback) { network.callback = callback; }

void VELMO_CALL NetTcpStart(void) { ++network.tcpStartCalls; }

void VELMO_CALL NetTcpSetParameter(uint16_t parameter) {
  network.tcpParameters.push_back(parameter);
}

int32_t VELMO_CALL NetTcpConnect(const HostChar* address, int32_t port) {
  network.connectAddresses.push_back(fake::Copy(address));
  network.connectPorts.push_back(port);
  return network.connectHandle;
}

int32_t VELMO_CALL NetTcpSend(int32_t handle, const uint8_t* bytes, uint16_t length,
                              int32_t* result) {
  std::string request(reinterpret_cast<const char*>(bytes), length);
  network.requests.push_back({true, handle, {}, 0, request});
  if (network.tcpSendResult != 0) return network.tcpSendResult;
  std::string reply;
  if (!network.tcpReplies.empty()) {
    reply = network.tcpReplies.front();
    network.tcpReplies.pop_front();
  } else if (network.responder) {
    reply = network.responder(request);
  }
  if (network.callback == nullptr) return network.tcpIncompleteResult;
  for (unsigned char byte : reply) {
    if (network.callback(0, byte) == 1) return 0;
  }
  return (result != nullptr && *result == 1) ? 0 : network.tcpIncompleteResult;
}

void VELMO_CALL NetTcpStop(void) { ++network.tcpStopCalls; }

int32_t VELMO_CALL NetUdpOpen(int32_t*) {
  ++network.udpOpenCalls;
  return network.udpSocket;
}

void VELMO_CALL NetUdpSetParameter(int32_t, uint16_t parameter) {
  network.udpParameters.push_back(parameter);
}

int32_t VELMO_CALL NetUdpSendTo(int32_t socket, const HostChar* address, int32_t port,
                                const uint8_t* bytes, uint16_t length) {
  network.requests.push_back(
      {false, socket, fake::Copy(address), port, std::string(reinterpret_cast<const char*>(bytes), length)});
  return network.udpSendResult;
}

int32_t VELMO_CALL NetUdpReceiveFrom(int32_t, HostChar* sourceAddress, int32_t* sourcePort,
                                     uint8_t* buffer, int32_t capacity, int32_t* status) {
  if (network.udpReceiveStatus != 0 && status != nullptr) *status = network.udpReceiveStatus;
  fake::Datagram datagram;
  if (!network.udpDatagrams.empty()) {
    datagram = network.udpDatagrams.front();
    network.udpDatagrams.pop_front();
  } else if (network.responder && !network.requests.empty() && !network.requests.back().tcp) {
    const fake::SentRequest& last = network.requests.back();
    datagram = {last.address, last.port, network.responder(last.bytes)};
    network.responder = nullptr;  // Once per request: the next exchange sets it again.
  }
  if (datagram.bytes.empty()) {
    fake::Clock().monotonicNs += network.emptyReceiveAdvanceNs;
    return 0;
  }
  size_t units = std::min<size_t>(datagram.sourceAddress.size(), 63);
  std::copy_n(datagram.sourceAddress.data(), units, sourceAddress);
  sourceAddress[units] = 0;
  *sourcePort = datagram.sourcePort;
  int32_t n = std::min<int32_t>(capacity, static_cast<int32_t>(datagram.bytes.size()));
  std::memcpy(buffer, datagram.bytes.data(), static_cast<size_t>(n));
  return n;
}

uint32_t VELMO_CALL NetUdpTimeout(int32_t) { return network.udpTimeoutMs; }

void VELMO_CALL NetUdpClose(int32_t socket) { network.udpClosedSockets.push_back(socket); }

int32_t VELMO_CALL DrvRegister(const HostChar* driverName, void** descriptorSlot) {
  support.driverNames.push_back(fake::Copy(driverName));
  *descriptorSlot = &support.descriptor;
  return 1;
}

int32_t VELMO_CALL DrvRelease(void) { return support.releaseResult; }

int32_t VELMO_CALL DrvValidHeader(const HostChar* driverName, intptr_t a) {
  support.driverNames.push_back(fake::Copy(driverName));
  support.validationArguments.push_back({a});
  return support.queryResult;
}

int32_t VELMO_CALL DrvValidAddress(const HostChar* driverName, intptr_t a, intptr_t b) {
  support.driverNames.push_back(fake::Copy(driverName));
  support.validationArguments.push_back({a, b});
  return support.queryResult;
}

int32_t VELMO_CALL DrvValidAddressEx(const HostChar* driverName, intptr_t a) {
  support.driverNames.push_back(fake::Copy(driverName));
  support.validationArguments.push_back({a});
  return support.queryResult;
}

int32_t VELMO_CALL DrvCompareAddress(const HostChar* driverName, intptr_t p1, intptr_t p3,
                                     intptr_t p2, intptr_t p4, int32_t* out1, int32_t* out2,
                                     int32_t*, int32_t*) {
  support.driverNames.push_back(fake::Copy(driverName));
  support.validationArguments.push_back({p1, p3, p2, p4, *out1, *out2});
  return support.queryResult;
}

int32_t VELMO_CALL DrvGetHeaderAddress(const HostChar* driverName, intptr_t p1, intptr_t p3,
                                       intptr_t p2, intptr_t p4, intptr_t p5, intptr_t p6,
                                       int32_t shortUnits, int32_t longUnits, void** record1,
                                       void** record2, int32_t* error1, int32_t* error2) {
  static uint8_t records[2][300];
  support.driverNames.push_back(fake::Copy(driverName));
  support.validationArguments.push_back({p1, p3, p2, p4, p5, p6, shortUnits, longUnits});
  std::memcpy(records[0] + 296, &support.record1Value296, 4);
  std::memcpy(records[1] + 296, &support.record2Value296, 4);
  if (support.headerAddressRecords) {
    *record1 = records[0];
    *record2 = records[1];
  }
  *error1 = support.headerAddressError1;
  *error2 = support.headerAddressError2;
  return support.headerAddressResult;
}

int32_t VELMO_CALL DrvFillGroup(const HostChar* station, const HostChar* header,
                                const intptr_t*, int32_t itemCount) {
  ++support.fillCalls;
  support.fillStations.push_back(fake::Copy(station));
  support.fillHeaders.push_back(fake::Copy(header));
  support.fillItemCounts.push_back(itemCount);
  if (support.fillResult != 0) return support.fillResult;
  GroupDescriptor& d = support.descriptor;
  std::memset(d.deviceName, 0, sizeof d.deviceName);
  std::copy_n(support.nextDevice.data(), std::min<size_t>(support.nextDevice.size(), 107), d.deviceName);
  d.baseNumber = support.nextBase;
  support.items = support.nextItems;
  d.itemCount = static_cast<int32_t>(support.items.size());
  d.items = support.items.data();
  return 0;
}

int32_t VELMO_CALL DrvSetLongText(void* valueRecord, const HostChar* text) {
  support.longTexts.push_back(fake::Copy(text));
  auto* record = static_cast<ValueRecord*>(valueRecord);
  record->kind = ValueKindTextRef;
  record->value.textRef = nullptr;
  return 1;
}

}  // extern "C"
