/*
 * Runs a whole simulator on the loopback interface and talks to it over real TCP and UDP sockets.
 * The first tests cover shared memory, framing, parallel connections, and start and stop. The
 * others add a fault rule, send a request and check what reaches the client, often along with the
 * memory and the counters. Silence can only be shown by waiting, so those checks take real time,
 * while an expected reply ends its wait early.
 */
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/sim/loopback_client.h"

namespace velmosim {
namespace {

using Clock = std::chrono::steady_clock;
using simtest::TcpClient;
using simtest::UdpClient;

// Long enough that a reply which is not coming would have come on any machine.
constexpr int kSilenceMs = 300;

// Uses the steady clock, so a change of the system time cannot upset the measured delays.
int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A rule without a device range, so it is not tied to certain devices. What arg means depends on
// the kind: milliseconds for kDelay and kLate, the number of bytes kept for kShort.
FaultRule Rule(FaultKind kind, uint32_t arg = 0) { return FaultRule{kind, arg, 1.0, std::nullopt}; }

class SimulatorTest : public ::testing::Test {
 protected:
  // Port 0 leaves the choice to the system, so that tests running side by side do not collide.
  SimulatorTest() : simulator_(SimulatorOptions{0, true, true, 1, nullptr}) {}

  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // simulator that did not start.
    ASSERT_TRUE(simulator_.Start(&error)) << error;
    simulator_.memory().SetWord(Device::DM, 100, 1234);
    simulator_.memory().SetWord(Device::DM, 200, 2);
  }

  // Asked for at each use instead of being stored, because a restart may end up on another port.
  uint16_t port() { return simulator_.port(); }

  Simulator simulator_;
};

TEST_F(SimulatorTest, TcpAndUdpServeOneMemoryOnOnePort) {
  TcpClient tcp(port());
  UdpClient udp(port());
  ASSERT_TRUE(tcp.connected());
  EXPECT_EQ(tcp.Ask("WRS DM00300.U 0002 00007 00008\r"), "OK\r\n");
  EXPECT_EQ(udp.Ask("RDS DM00300.U 0002\r"), "00007 00008\r\n");
  EXPECT_EQ(udp.Ask("ST R01203\r"), "OK\r\n");
  EXPECT_TRUE(simulator_.memory().Relay(Device::R, 12, 3));
  EXPECT_EQ(udp.Ask("RDS DM00100.U 0001\r\n"), "01234\r\n");
  EXPECT_EQ(udp.Ask("RDS DM00100.U 0001"), "E1\r\n");  // A datagram without its CR.

  SimulatorStats stats = simulator_.stats();
  // One request over TCP and four over UDP; the refused one counts as well.
  EXPECT_EQ(stats.requests, 5u);
  EXPECT_EQ(stats.refused, 1u);
  EXPECT_EQ(stats.lastRefused, "RDS DM00100.U 0001");
  EXPECT_EQ(stats.tcpConnections, 1u);
  EXPECT_EQ(stats.faults, 0u);
}

TEST_F(SimulatorTest, TcpRequestsAreFramedByTheirCarriageReturn) {
  TcpClient client(port());
  // One request in pieces, LF after CR tolerated even in the next piece, then two at once.
  ASSERT_TRUE(client.Send("RDS DM0"));
  // Half a request must bring no reply, not even an error, until its CR arrives.
  EXPECT_EQ(client.ReceiveFor(100), "");
  ASSERT_TRUE(client.Send("0100.U 0001\r"));
  EXPECT_EQ(client.ReceiveLine(), "01234\r\n");
  // The leading LF belongs to the CR of the previous piece. If it were taken as part of the next
  // request, that request would be refused.
  ASSERT_TRUE(client.Send("\nRDS DM00200.U 0001\r\nRDS DM00100.U 0001\r"));
  EXPECT_EQ(client.ReceiveLine(), "00002\r\n");
  EXPECT_EQ(client.ReceiveLine(), "01234\r\n");
  // A line longer than any request is refused whole, and the connection goes on.
  ASSERT_TRUE(client.Send(std::string(10000, '0') + "\r"));
  // Exactly one E1 is expected for the 10000 digits. Were the line refused in parts, the next
  // answer read would be another E1 instead of the value.
  EXPECT_EQ(client.ReceiveLine(), "E1\r\n");
  EXPECT_EQ(client.Ask("RDS DM00100.U 0001\r"), "01234\r\n");
}

TEST_F(SimulatorTest, ServesSeveralConnectionsAtOnce) {
  // Held by pointer because a TcpClient can be neither copied nor moved, which a vector of clients
  // would need.
  std::vector<std::unique_ptr<TcpClient>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<TcpClient>(port()));
    ASSERT_TRUE(clients.back()->connected());
  }
  for (int i = 0; i < 4; ++i) {
    std::string value = "0000" + std::to_string(i);
    ASSERT_TRUE(clients[i]->Send("WRS DM0100" + std::to_string(i) + ".U 0001 " + value + "\r"));
  }
  // Every request is out before the first reply is read, and the replies are collected last client
  // first. All connections stay open meanwhile, so a server that finished one connection before
  // serving the next would fail here.
  for (int i = 3; i >= 0; --i) {
    EXPECT_EQ(clients[i]->ReceiveLine(), "OK\r\n");
    EXPECT_EQ(clients[i]->Ask("RDS DM0100" + std::to_string(i) + ".U 0001\r"),
              "0000" + std::to_string(i) + "\r\n");
  }
  EXPECT_EQ(simulator_.stats().tcpConnections, 4u);
}

