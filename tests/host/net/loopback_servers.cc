/*
 * Runs a TCP server and a UDP responder on loopback ports, each on its own thread, answering
 * requests from a script that a test sets beforehand. The TCP side splits the incoming stream at
 * carriage returns and uses up one step per request, whichever connection it came on; the UDP side
 * uses up one list of answers per datagram. Script, connections and recorded requests are shared
 * with the test under a mutex, and each round of work ends by waking those who wait for a
 * condition.
 */
#include "tests/host/net/loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace nettest {
namespace {

// Limits how long a thread sleeps before it looks at stop_ again, and how late a newly accepted
// connection may come under watch.
constexpr int kPollMs = 10;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Binds to port 0, so the system picks a free port, which getsockname then reads back. Failure
// aborts; the caller owns the descriptor.
int BoundSocket(int type, uint16_t* port) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof(address);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::abort();
  }
  *port = ntohs(address.sin_port);
  return fd;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client
    // into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;  // The client has gone; what it missed is its own affair.
    done += static_cast<size_t>(n);
  }
}

template <typename Ready>
bool WaitOn(std::mutex& mutex, std::condition_variable& changed, Ready ready) {
  std::unique_lock<std::mutex> lock(mutex);
  // The condition is evaluated with the mutex held, so it must not call a member that locks it,
  // such as requests(). On timeout the result is the condition's last value.
  return changed.wait_for(lock, kPatience, ready);
}

}  // namespace

TcpScriptServer::TcpScriptServer() {
  listenFd_ = BoundSocket(SOCK_STREAM, &port_);
  if (::listen(listenFd_, 8) != 0) std::abort();
  thread_ = std::thread([this] { Run(); });
}

TcpScriptServer::~TcpScriptServer() {
  stop_ = true;
  // The thread uses the descriptors, so it must have ended before they are closed.
  thread_.join();
  for (Connection& connection : connections_) {
    if (connection.fd >= 0) ::close(connection.fd);
  }
  ::close(listenFd_);
}

void TcpScriptServer::Script(std::vector<TcpStep> steps) {
  std::lock_guard<std::mutex> lock(mutex_);
  steps_.assign(steps.begin(), steps.end());
}

void TcpScriptServer::WriteTo(size_t connection, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Connections are numbered in order of acceptance. Closed ones stay in the list with descriptor
  // -1, so the numbers do not shift.
  if (connection < connections_.size() && connections_[connection].fd >= 0) {
    WriteAll(connections_[connection].fd, bytes);
  }
}

void TcpScriptServer::CloseConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Connection& connection : connections_) {
    if (connection.fd < 0) continue;
    // The server thread may be polling the descriptor, which would put the close, and with it
    // the end of the stream, off until the poll returns; a shutdown takes effect at once.
    ::shutdown(connection.fd, SHUT_RDWR);
    ::close(connection.fd);
    connection.fd = -1;
  }
}

bool TcpScriptServer::WaitUntil(const std::function<bool()>& ready) {
  return WaitOn(mutex_, changed_, ready);
}

std::vector<std::string> TcpScriptServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TcpScriptServer::Run() {
  while (!stop_) {
    // The listener is always entry 0. The mutex is free during the poll so that the test can
    // script, write or close meanwhile.
    std::vector<pollfd> watched{{listenFd_, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Connection& connection : connections_) {
        if (connection.fd >= 0) watched.push_back({connection.fd, POLLIN, 0});
      }
    }
    if (::poll(watched.data(), watched.size(), kPollMs) <= 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if ((watched[0].revents & POLLIN) != 0) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        connections_.push_back({fd, ""});
        ++accepted_;
      }
    }
    for (size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      for (Connection& connection : connections_) {
        // Looked up again by descriptor, since the list may have grown or a connection been closed
        // since the snapshot.
        if (connection.fd == watched[i].fd) Serve(connection);
      }
    }
    changed_.notify_all();
  }
}

// Called with the mutex held, which also covers the pauses below, so the test's own calls wait
// until the step is done.
void TcpScriptServer::Serve(Connection& connection) {
  char bytes[256];
  ssize_t n = ::recv(connection.fd, bytes, sizeof(bytes), 0);
  if (n <= 0) {
    ::close(connection.fd);
    connection.fd = -1;
    ++closedByClient_;
    return;
  }
  connection.pending.append(bytes, static_cast<size_t>(n));
  // A request may arrive in pieces or several at once: "A\rB" yields the request "A\r" and keeps
  // "B" for the next read. A step that closes the connection ends the loop, leaving further
  // requests unanswered.
  for (size_t end;
       connection.fd >= 0 && (end = connection.pending.find('\r')) != std::string::npos;) {
    requests_.push_back(connection.pending.substr(0, end + 1));
    connection.pending.erase(0, end + 1);
    TcpStep step;
    if (!steps_.empty()) {
      step = steps_.front();
      steps_.pop_front();
    }
    if (step.bytePerWrite) {
      for (char c : step.reply) {
        WriteAll(connection.fd, std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    } else {
      WriteAll(connection.fd, step.reply);
    }
    if (!step.later.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      WriteAll(connection.fd, step.later);
      ++laterWritten_;
    }
    if (step.closeAfter) {
      ::close(connection.fd);
      connection.fd = -1;
    }
  }
}

UdpResponder::UdpResponder() {
  fd_ = BoundSocket(SOCK_DGRAM, &port_);
  thread_ = std::thread([this] { Run(); });
}

UdpResponder::~UdpResponder() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

void UdpResponder::Script(std::vector<std::vector<std::string>> replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_.assign(replies.begin(), replies.end());
}

bool UdpResponder::WaitUntil(const std::function<bool()>& ready) {
  return WaitOn(mutex_, changed_, ready);
}

void UdpResponder::Run() {
  while (!stop_) {
    pollfd watched{fd_, POLLIN, 0};
    if (::poll(&watched, 1, kPollMs) <= 0) continue;
    char bytes[2048];
    sockaddr_in from{};
    socklen_t size = sizeof(from);
    ssize_t n = ::recvfrom(fd_, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a script the datagram comes back behind a prefix: "AB" is answered with "R:AB".
    std::vector<std::string> answers{"R:" + std::string(bytes, static_cast<size_t>(n))};
    if (!replies_.empty()) {
      // An empty list means no answer at all, and several entries go out as separate datagrams.
      answers = replies_.front();
      replies_.pop_front();
    }
    for (const std::string& answer : answers) {
      ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
      ++sent_;
    }
    changed_.notify_all();
  }
}

// Yields a port that was free a moment ago and has no socket of ours on it. Nothing reserves it
// afterwards.
uint16_t ClosedPort(int type) {
  uint16_t port = 0;
  ::close(BoundSocket(type, &port));
  return port;
}

}  // namespace nettest
