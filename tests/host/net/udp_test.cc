// The UDP side of the network library against a responder on loopback: the exchange with the
// source reported, stale datagrams discarded before a send, the receive's quiet and error
// answers, and the time-out of each socket.
#include <sys/socket.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "driver/network_library.h"
#include "host/net/hostnet.h"
#include "tests/host/net/loopback_servers.h"

namespace {

using nettest::UdpResponder;

// Put into the status word before a receive, so that a call which leaves the word alone can be
// told from one that writes any other value, 0 included.
constexpr int32_t kUntouched = 4242;

struct Received {
  int32_t length = 0;
  std::string bytes;
  std::u16string source;
  int32_t sourcePort = 0;
  int32_t status = kUntouched;
};

// Makes a single receive call, which may come back with nothing. The capacity goes to the library
// unchanged, while the buffer itself has at least one byte.
Received ReceiveOnce(int32_t socket, int32_t capacity = 6001) {
  Received out;
  // Zeroed, so that the source reads as an empty text when the library writes none.
  HostChar source[64] = {};
  std::string buffer(static_cast<size_t>(capacity > 0 ? capacity : 1), '\0');
  out.length = NetUdpReceiveFrom(socket, source, &out.sourcePort,
                                 reinterpret_cast<uint8_t*>(buffer.data()), capacity, &out.status);
  // Only a positive length is used for the copy; a negative one would turn into a huge size.
  if (out.length > 0) out.bytes = buffer.substr(0, static_cast<size_t>(out.length));
  out.source = source;
  return out;
}

// Receives until a datagram comes or the patience runs out.
Received ReceiveDatagram(int32_t socket) {
  // A receive may return before the reply is there, so empty and failed results are both retried.
  // When the patience runs out, the last such result is returned and the caller's comparison
  // fails.
  auto giveUp = std::chrono::steady_clock::now() + nettest::kPatience;
  Received out;
  while (out.length <= 0 && std::chrono::steady_clock::now() < giveUp) out = ReceiveOnce(socket);
  return out;
}

// The length is passed in 16 bits, so a text of more than 65535 bytes would be sent with a wrapped
// length.
int32_t SendTo(int32_t socket, const char16_t* address, int32_t port, const std::string& bytes) {
  return NetUdpSendTo(socket, address, port, reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<uint16_t>(bytes.size()));
}

class UdpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    socket = NetUdpOpen(nullptr);
    ASSERT_NE(socket, 0);
  }
  void TearDown() override { NetUdpClose(socket); }

  int32_t socket = 0;
  UdpResponder responder;
};

// The destination may be a name, but the source is reported in numeric form. The reply is "R:" and
// the 7 bytes of the request, 9 in all.
TEST_F(UdpTest, ExchangesADatagramAndReportsItsSourceAsNumericText) {
  for (const char16_t* address : {u"127.0.0.1", u"localhost"}) {
    ASSERT_EQ(SendTo(socket, address, responder.port(), "RD DM0\r"), 0);
    Received reply = ReceiveDatagram(socket);
    EXPECT_EQ(reply.bytes, "R:RD DM0\r");
    EXPECT_EQ(reply.length, 9);
    EXPECT_EQ(reply.source, u"127.0.0.1");
    EXPECT_EQ(reply.sourcePort, responder.port());
    EXPECT_EQ(reply.status, kUntouched);
  }
}

TEST_F(UdpTest, DiscardsQueuedDatagramsBeforeASend) {
  // One request brings three datagrams, of which the test reads only the first; the other two stay
  // queued on the socket.
  responder.Script({{"OK\r\n", "E0\r\n", "stale\r\n"}});
  ASSERT_EQ(SendTo(socket, u"127.0.0.1", responder.port(), "WR DM0 1\r"), 0);
  // Without this wait the last two could still be unsent when the next request goes out, and there
  // would be nothing to discard.
  ASSERT_TRUE(responder.WaitUntil([&] { return responder.sent() == 3; }));
  EXPECT_EQ(ReceiveDatagram(socket).bytes, "OK\r\n");

  ASSERT_EQ(SendTo(socket, u"127.0.0.1", responder.port(), "RD DM0\r"), 0);
  // The script is used up, so the responder echoes. Reading "E0" or "stale" here would mean that
  // the send had left old datagrams in the queue.
  EXPECT_EQ(ReceiveDatagram(socket).bytes, "R:RD DM0\r");
}