TEST_F(SimulatorTest, StopEndsOpenConnectionsAndStartMayFollow) {
  TcpClient idle(port());
  ASSERT_TRUE(idle.connected());
  // A minute is far longer than the test waits, so the reply is certain to be pending when Stop is
  // called.
  simulator_.faults().Add(Rule(FaultKind::kLate, 60000));
  ASSERT_TRUE(idle.Send("RDS DM00100.U 0001\r"));
  EXPECT_EQ(idle.ReceiveFor(100), "");
  simulator_.Stop();
  EXPECT_EQ(idle.ReceiveFailure(), 0);  // Closed, the late reply dropped.

  simulator_.faults().Clear();
  ASSERT_TRUE(simulator_.Start());
  // The restarted simulator still holds the 1234 that SetUp stored.
  EXPECT_EQ(UdpClient(port()).Ask("RDS DM00100.U 0001\r"), "01234\r\n");
}

TEST_F(SimulatorTest, StartFailsOnAPortInUse) {
  // Takes the port that the fixture's simulator already uses; the message must name that port.
  Simulator second(SimulatorOptions{port(), true, true, 1, nullptr});
  std::string error;
  EXPECT_FALSE(second.Start(&error));
  EXPECT_NE(error.find(std::to_string(port())), std::string::npos) << error;
}

TEST_F(SimulatorTest, DelayedReply) {
  simulator_.faults().Add(Rule(FaultKind::kDelay, 200));
  TcpClient tcp(port());
  UdpClient udp(port());
  for (int transport = 0; transport < 2; ++transport) {
    // Taken before the request is sent, so the measured time cannot fall short of the delay. There
    // is no upper bound, as a loaded machine may take longer.
    auto start = Clock::now();
    std::string reply =
        transport == 0 ? tcp.Ask("RDS DM00100.U 0001\r") : udp.Ask("RDS DM00100.U 0001\r");
    EXPECT_EQ(reply, "01234\r\n");
    EXPECT_GE(MsSince(start), 200);
  }
  EXPECT_EQ(simulator_.faults().Injected(FaultKind::kDelay), 2u);
}

// The request is served all the same: a write whose reply is lost has been applied.
TEST_F(SimulatorTest, NoReplyThenRecovery) {
  simulator_.faults().Add(Rule(FaultKind::kNoReply));
  TcpClient tcp(port());
  UdpClient udp(port());
  ASSERT_TRUE(tcp.Send("WRS DM00400.U 0001 00009\r"));
  ASSERT_TRUE(udp.Send("RDS DM00100.U 0001\r"));
  // Waits out the whole silence, which also gives the write ample time to be applied before the
  // memory is checked.
  EXPECT_EQ(tcp.ReceiveFor(kSilenceMs), "");
  EXPECT_FALSE(udp.Receive(kSilenceMs));
  EXPECT_EQ(simulator_.memory().Word(Device::DM, 400), 9);

  simulator_.faults().Clear();
  // Uses the same connection as before: a lost reply must not have closed it.
  EXPECT_EQ(tcp.Ask("RDS DM00400.U 0001\r"), "00009\r\n");
  EXPECT_EQ(udp.Ask("RDS DM00100.U 0001\r"), "01234\r\n");
}

// An injected error reply stands for a refusal: the write is not applied.
TEST_F(SimulatorTest, ErrorReplyForChosenDevices) {
  // The 6 becomes the digit of the reply, "E6". DM 450 lies within 400 to 499 and is hit; DM 100
  // lies outside and is served normally.
  simulator_.faults().Add({FaultKind::kError, 6, 1.0, DeviceRange{Device::DM, 400, 499}});
  UdpClient udp(port());
  EXPECT_EQ(udp.Ask("WRS DM00450.U 0001 00009\r"), "E6\r\n");
  EXPECT_EQ(udp.Ask("RDS DM00100.U 0001\r"), "01234\r\n");
  EXPECT_EQ(simulator_.memory().Word(Device::DM, 450), 0);
  SimulatorStats stats = simulator_.stats();
  EXPECT_EQ(stats.faults, 1u);
  // Injected errors count as faults only, so refused still tells how many requests the handler
  // itself turned down.
  EXPECT_EQ(stats.refused, 0u);
}

