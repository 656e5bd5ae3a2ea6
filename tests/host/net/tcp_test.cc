// The TCP side of the network library against a scripted server on loopback: connection reuse
// and reconnection, the reply fed byte by byte to the callback, and every way an exchange ends.
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/network_library.h"
#include "tests/host/net/loopback_servers.h"

namespace {

using nettest::TcpScriptServer;
using nettest::TcpStep;

// Stands in for the driver's callback: records every byte and answers 1 once the reply reads
// "OK" ... CR LF. Any call after that answer is counted apart.
struct Recorder {
  std::vector<int32_t> values;
  int callsAfterComplete = 0;
  bool complete = false;

  std::string Text() const { return std::string(values.begin(), values.end()); }
};

Recorder recorder;

int32_t VELMO_CALL RecordByte(int32_t /*ignored*/, int32_t value) {
  if (recorder.complete) {
    ++recorder.callsAfterComplete;
    return 1;
  }
  recorder.values.push_back(value);
  std::string text = recorder.Text();
  recorder.complete =
      text.rfind("OK", 0) == 0 && text.size() >= 4 && text.compare(text.size() - 2, 2, "\r\n") == 0;
  return recorder.complete ? 1 : 0;
}

std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return narrow;
}

TcpStep Answer(std::string reply) {
  TcpStep step;
  step.reply = std::move(reply);
  return step;
}

TcpStep AnswerAndClose(std::string reply) {
  TcpStep step = Answer(std::move(reply));
  step.closeAfter = true;
  return step;
}

int32_t Send(int32_t handle, const std::string& request) {
  recorder = Recorder();
  int32_t result = 0;
  return NetTcpSend(handle, reinterpret_cast<const uint8_t*>(request.data()),
                    static_cast<uint16_t>(request.size()), &result);
}

class TcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetTcpStart();
    NetTcpSetParameter(10000);
    NetSetReceiveCallback(&RecordByte);
  }
  void TearDown() override {
    NetTcpStop();
    NetSetReceiveCallback(nullptr);
  }

  int32_t ConnectToServer() { return NetTcpConnect(u"127.0.0.1", server.port()); }

  TcpScriptServer server;
};

TEST_F(TcpTest, ReusesAHealthyConnectionAndReconnectsAfterThePeerClosed) {
  int32_t handle = ConnectToServer();
  ASSERT_NE(handle, 0);
  EXPECT_EQ(ConnectToServer(), handle);
  ASSERT_EQ(Send(handle, "RD DM0\r"), 0);
  EXPECT_EQ(ConnectToServer(), handle);
  EXPECT_EQ(server.accepted(), 1);

  server.CloseConnections();
  // The handle of an address and port stays the same; the connection behind it is new.
  EXPECT_EQ(ConnectToServer(), handle);
  ASSERT_EQ(Send(handle, "RD DM1\r"), 0);
  EXPECT_EQ(recorder.Text(), "OK\r\n");
  EXPECT_EQ(server.accepted(), 2);
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"RD DM0\r", "RD DM1\r"}));

  TcpScriptServer other;
  int32_t otherHandle = NetTcpConnect(u"127.0.0.1", other.port());
  EXPECT_NE(otherHandle, 0);
  EXPECT_NE(otherHandle, handle);
}

TEST_F(TcpTest, FeedsEveryReplyByteAndStopsAtTheCallbacksAnswerOne) {
  // Bytes after the complete reply, in the same write and in a later one, never reach the
  // callback: not in this exchange and not in the next.
  server.Script({{"OK \xFE\r\nXY", /*bytePerWrite=*/true, /*closeAfter=*/false, "LATE\r\n"},
                 Answer("OK\r\n")});
  int32_t handle = ConnectToServer();
  ASSERT_EQ(Send(handle, "ST R0\r"), 0);
  EXPECT_EQ(recorder.values, (std::vector<int32_t>{'O', 'K', ' ', 0xFE, '\r', '\n'}));
  EXPECT_EQ(recorder.callsAfterComplete, 0);

  ASSERT_TRUE(server.WaitUntil([&] { return server.laterWritten() == 1; }));
  ASSERT_EQ(NetTcpConnect(u"127.0.0.1", server.port()), handle);
  ASSERT_EQ(Send(handle, "RS R0\r"), 0);
  EXPECT_EQ(recorder.Text(), "OK\r\n");
  EXPECT_EQ(server.accepted(), 1);
}

