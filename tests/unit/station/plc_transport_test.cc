/*
 * Checks one request and reply exchange over TCP and UDP, together with opening and closing the
 * transport. In TCP mode the network double feeds the reply byte by byte through OnReceiveByte
 * into the packet of the running exchange; in UDP mode the transport itself receives datagrams
 * until the station's reply or the timeout. The tests follow three results side by side: the
 * caller's status word, the packet's own status and the node's ticks, which a failure leaves not
 * connected and without a renewed use.
 */
#include "station/plc_transport.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/status_codes.h"
#include "protocol/device_catalogue.h"
#include "tests/unit/doubles/host_doubles.h"

namespace velmo {
namespace {

constexpr char kWordReply[] = "00012\r\n";  // The reply to a read of one "DM" word.

class TransportTest : public testing::Test {
 protected:
  void SetUp() override {
    fake::ResetHostDoubles();
    // Without this callback the TCP replies of the double would not reach the packet.
    fake::Network().callback = OnReceiveByte;
    // An exchange sends what the packet already holds, so the request has to be built first.
    ASSERT_EQ(packet.BuildRead(1, DeviceIndexOfName(u"DM"), 0), BuildOutcome::kBuilt);
    fake::Clock().tick = 1000;
    node.MarkConnected();
    // The clock moves on after the connection at 1000, so a last use of 5000 means the exchange
    // renewed it and 1000 means it did not.
    fake::Clock().tick = 5000;
  }

  std::string Request() const {
    return std::string(reinterpret_cast<const char*>(packet.sendBuffer.get()), packet.sendLength);
  }

  PLCTransport transport;
  VELMO_PacketData packet;
  VELMO_Node node{u"10.0.0.5", 8501};
  // A value no exchange sets, which shows whether the status word was written.
  int32_t status = 1234;
};

TEST_F(TransportTest, OpenChoosesTheSideAndHandsOnTheParameter) {
  // The double hands out socket 0, which stands for a failed open.
  fake::Network().udpSocket = 0;
  transport.Open(false, 250);
  EXPECT_FALSE(transport.tcpMode());
  EXPECT_EQ(transport.Connect(u"plc", 1), 0);  // No socket: no station is reachable.
  EXPECT_EQ(fake::Network().udpParameters, (std::vector<uint16_t>{250}));

  transport.Open(true, 300);
  EXPECT_TRUE(transport.tcpMode());
  EXPECT_EQ(fake::Network().tcpStartCalls, 1);
  EXPECT_EQ(fake::Network().tcpParameters, (std::vector<uint16_t>{300}));
}

TEST_F(TransportTest, CloseAndReopenNeverLoseASocket) {
  fake::Network().udpSocket = 7;
  transport.Open(false, 0);
  fake::Network().udpSocket = 8;
  // Opening again has to close socket 7 before it is replaced by 8, or its handle would be lost.
  transport.Open(false, 0);
  EXPECT_EQ(transport.Connect(u"plc", 1), 8);
  transport.Close();
  EXPECT_EQ(transport.Connect(u"plc", 1), 0);
  EXPECT_EQ(fake::Network().udpClosedSockets, (std::vector<int32_t>{7, 8}));
  // Closing in UDP mode does not touch the TCP side.
  EXPECT_EQ(fake::Network().tcpStopCalls, 0);

  transport.Open(true, 0);
  transport.Close();
  EXPECT_EQ(fake::Network().tcpStopCalls, 1);
  EXPECT_TRUE(transport.tcpMode());  // A close keeps the mode.
}

class TcpExchangeTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    transport.Open(true, 0);
  }
};

TEST_F(TcpExchangeTest, GoodReplyArrivesThroughTheCallback) {
  fake::Network().tcpReplies = {kWordReply};
  EXPECT_TRUE(transport.Exchange(3, &node, &status, &packet));
  EXPECT_EQ(status, 1234);  // A success leaves the status word alone.
  EXPECT_EQ(packet.status, 0);
  EXPECT_EQ(packet.result, 1);
  EXPECT_EQ(packet.receivedLength, 7);
  ASSERT_EQ(fake::Network().requests.size(), 1u);
  EXPECT_EQ(fake::Network().requests[0].handle, 3);
  EXPECT_EQ(fake::Network().requests[0].bytes, Request());
  EXPECT_EQ(node.connectedTick, 5000u);
  EXPECT_EQ(node.lastUseTick, 5000u);
}