TEST_F(SimulatorTest, ShortAndGarbledReplies) {
  TcpClient tcp(port());
  simulator_.faults().Add(Rule(FaultKind::kShort, 3));
  ASSERT_TRUE(tcp.Send("RDS DM00100.U 0001\r"));
  // Reads for the full time instead of stopping at the third byte, so that a rest sent later would
  // be noticed.
  EXPECT_EQ(tcp.ReceiveFor(kSilenceMs), "012");

  simulator_.faults().Clear();
  simulator_.faults().Add(Rule(FaultKind::kGarble, 2));
  std::string garbled = UdpClient(port()).Ask("RDS DM00100.U 0002\r");
  // Two elements of 6 characters plus 1 make 13: garbling keeps the length and the line end, and
  // only the content differs.
  EXPECT_EQ(garbled.size(), 13u);
  EXPECT_NE(garbled, "01234 00000\r\n");
  EXPECT_TRUE(garbled.ends_with("\r\n"));
}

TEST_F(SimulatorTest, SplitReplyArrivesByteByByte) {
  simulator_.faults().Add(Rule(FaultKind::kSplit, 40));
  TcpClient tcp(port());
  UdpClient udp(port());

  auto sent = Clock::now();
  ASSERT_TRUE(tcp.Send("RDS DM00100.U 0001\r"));
  std::string bytes;
  int arrivals = 0;
  // TCP may join several bytes into one arrival, so the number of arrivals is not fixed. The limit
  // of 10 ends the loop if the LF never comes.
  for (; arrivals < 10 && bytes.find('\n') == std::string::npos; ++arrivals) {
    bytes += tcp.ReceiveSome();
  }
  EXPECT_EQ(bytes, "01234\r\n");
  EXPECT_GE(MsSince(sent), 6 * 40);  // Six pauses between seven bytes.
  // At least two arrivals show that the reply did not come in one piece.
  EXPECT_GE(arrivals, 2);

  // Over UDP each byte is a datagram of its own.
  ASSERT_TRUE(udp.Send("RDS DM00100.U 0001\r"));
  std::string datagrams;
  for (int i = 0; i < 7; ++i) {
    std::optional<std::string> datagram = udp.Receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->size(), 1u);
    datagrams += *datagram;
  }
  EXPECT_EQ(datagrams, "01234\r\n");
}

// The late reply comes after the answer to the next request, as a careless client would take it.
TEST_F(SimulatorTest, LateReplyFollowsTheNextAnswer) {
  // The range covers DM 100 alone, so the request for DM 200 is answered at once and overtakes the
  // reply held for 1500 ms.
  simulator_.faults().Add({FaultKind::kLate, 1500, 1.0, DeviceRange{Device::DM, 100, 100}});
  TcpClient tcp(port());
  UdpClient udp(port());
  ASSERT_TRUE(tcp.Send("RDS DM00100.U 0001\r"));
  ASSERT_TRUE(udp.Send("RDS DM00100.U 0001\r"));
  EXPECT_EQ(tcp.ReceiveFor(100), "");
  EXPECT_EQ(tcp.Ask("RDS DM00200.U 0001\r"), "00002\r\n");
  EXPECT_EQ(udp.Ask("RDS DM00200.U 0001\r"), "00002\r\n");
  // The default time-out of 5000 ms leaves ample room for the rest of the 1500 ms.
  EXPECT_EQ(tcp.ReceiveLine(), "01234\r\n");
  EXPECT_EQ(udp.Receive().value_or(""), "01234\r\n");
}

TEST_F(SimulatorTest, DuplicatedReply) {
  simulator_.faults().Add(Rule(FaultKind::kDuplicate));
  UdpClient udp(port());
  ASSERT_TRUE(udp.Send("RDS DM00100.U 0001\r"));
  EXPECT_EQ(udp.Receive().value_or(""), "01234\r\n");
  EXPECT_EQ(udp.Receive().value_or(""), "01234\r\n");
  TcpClient tcp(port());
  ASSERT_TRUE(tcp.Send("ST T0001\r"));
  // Both copies may arrive together; ReceiveLine returns the first and keeps the second for the
  // next call.
  EXPECT_EQ(tcp.ReceiveLine(), "OK\r\n");
  EXPECT_EQ(tcp.ReceiveLine(), "OK\r\n");
}

TEST_F(SimulatorTest, ConnectionResetInsteadOfAReply) {
  simulator_.faults().Add(Rule(FaultKind::kReset));
  TcpClient tcp(port());
  ASSERT_TRUE(tcp.Send("RDS DM00100.U 0001\r"));
  // An abrupt reset is expected, which recv reports as an error; an orderly close would give 0
  // here.
  EXPECT_EQ(tcp.ReceiveFailure(), ECONNRESET);
  UdpClient udp(port());
  ASSERT_TRUE(udp.Send("RDS DM00100.U 0001\r"));
  // UDP has no connection to reset, so the client just gets no reply. The rule still counts as
  // applied, which makes two injected faults at the end.
  EXPECT_FALSE(udp.Receive(kSilenceMs));

  simulator_.faults().Clear();
  EXPECT_EQ(TcpClient(port()).Ask("RDS DM00100.U 0001\r"), "01234\r\n");
  EXPECT_EQ(simulator_.faults().Injected(FaultKind::kReset), 2u);
}

}  // namespace
}  // namespace velmosim
