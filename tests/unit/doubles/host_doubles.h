// Test doubles of the host's network library, its driver-support library and the platform clock,
// linked into the unit tests in place of the real ones. Each double is one global state object
// that a test scripts before a call and inspects after it; ResetHostDoubles() restores the
// defaults. Single-threaded, like the host's calls.
#ifndef VELMO_TESTS_UNIT_DOUBLES_HOST_DOUBLES_H_
#define VELMO_TESTS_UNIT_DOUBLES_HOST_DOUBLES_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "driver/host_records.h"
#include "driver/host_text.h"
#include "driver/network_library.h"

namespace fake {

using velmo::HostString;

struct SentRequest {
  bool tcp;
  int32_t handle;      // TCP handle or UDP socket.
  HostString address;  // UDP only.
  int32_t port = 0;    // UDP only.
  std::string bytes;
};

struct Datagram {
  HostString sourceAddress;
  int32_t sourcePort;
  std::string bytes;  // Empty: the receive reports nothing (returns 0).
};

struct NetworkDouble {
  // What the driver did.
  std::vector<std::string> traceLines;  // Each NetTrace line, narrowed to 8 bits.
  std::vector<SentRequest> requests;
  std::vector<HostString> connectAddresses;
  std::vector<int32_t> connectPorts;
  NetReceiveCallback callback = nullptr;
  int tcpStartCalls = 0;
  int tcpStopCalls = 0;
  int udpOpenCalls = 0;
  int udpReceiveCalls = 0;
  std::vector<int32_t> udpClosedSockets;
  std::vector<uint16_t> tcpParameters;
  std::vector<uint16_t> udpParameters;

  // How the library answers.
  int32_t connectHandle = 1;  // NetTcpConnect's answer; 0 makes every connect fail.
  int32_t udpSocket = 7;      // NetUdpOpen's answer; 0 makes the open fail.
  int32_t udpSendResult = 0;  // NetUdpSendTo's answer.
  uint32_t udpTimeoutMs = 1000;
  // Every NetUdpReceiveFrom that reports nothing advances the monotonic clock by this much, so
  // that a receive loop meets its time-out.
  uint64_t emptyReceiveAdvanceNs = 100'000'000;
  // A code that NetUdpReceiveFrom writes into the status word on every call; 0 writes nothing.
  int32_t udpReceiveStatus = 0;

  // Replies. NetTcpSend takes the next of tcpReplies (else the responder's answer to the request)
  // and feeds it byte by byte to the callback until the callback answers 1; it then returns 0,
  // else tcpIncompleteResult. A non-zero tcpSendResult is returned at once, feeding nothing.
  std::deque<std::string> tcpReplies;
  int32_t tcpSendResult = 0;
  int32_t tcpIncompleteResult = 1;
  // NetUdpReceiveFrom returns the next of udpDatagrams; when none is left and a responder is set,
  // it answers each request once, from the address and port it was sent to.
  std::deque<Datagram> udpDatagrams;
  std::function<std::string(const std::string& request)> responder;
  size_t udpAnsweredRequests = 0;  // Requests the responder has answered over UDP.
};

struct ClockDouble {
  uint32_t tick = 0;
  uint64_t monotonicNs = 0;
};

struct SupportDouble {
  // The descriptor that DrvRegister hands out and DrvFillGroup fills.
  GroupDescriptor descriptor{};
  // DrvFillGroup copies this group into the descriptor (and items) and answers fillResult; a
  // non-zero result leaves the descriptor alone.
  HostString nextDevice = u"DM";
  int32_t nextBase = 0;
  std::vector<ItemRecord> nextItems;
  int32_t fillResult = 0;
  bool fillThrows = false;  // DrvFillGroup throws instead of answering, as a faulty library might.
  std::vector<ItemRecord> items;  // Backing store of descriptor.items.

  // What the driver did.
  int fillCalls = 0;
  std::vector<HostString> fillStations;
  std::vector<HostString> fillHeaders;
  std::vector<int32_t> fillItemCounts;
  std::vector<std::vector<intptr_t>> fillItemEntries;      // The item address list of each fill.
  std::vector<HostString> longTexts;                       // Texts handed to DrvSetLongText.
  std::vector<std::vector<intptr_t>> validationArguments;  // Arguments of each Drv* query.
  std::vector<HostString> driverNames;  // The name passed to each named operation.

  // Answers of the remaining operations.
  int32_t releaseResult = 1;
  int32_t queryResult =
      1;  // DrvValidHeader, DrvValidAddress, DrvValidAddressEx, DrvCompareAddress.
  // DrvGetHeaderAddress: its result, the error words and the two records it hands out.
  int32_t headerAddressResult = 1;
  int32_t headerAddressError1 = 0;
  int32_t headerAddressError2 = 0;
  bool headerAddressRecords = true;
  int32_t record1Value296 = 0;
  int32_t record2Value296 = 0;
};

NetworkDouble& Network();
ClockDouble& Clock();
SupportDouble& Support();

// Restores every double to the defaults above and clears what was recorded.
void ResetHostDoubles();

// Item record helper for tests.
ItemRecord Item(int32_t dataType, int32_t offset, int32_t lastOffset, int32_t subAddress = 0,
                int32_t textLength = 0);

}  // namespace fake

#endif  // VELMO_TESTS_UNIT_DOUBLES_HOST_DOUBLES_H_