TEST_F(TcpExchangeTest, SendFailureLeavesThePacketStatusOfTheLastExchange) {
  // A leftover of an earlier exchange. The failed send must leave it alone, so after such a
  // failure the packet's status says nothing about this exchange.
  packet.status = kStatusNoReply;
  fake::Network().tcpSendResult = -1;
  EXPECT_FALSE(transport.Exchange(3, &node, &status, &packet));
  EXPECT_EQ(status, kStatusTcpSendFailed);
  EXPECT_EQ(packet.status, kStatusNoReply);
  EXPECT_EQ(node.connectedTick, kNotConnectedTick);
  EXPECT_EQ(node.lastUseTick, 1000u);
}

// A library that reports a finished send without a reply the packet accepted must not make the
// exchange a success: the caller would store the bytes of an error reply as values.
TEST_F(TcpExchangeTest, SendWithoutAnAcceptedReplyFails) {
  // Makes the double report 0, a finished send, even when the packet accepted no reply.
  fake::Network().tcpIncompleteResult = 0;
  for (const char* reply : {"E1\r\n", ""}) {
    fake::Network().tcpReplies = {reply};
    status = 1234;
    EXPECT_FALSE(transport.Exchange(3, &node, &status, &packet)) << reply;
    EXPECT_EQ(status, kStatusTcpSendFailed) << reply;
    EXPECT_EQ(node.connectedTick, kNotConnectedTick);
  }
  // Only the error reply is traced; the empty one adds no line.
  EXPECT_EQ(fake::Network().traceLines,
            (std::vector<std::string>{"[VELMO Error]: Abnormal command: 1001"}));
}

// The callback has no packet to fill before the first exchange or after the last. The unchanged
// length of 7 shows that the late byte was not appended to the finished reply.
TEST_F(TcpExchangeTest, BytesOutsideAnExchangeAreDropped) {
  EXPECT_EQ(OnReceiveByte(0, '0'), 0);
  fake::Network().tcpReplies = {kWordReply};
  ASSERT_TRUE(transport.Exchange(3, &node, &status, &packet));
  EXPECT_EQ(OnReceiveByte(0, '0'), 0);
  EXPECT_EQ(packet.receivedLength, 7);
}

class UdpExchangeTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    fake::Network().udpSocket = 7;
    transport.Open(false, 0);
  }

  bool Exchange() { return transport.Exchange(7, &node, &status, &packet); }
};

TEST_F(UdpExchangeTest, ReplyFromTheStationIsAccepted) {
  fake::Network().udpDatagrams = {{u"10.0.0.5", 8501, kWordReply}};
  EXPECT_TRUE(Exchange());
  // Unlike TCP, a UDP success overwrites the status word, here with the receive's code 0.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(packet.status, 0);
  EXPECT_EQ(packet.receivedLength, 7);
  ASSERT_EQ(fake::Network().requests.size(), 1u);
  EXPECT_EQ(fake::Network().requests[0].address, u"10.0.0.5");
  EXPECT_EQ(fake::Network().requests[0].port, 8501);
  EXPECT_EQ(fake::Network().requests[0].bytes, Request());
  EXPECT_EQ(node.lastUseTick, 5000u);
}

TEST_F(UdpExchangeTest, DatagramFromElsewhereIsSkippedForTheStationsReply) {
  // The stray datagram carries an error reply that would end the exchange if it were accepted.
  fake::Network().udpDatagrams = {{u"10.0.0.5", 8502, "E1\r\n"}, {u"10.0.0.5", 8501, kWordReply}};
  EXPECT_TRUE(Exchange());
  EXPECT_TRUE(fake::Network().traceLines.empty());
}

struct SourceCase {
  const char* name;
  std::u16string nodeAddress;
  std::u16string sourceAddress;
  int32_t sourcePort;
};

class UdpSourceTest : public UdpExchangeTest, public testing::WithParamInterface<SourceCase> {};

// The reply itself is good, so only its source can make the exchange fail. Once it is skipped, the
// queue is empty and the wait runs into the timeout.
TEST_P(UdpSourceTest, DatagramNotFromTheStationEndsInTheTimeout) {
  node.address = GetParam().nodeAddress;
  fake::Network().udpDatagrams = {{GetParam().sourceAddress, GetParam().sourcePort, kWordReply}};
  EXPECT_FALSE(Exchange());
  EXPECT_EQ(status, kStatusUdpNoGoodReply);
  EXPECT_EQ(packet.status, kStatusNoReply);
  EXPECT_EQ(fake::Network().traceLines, (std::vector<std::string>{"Timeout"}));
  EXPECT_EQ(node.connectedTick, kNotConnectedTick);
  EXPECT_EQ(node.lastUseTick, 1000u);
}

