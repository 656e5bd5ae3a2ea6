/*
 * Implements the network, support-library and clock functions that the driver calls, with no real
 * I/O behind them. Each function works on one of three global state objects: it records its
 * arguments or counts the call, and answers from fields that the test set beforehand. A TCP reply
 * is fed to the registered callback inside NetTcpSend, whereas a UDP reply waits until
 * NetUdpReceiveFrom fetches it. The clock stands still except when a receive finds nothing. State
 * carries over between tests until ResetHostDoubles() runs.
 */
#include "tests/unit/doubles/host_doubles.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "driver/support_library.h"
#include "platform/clock.h"

namespace fake {
namespace {

// The doubles outlive every static object of the test program: the driver object's destructor
// still calls the network library at exit.
template <typename T>
T& Immortal() {
  // Only the pointer is static; the object is not deleted, so no destructor runs for it at exit.
  // Each type T gets one instance, made on first use.
  static T* const instance = new T();
  return *instance;
}

std::string Narrow(const HostChar* text) {
  std::string narrow;
  // Accepts null and returns an empty string for it. Units above 0xFF lose their high byte.
  for (; text != nullptr && *text != 0; ++text) narrow.push_back(static_cast<char>(*text & 0xFF));
  return narrow;
}

HostString Copy(const HostChar* text) { return HostString(velmo::ViewOf(text)); }

}  // namespace

NetworkDouble& Network() { return Immortal<NetworkDouble>(); }
ClockDouble& Clock() { return Immortal<ClockDouble>(); }
SupportDouble& Support() { return Immortal<SupportDouble>(); }

void ResetHostDoubles() {
  // Assignment keeps each object's address: the driver holds the descriptor's from DrvRegister on.
  Network() = NetworkDouble();
  // Time returns to zero, so the waits of one test do not shift the deadlines of the next.
  Clock() = ClockDouble();
  Support() = SupportDouble();
}

ItemRecord Item(int32_t dataType, int32_t offset, int32_t lastOffset, int32_t subAddress,
                int32_t textLength) {
  // Fields without a parameter here stay zero.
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

// The tick and the monotonic time are separate fields: an empty receive advances the second and
// leaves the tick where the test put it.
uint32_t TickCount() { return fake::Clock().tick; }
uint64_t MonotonicNanoseconds() { return fake::Clock().monotonicNs; }

}  // namespace velmo

extern "C" {

void VELMO_CALL NetTrace(const HostChar* line) {
  fake::Network().traceLines.push_back(fake::Narrow(line));
}

void VELMO_CALL NetSetReceiveCallback(NetReceiveCallback callback) {
  fake::Network().callback = callback;
}

void VELMO_CALL NetTcpStart(void) { ++fake::Network().tcpStartCalls; }

void VELMO_CALL NetTcpSetParameter(uint16_t parameter) {
  fake::Network().tcpParameters.push_back(parameter);
}

int32_t VELMO_CALL NetTcpConnect(const HostChar* address, int32_t port) {
  fake::NetworkDouble& net = fake::Network();
  // The attempt is recorded whatever the answer, so a test can count failed connects too.
  net.connectAddresses.push_back(fake::Copy(address));
  net.connectPorts.push_back(port);
  return net.connectHandle;
}

int32_t VELMO_CALL NetTcpSend(int32_t handle, const uint8_t* bytes, uint16_t length,
                              int32_t* result) {
  fake::NetworkDouble& net = fake::Network();
  // Built with an explicit length, so zero bytes inside a request are kept, and copied, so the
  // driver may reuse its buffer.
  std::string request(reinterpret_cast<const char*>(bytes), length);
  net.requests.push_back({true, handle, {}, 0, request});
  // Comes after the request is recorded and before a reply is taken: a send that is made to fail
  // still shows up in requests, and the queued replies wait for the next send.
  if (net.tcpSendResult != 0) return net.tcpSendResult;
  std::string reply;
  // A queued reply goes before the responder. An empty string in the queue counts as a reply and
  // uses up its place: it feeds no byte, so the send normally ends with tcpIncompleteResult.
  if (!net.tcpReplies.empty()) {
    reply = net.tcpReplies.front();
    net.tcpReplies.pop_front();
  } else if (net.responder) {
    reply = net.responder(request);
  }
  if (net.callback == nullptr) return net.tcpIncompleteResult;
  for (unsigned char byte : reply) {
    // An answer of 1 marks the reply as complete, and the bytes after it are dropped, not saved
    // for the next send.
    if (net.callback(0, byte) == 1) return 0;
  }
  // When no byte made the callback answer 1, a result word that holds 1 still counts as success.
  return (result != nullptr && *result == 1) ? 0 : net.tcpIncompleteResult;
}

void VELMO_CALL NetTcpStop(void) { ++fake::Network().tcpStopCalls; }

int32_t VELMO_CALL NetUdpOpen(int32_t*) {
  fake::NetworkDouble& net = fake::Network();
  ++net.udpOpenCalls;
  return net.udpSocket;
}

void VELMO_CALL NetUdpSetParameter(int32_t, uint16_t parameter) {
  fake::Network().udpParameters.push_back(parameter);
}

int32_t VELMO_CALL NetUdpSendTo(int32_t socket, const HostChar* address, int32_t port,
                                const uint8_t* bytes, uint16_t length) {
  fake::NetworkDouble& net = fake::Network();
  // The address and port are kept because the responder's datagram later names them as its source.
  net.requests.push_back({false, socket, fake::Copy(address), port,
                          std::string(reinterpret_cast<const char*>(bytes), length)});
  return net.udpSendResult;
}

int32_t VELMO_CALL NetUdpReceiveFrom(int32_t, HostChar* sourceAddress, int32_t* sourcePort,
                                     uint8_t* buffer, int32_t capacity, int32_t* status) {
  fake::NetworkDouble& net = fake::Network();
  ++net.udpReceiveCalls;
  // Written whether or not a datagram follows, so a test can check what the driver does with a
  // status word that is set even on a good receive.
  if (net.udpReceiveStatus != 0 && status != nullptr) *status = net.udpReceiveStatus;
  fake::Datagram datagram;
  if (!net.udpDatagrams.empty()) {
    datagram = net.udpDatagrams.front();
    net.udpDatagrams.pop_front();
  } else if (net.responder && net.udpAnsweredRequests < net.requests.size() &&
             !net.requests.back().tcp) {
    const fake::SentRequest& last = net.requests.back();
    datagram = {last.address, last.port, net.responder(last.bytes)};
    // Jumps to the full count instead of adding one, so older requests are settled as well: after
    // three sends in a row, the next receive answers the third and the first two get nothing.
    net.udpAnsweredRequests = net.requests.size();  // One answer per request.
  }
  // Covers both an empty queue and a scripted datagram without bytes. The default advance is 100
  // ms, so ten empty receives use up the default time-out of 1000 ms; with an advance of 0, a loop
  // that waits on this clock would not end.
  if (datagram.bytes.empty()) {
    fake::Clock().monotonicNs += net.emptyReceiveAdvanceNs;
    return 0;
  }
  // Writes up to 63 units and a NUL, so the caller's address buffer must have room for 64.
  size_t units = std::min<size_t>(datagram.sourceAddress.size(), 63);
  std::copy_n(datagram.sourceAddress.data(), units, sourceAddress);
  sourceAddress[units] = 0;
  *sourcePort = datagram.sourcePort;
  // A datagram longer than the buffer is cut, and the rest is lost because it has already left the
  // queue.
  int32_t n = std::min<int32_t>(capacity, static_cast<int32_t>(datagram.bytes.size()));
  std::memcpy(buffer, datagram.bytes.data(), static_cast<size_t>(n));
  return n;
}

uint32_t VELMO_CALL NetUdpTimeout(int32_t) { return fake::Network().udpTimeoutMs; }

void VELMO_CALL NetUdpClose(int32_t socket) { fake::Network().udpClosedSockets.push_back(socket); }

int32_t VELMO_CALL DrvRegister(const HostChar* driverName, void** descriptorSlot) {
  fake::SupportDouble& sup = fake::Support();
  sup.driverNames.push_back(fake::Copy(driverName));
  *descriptorSlot = &sup.descriptor;
  return 1;
}

int32_t VELMO_CALL DrvRelease(void) { return fake::Support().releaseResult; }

int32_t VELMO_CALL DrvValidHeader(const HostChar* driverName, intptr_t a) {
  fake::SupportDouble& sup = fake::Support();
  sup.driverNames.push_back(fake::Copy(driverName));
  sup.validationArguments.push_back({a});
  return sup.queryResult;
}

int32_t VELMO_CALL DrvValidAddress(const HostChar* driverName, intptr_t a, intptr_t b) {
  fake::SupportDouble& sup = fake::Support();
  sup.driverNames.push_back(fake::Copy(driverName));
  sup.validationArguments.push_back({a, b});
  return sup.queryResult;
}

int32_t VELMO_CALL DrvValidAddressEx(const HostChar* driverName, intptr_t a) {
  fake::SupportDouble& sup = fake::Support();
  sup.driverNames.push_back(fake::Copy(driverName));
  sup.validationArguments.push_back({a});
  return sup.queryResult;
}

int32_t VELMO_CALL DrvCompareAddress(const HostChar* driverName, intptr_t p1, intptr_t p3,
                                     intptr_t p2, intptr_t p4, int32_t* out1, int32_t* out2,
                                     int32_t*, int32_t*) {
  fake::SupportDouble& sup = fake::Support();
  sup.driverNames.push_back(fake::Copy(driverName));
  // The two out-words are read, not written: recording them lets a test see what the driver had
  // put there before the call.
  sup.validationArguments.push_back({p1, p3, p2, p4, *out1, *out2});
  return sup.queryResult;
}

int32_t VELMO_CALL DrvGetHeaderAddress(const HostChar* driverName, intptr_t p1, intptr_t p3,
                                       intptr_t p2, intptr_t p4, intptr_t p5, intptr_t p6,
                                       int32_t shortUnits, int32_t longUnits, void** record1,
                                       void** record2, int32_t* error1, int32_t* error2) {
  fake::SupportDouble& sup = fake::Support();
  // Static, because the caller reads the records after this function returns. 300 bytes are just
  // enough for the four-byte value at offset 296.
  static uint8_t records[2][300];
  sup.driverNames.push_back(fake::Copy(driverName));
  sup.validationArguments.push_back({p1, p3, p2, p4, p5, p6, shortUnits, longUnits});
  // memcpy, because a byte array does not promise the alignment of an int32_t.
  std::memcpy(records[0] + 296, &sup.record1Value296, 4);
  std::memcpy(records[1] + 296, &sup.record2Value296, 4);
  // When switched off, the caller's pointers are not touched, so the driver sees whatever it had
  // put in them.
  if (sup.headerAddressRecords) {
    *record1 = records[0];
    *record2 = records[1];
  }
  *error1 = sup.headerAddressError1;
  *error2 = sup.headerAddressError2;
  return sup.headerAddressResult;
}

int32_t VELMO_CALL DrvFillGroup(const HostChar* station, const HostChar* header,
                                const intptr_t* items, int32_t itemCount) {
  fake::SupportDouble& sup = fake::Support();
  ++sup.fillCalls;
  sup.fillStations.push_back(fake::Copy(station));
  sup.fillHeaders.push_back(fake::Copy(header));
  sup.fillItemCounts.push_back(itemCount);
  // Every call adds a list, left empty when items is null, so that the fill vectors keep the same
  // length and index i means the same call in each.
  sup.fillItemEntries.emplace_back();
  for (int32_t i = 0; items != nullptr && i < itemCount; ++i) {
    sup.fillItemEntries.back().push_back(items[i]);
  }
  // Thrown after the call is recorded and before the descriptor changes, so the descriptor still
  // holds the previous group while the driver handles the exception.
  if (sup.fillThrows) throw std::runtime_error("support library fault");
  if (sup.fillResult != 0) return sup.fillResult;
  GroupDescriptor& d = sup.descriptor;
  // Cleared first, so that no tail of a longer earlier name remains behind a shorter new one.
  std::memset(d.deviceName, 0, sizeof d.deviceName);
  std::copy_n(sup.nextDevice.data(), std::min<size_t>(sup.nextDevice.size(), 107), d.deviceName);
  d.baseNumber = sup.nextBase;
  // The descriptor points into this copy, not into nextItems, so a test may prepare the next group
  // without disturbing the current one. The pointer holds until the next successful fill or a
  // reset.
  sup.items = sup.nextItems;
  d.itemCount = static_cast<int32_t>(sup.items.size());
  d.items = sup.items.data();
  return 0;
}

int32_t VELMO_CALL DrvSetLongText(void* valueRecord, const HostChar* text) {
  fake::Support().longTexts.push_back(fake::Copy(text));
  auto* record = static_cast<ValueRecord*>(valueRecord);
  record->kind = ValueKindTextRef;
  // The record gets the long-text kind without a text; tests look for the text in longTexts
  // instead.
  record->value.textRef = nullptr;
  return 1;
}

}  // extern "C"
