// UDP requests carry no sequence number, so a late or duplicated answer to one request looks like
// the answer to the next request of the same form. The network library sends every request from a
// new port, so that such an answer never arrives. A peer socket of the test's own plays the
// station.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "driver/network_library.h"
#include "tests/host/net/loopback_servers.h"

namespace {

class Peer {
 public:
  Peer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~Peer() { ::close(fd_); }

  uint16_t port() const { return port_; }

  // The next request and where it came from; an empty text when none comes in time.
  std::string Receive(sockaddr_in* from) {
    pollfd watched{fd_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(nettest::kPatience.count() * 1000)) <= 0) return "";
    char bytes[256];
    socklen_t size = sizeof(*from);
    ssize_t n = ::recvfrom(fd_, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(from), &size);
    return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : "";
  }

  void Send(const std::string& bytes, const sockaddr_in& to) {
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof(to));
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

int32_t Send(int32_t socket, uint16_t port, const std::string& bytes) {
  return NetUdpSendTo(socket, u"127.0.0.1", port, reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<uint16_t>(bytes.size()));
}

// The next datagram, or an empty text when none comes within the patience.
std::string ReceiveDatagram(int32_t socket) {
  auto giveUp = std::chrono::steady_clock::now() + nettest::kPatience;
  uint8_t buffer[256];
  while (std::chrono::steady_clock::now() < giveUp) {
    HostChar source[64] = {};
    int32_t port = 0;
    int32_t n = NetUdpReceiveFrom(socket, source, &port, buffer, sizeof(buffer), nullptr);
    if (n > 0) return std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
  }
  return "";
}

class UdpLateReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    socket = NetUdpOpen(nullptr);
    ASSERT_NE(socket, 0);
  }
  void TearDown() override { NetUdpClose(socket); }

  int32_t socket = 0;
  Peer peer;
};

// A first request, answered in time or not; a second one, during whose wait the station sends the
// first request's answer (late, or once more) and then the second's. Only the second's arrives.
TEST_F(UdpLateReplyTest, AnswerToAnEarlierRequestNeverArrives) {
  struct Case {
    const char* name;
    bool firstAnsweredInTime;
  };
  const Case cases[] = {{"late answer", false}, {"duplicated answer", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sockaddr_in first{};
    sockaddr_in second{};
    ASSERT_EQ(Send(socket, peer.port(), "RDS DM00100.U 0001\r"), 0);
    ASSERT_EQ(peer.Receive(&first), "RDS DM00100.U 0001\r");
    if (c.firstAnsweredInTime) {
      peer.Send("00100\r\n", first);
      ASSERT_EQ(ReceiveDatagram(socket), "00100\r\n");
    } else {
      uint8_t buffer[16];
      EXPECT_EQ(NetUdpReceiveFrom(socket, nullptr, nullptr, buffer, sizeof(buffer), nullptr), 0);
    }

    ASSERT_EQ(Send(socket, peer.port(), "RDS DM00200.U 0001\r"), 0);
    ASSERT_EQ(peer.Receive(&second), "RDS DM00200.U 0001\r");
    EXPECT_NE(first.sin_port, second.sin_port);
    peer.Send("00100\r\n", first);
    peer.Send("00200\r\n", second);
    EXPECT_EQ(ReceiveDatagram(socket), "00200\r\n");
  }
}

}  // namespace