TEST_F(TcpTest, FailsWhenTheReplyEndsWithoutTheCallbacksApprovalOrThePeerCloses) {
  struct Case {
    const char* name;
    TcpStep step;
    std::string fed;
  };
  const Case cases[] = {
      {"error reply", Answer("E1\r\n"), "E1\r\n"},
      {"line feed, more bytes behind it", Answer("NG\nOK\r\n"), "NG\n"},
      {"peer closes mid reply", AnswerAndClose("O"), "O"},
      {"peer closes without a reply", AnswerAndClose(""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script({c.step});
    int closedBefore = server.closedByClient();
    int32_t handle = ConnectToServer();
    ASSERT_NE(handle, 0);
    // The time-out is a minute: ending before half of it shows that nothing waited for it.
    NetTcpSetParameter(60000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(Send(handle, "WR DM0 1\r"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(recorder.Text(), c.fed);
    if (!c.step.closeAfter) {
      EXPECT_TRUE(server.WaitUntil([&] { return server.closedByClient() == closedBefore + 1; }))
          << "the connection stays open after a failure";
    }
  }
}

TEST_F(TcpTest, TimeOutClosesTheConnectionSoALateReplyNeverAnswersTheNextRequest) {
  server.Script({Answer(""), Answer("OK\r\n")});
  NetTcpSetParameter(300);
  int32_t handle = ConnectToServer();
  ASSERT_EQ(Send(handle, "RD DM0\r"), 1);
  EXPECT_TRUE(recorder.values.empty());
  ASSERT_TRUE(server.WaitUntil([&] { return server.closedByClient() == 1; }));

  server.WriteTo(0, "OK late\r\n");
  NetTcpSetParameter(10000);
  ASSERT_EQ(ConnectToServer(), handle);
  ASSERT_EQ(Send(handle, "RD DM1\r"), 0);
  EXPECT_EQ(recorder.Text(), "OK\r\n");
  EXPECT_EQ(server.accepted(), 2);
}

TEST_F(TcpTest, ConnectGivesZeroWhenTheAddressDoesNotNameThisPeerExactly) {
  uint16_t live = server.port();
  struct Case {
    const char16_t* address;
    int32_t port;
  };
  // Most of these would reach the live server if they were read the way classic resolvers read
  // numbers (127.1, octal, hexadecimal) or trimmed.
  const Case cases[] = {
      {u"127.0.0.1", nettest::ClosedPort(SOCK_STREAM)},
      {u"127.0.0.1", 0},
      {u"127.0.0.1", -1},
      {u"127.0.0.1", 65536 + live},
      {u"", live},
      {u"127.1", live},
      {u"0177.0.0.1", live},
      {u"0x7f.0.0.1", live},
      {u"2130706433", live},
      {u" 127.0.0.1", live},
      {u"127.0.0.1 ", live},
      {u"127.0.0.256", live},
      {u"l\u00F6calhost", live},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Narrow(c.address) << " port " << c.port);
    EXPECT_EQ(NetTcpConnect(c.address, c.port), 0);
  }
  EXPECT_NE(NetTcpConnect(u"localhost", live), 0);
}

TEST_F(TcpTest, SendRefusesAnUnknownHandleAndAMissingCallback) {
  EXPECT_NE(Send(12345, "RD DM0\r"), 0);
  int32_t handle = ConnectToServer();
  NetSetReceiveCallback(nullptr);
  EXPECT_NE(Send(handle, "RD DM0\r"), 0);
}

TEST_F(TcpTest, StopClosesEveryConnectionAndStartBringsTheLibraryBack) {
  TcpScriptServer other;
  ASSERT_NE(ConnectToServer(), 0);
  ASSERT_NE(NetTcpConnect(u"127.0.0.1", other.port()), 0);
  ASSERT_TRUE(server.WaitUntil([&] { return server.accepted() == 1; }));
  ASSERT_TRUE(other.WaitUntil([&] { return other.accepted() == 1; }));

  NetTcpStop();
  NetTcpStop();
  EXPECT_TRUE(server.WaitUntil([&] { return server.closedByClient() == 1; }));
  EXPECT_TRUE(other.WaitUntil([&] { return other.closedByClient() == 1; }));
  EXPECT_EQ(ConnectToServer(), 0);

  NetTcpStart();
  int32_t handle = ConnectToServer();
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Send(handle, "RD DM0\r"), 0);
}

}  // namespace