// The source must equal the node's address as text, in full length and letter case, and its port
// must match too. A node addressed by a host name therefore does not match the numeric address a
// datagram carries.
INSTANTIATE_TEST_SUITE_P(
    Udp, UdpSourceTest,
    testing::Values(SourceCase{"OtherPort", u"10.0.0.5", u"10.0.0.5", 8502},
                    SourceCase{"HostName", u"plc", u"10.0.0.5", 8501},
                    SourceCase{"LeadingZeros", u"10.0.0.05", u"10.0.0.5", 8501},
                    SourceCase{"LongerSource", u"10.0.0.5", u"10.0.0.50", 8501},
                    SourceCase{"ShorterSource", u"10.0.0.50", u"10.0.0.5", 8501},
                    SourceCase{"LetterCase", u"PLC", u"plc", 8501}),
    [](const auto& param) { return std::string(param.param.name); });

struct TimeoutCase {
  const char* name;
  uint32_t timeoutMs;
  uint64_t receiveNs;  // Clock advance of every empty receive.
  // Receive calls expected before the exchange gives up.
  int receives;
};

class UdpTimeoutTest : public UdpExchangeTest, public testing::WithParamInterface<TimeoutCase> {};

TEST_P(UdpTimeoutTest, WaitsUntilTheWholeMillisecondsReachTheTimeout) {
  fake::Network().udpTimeoutMs = GetParam().timeoutMs;
  fake::Network().emptyReceiveAdvanceNs = GetParam().receiveNs;
  // The start is not on a whole millisecond, which shows that the difference is truncated and not
  // each reading. Three receives of 99999999 ns make 299.999997 ms, so 299, and a fourth is
  // needed. Truncating the readings first would give 423 - 123 = 300 and end after three.
  fake::Clock().monotonicNs = 123456789;
  EXPECT_FALSE(Exchange());
  EXPECT_EQ(fake::Network().udpReceiveCalls, GetParam().receives);
  EXPECT_EQ(status, kStatusUdpNoGoodReply);
  EXPECT_EQ(packet.status, kStatusNoReply);
  EXPECT_EQ(fake::Network().traceLines, (std::vector<std::string>{"Timeout"}));
}

// The timeout is checked after a receive, so even a timeout of 0 receives once.
INSTANTIATE_TEST_SUITE_P(Udp, UdpTimeoutTest,
                         testing::Values(TimeoutCase{"ZeroEndsAfterOneReceive", 0, 0, 1},
                                         TimeoutCase{"ExactMilliseconds", 300, 100000000, 3},
                                         TimeoutCase{"FractionsAreTruncated", 300, 99999999, 4}),
                         [](const auto& param) { return std::string(param.param.name); });

// An error reply from the station is final: the good reply queued behind it must not turn the
// exchange into a success.
TEST_F(UdpExchangeTest, ErrorReplyEndsTheExchangeAtOnce) {
  fake::Network().udpDatagrams = {{u"10.0.0.5", 8501, "E1\r\n"}, {u"10.0.0.5", 8501, kWordReply}};
  EXPECT_FALSE(Exchange());
  EXPECT_EQ(status, kStatusUdpNoGoodReply);
  EXPECT_EQ(packet.status, kStatusBadReply);
  EXPECT_EQ(fake::Network().udpDatagrams.size(), 1u);  // The second datagram was not read.
  EXPECT_EQ(fake::Network().traceLines,
            (std::vector<std::string>{"[VELMO Error]: Abnormal command: 1001"}));
}

TEST_F(UdpExchangeTest, SendFailureReceivesNothing) {
  packet.status = kStatusBadReply;
  // The transport takes this send result as a failure.
  fake::Network().udpSendResult = 3;
  EXPECT_FALSE(Exchange());
  EXPECT_EQ(status, kStatusUdpSendFailed);
  EXPECT_EQ(packet.status, kStatusBadReply);
  // Waiting for a reply to a request that was not sent would only cost the timeout.
  EXPECT_EQ(fake::Network().udpReceiveCalls, 0);
  EXPECT_EQ(node.connectedTick, kNotConnectedTick);
}

// The receive's code is kept even when the exchange succeeds, so a caller must go by the returned
// bool and not by a status of 0.
TEST_F(UdpExchangeTest, CodeOfTheReceiveStaysInTheStatusWordOfASuccess) {
  fake::Network().udpReceiveStatus = 42;
  fake::Network().udpDatagrams = {{u"10.0.0.5", 8501, kWordReply}};
  EXPECT_TRUE(Exchange());
  EXPECT_EQ(status, 42);
}

}  // namespace
}  // namespace velmo