TEST_F(UdpTest, ReportsNothingQuietlyWhenNoUsableDatagramCame) {
  // Nobody listens on the port: nothing comes back, and the receive says so without a code.
  ASSERT_EQ(SendTo(socket, u"127.0.0.1", nettest::ClosedPort(SOCK_DGRAM), "RD DM0\r"), 0);
  // A closed port may be answered with an ICMP error that the system reports on the socket; the
  // receive must still give length 0 and leave the status alone.
  Received nothing = ReceiveOnce(socket);
  EXPECT_EQ(nothing.length, 0);
  EXPECT_EQ(nothing.status, kUntouched);
  EXPECT_EQ(nothing.source, u"");

  // A datagram longer than the buffer is not a reply that can be used.
  responder.Script({{std::string(100, '7')}});
  ASSERT_EQ(SendTo(socket, u"127.0.0.1", responder.port(), "RD DM0\r"), 0);
  // Makes sure that the datagram has been sent, so that the length 0 below comes from its 100
  // bytes not fitting into 16 and not from an early receive.
  ASSERT_TRUE(responder.WaitUntil([&] { return responder.sent() == 1; }));
  Received truncated = ReceiveOnce(socket, 16);
  EXPECT_EQ(truncated.length, 0);
  EXPECT_EQ(truncated.status, kUntouched);
}

TEST_F(UdpTest, ReceiveReportsRealErrorsInTheStatusWord) {
  struct Case {
    const char* name;
    bool openSocket;
    bool buffer;
    int32_t capacity;
    int32_t code;
  };
  const Case cases[] = {
      {"unknown socket", false, true, 16, kNetStatusUnknownSocket},
      {"no buffer", true, false, 16, kNetStatusBadArgument},
      {"capacity zero", true, true, 0, kNetStatusBadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t buffer[16];
    int32_t status = kUntouched;
    // The source and port pointers may be null. 9999 serves as a handle that was never opened.
    int32_t n = NetUdpReceiveFrom(c.openSocket ? socket : 9999, nullptr, nullptr,
                                  c.buffer ? buffer : nullptr, c.capacity, &status);
    EXPECT_EQ(status, c.code);
    EXPECT_LE(n, 0);
  }
}

TEST_F(UdpTest, SendToRefusesWhatItCannotSend) {
  struct Case {
    int32_t socket;
    const char16_t* address;
    int32_t port;
  };
  // The port 65536 above the responder's would reach it if cut to 16 bits: 70536 would become
  // 5000. The hexadecimal address would reach it too if read the way classic resolvers do.
  const Case cases[] = {
      {9999, u"127.0.0.1", responder.port()},
      {socket, u"127.0.0.1", 0},
      {socket, u"127.0.0.1", 65536 + responder.port()},
      {socket, u"0x7f.0.0.1", responder.port()},
      {socket, u"", responder.port()},
  };
  for (const Case& c : cases) EXPECT_NE(SendTo(c.socket, c.address, c.port, "RD DM0\r"), 0);
}

// A new socket starts at 1000, and setting 0 brings that value back. Changing one socket leaves
// the other as it was.
TEST_F(UdpTest, EachSocketHasItsOwnTimeOut) {
  int32_t second = NetUdpOpen(nullptr);
  ASSERT_NE(second, 0);
  ASSERT_NE(second, socket);
  EXPECT_EQ(NetUdpTimeout(socket), 1000u);
  NetUdpSetParameter(socket, 250);
  EXPECT_EQ(NetUdpTimeout(socket), 250u);
  EXPECT_EQ(NetUdpTimeout(second), 1000u);
  NetUdpSetParameter(socket, 0);
  EXPECT_EQ(NetUdpTimeout(socket), 1000u);

  NetUdpClose(second);
  // A closed handle reports 0, which no open socket does here, and sending on it is refused.
  EXPECT_EQ(NetUdpTimeout(second), 0u);
  EXPECT_NE(SendTo(second, u"127.0.0.1", responder.port(), "RD DM0\r"), 0);
  NetUdpSetParameter(0, 100);  // Harmless, as the driver does after a failed open.
}

}  // namespace
