// Small servers on 127.0.0.1 that stand in for a controller in the network library's tests: a TCP
// server that answers every request (the bytes up to a carriage return) with a scripted reply, and
// a UDP responder. Each runs one thread of its own that stops when the server is destroyed; the
// test thread scripts and inspects them under their mutex. Every wait is bounded.
#ifndef VELMO_TESTS_HOST_NET_LOOPBACK_SERVERS_H_
#define VELMO_TESTS_HOST_NET_LOOPBACK_SERVERS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// How long a test waits for a server to reach a state before it gives up.
inline constexpr std::chrono::seconds kPatience{10};

// What the TCP server does with one request.
struct TcpStep {
  std::string reply = "OK\r\n";  // Empty: no reply.
  bool bytePerWrite = false;     // Writes the reply one byte at a time, with short pauses.
  bool closeAfter = false;       // Closes the connection after the reply.
  std::string later;             // Written in a write of its own after the reply.
};

class TcpScriptServer {
 public:
  TcpScriptServer();
  ~TcpScriptServer();

  uint16_t port() const { return port_; }

  // Steps for the coming requests, in order; a request beyond them gets the default step.
  void Script(std::vector<TcpStep> steps);
  // Writes `bytes` on the index-th accepted connection (0 is the first).
  void WriteTo(size_t connection, const std::string& bytes);
  // Closes every connection from the server's side.
  void CloseConnections();

  // Waits until `ready` holds under the server's lock; false after kPatience.
  bool WaitUntil(const std::function<bool()>& ready);

  int accepted() const { return accepted_; }
  int closedByClient() const { return closedByClient_; }
  int laterWritten() const { return laterWritten_; }
  std::vector<std::string> requests() const;

 private:
  struct Connection {
    int fd;
    std::string pending;
  };

  void Run();
  void Serve(Connection& connection);

  int listenFd_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Connection> connections_;  // Every accepted one; fd -1 once closed.
  std::deque<TcpStep> steps_;
  std::vector<std::string> requests_;
  std::atomic<int> accepted_{0};
  std::atomic<int> closedByClient_{0};
  std::atomic<int> laterWritten_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Answers every datagram from its source with "R:" and the datagram, or with the scripted replies.
class UdpResponder {
 public:
  UdpResponder();
  ~UdpResponder();

  uint16_t port() const { return port_; }

  // Datagrams for the coming requests, one list per request, sent in order.
  void Script(std::vector<std::vector<std::string>> replies);
  bool WaitUntil(const std::function<bool()>& ready);
  int sent() const { return sent_; }

 private:
  void Run();

  int fd_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::string>> replies_;
  std::atomic<int> sent_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (TCP or UDP as `type` says).
uint16_t ClosedPort(int type);

}  // namespace nettest

#endif  // VELMO_TESTS_HOST_NET_LOOPBACK_SERVERS_H_
