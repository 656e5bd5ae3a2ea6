/*
 * Runs the simulated controller's threads and carries requests between the sockets and the request
 * handler. AcceptLoop starts a ServeConnection thread for an accepted TCP connection, while
 * ServeUdp handles datagrams on one thread. Both pass a request to Respond, which parses it,
 * chooses a fault, executes it and updates the statistics, and then they deliver the answer as the
 * fault demands. The loops wait in short polls and test stopping_ in between, and Stop joins the
 * threads before it closes the listener and the UDP socket.
 */
#include "sim/simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "sim/request_handler.h"

namespace velmosim {

namespace {

using Clock = std::chrono::steady_clock;

// Every wait of a server thread is at most this long, so that Stop is seen promptly.
constexpr int kPollMs = 50;
// Longer than any request the catalogue's limits allow; a longer line is refused whole.
constexpr size_t kMaxRequest = 8192;
constexpr size_t kMaxConnections = 64;
// Replies waiting to be sent later, per connection and for UDP.
constexpr size_t kMaxScheduled = 1024;
constexpr int kBindAttempts = 32;

// Replies to be sent at a time of their own: late and delayed replies, and the bytes of a split
// UDP reply (sent one by one, `splitMs` apart).
struct Scheduled {
  // Used by the UDP server only; a TCP connection sends late replies over its own socket.
  Endpoint to;
  std::string bytes;
  // 0 sends the bytes whole; any other value sends one byte and schedules the rest this much
  // later.
  uint32_t splitMs = 0;
};
using Schedule = std::multimap<Clock::time_point, Scheduled>;

// Drops the entry silently when the schedule is full, which bounds the memory it takes. Entries
// with the same due time keep their order of insertion.
void Add(Schedule* schedule, Clock::time_point due, Scheduled entry) {
  if (schedule->size() < kMaxScheduled) schedule->emplace(due, std::move(entry));
}

// Milliseconds until the first entry is due, at most kPollMs.
int PollTimeout(const Schedule& schedule) {
  if (schedule.empty()) return kPollMs;
  auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(schedule.begin()->first - Clock::now());
  // The cast drops fractions, so 1 is added: with 3.7 ms left the wait is 4, not 3, and the loop
  // does not wake early and spin. An entry 5 ms overdue gives 0, one due in 200 ms gives 50.
  return static_cast<int>(std::clamp<int64_t>(wait.count() + 1, 0, kPollMs));
}

std::string Printable(std::string_view bytes) {
  constexpr size_t kShown = 120;
  std::string text;
  for (char c : bytes.substr(0, kShown)) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      // Control bytes are escaped so that one request stays on one log line.
      text += "\\n";
    } else if (c < 0x20 || c > 0x7E) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      text += escaped;
    } else {
      text += c;
    }
  }
  if (bytes.size() > kShown) text += "...(" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

}  // namespace

// Owned by connections_ through a pointer, so its address holds while its thread uses it. The
// thread sets `done` as its last step, after which ReapConnections can join it without a long
// wait.
struct Simulator::Connection {
  Socket socket;
  std::thread thread;
  std::atomic<bool> done{false};
};

// What Respond hands to a transport: the reply with the fault already applied to its bytes, and
// the fault itself for its effect on delivery. Without a fault the reply is sent plainly.
struct Simulator::Answer {
  std::string reply;
  std::optional<FaultRule> fault;
};

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)), faults_(options_.seed) {}

Simulator::~Simulator() { Stop(); }

// Bind runs only when neither server thread exists. It writes its reason without a null check, so
// it gets a local string and the caller's pointer is tested here.
bool Simulator::Start(std::string* error) {
  std::string reason = "already running";
  if (acceptor_.joinable() || udpServer_.joinable() || !Bind(&reason)) {
    if (error != nullptr) *error = reason;
    return false;
  }
  // Cleared before the threads start, since a flag left set by an earlier Stop would end their
  // loops at once.
  stopping_ = false;
  if (listener_.valid()) acceptor_ = std::thread(&Simulator::AcceptLoop, this);
  if (udp_.valid()) udpServer_ = std::thread(&Simulator::ServeUdp, this);
  return true;
}

bool Simulator::Bind(std::string* error) {
  if (!options_.tcp && !options_.udp) {
    *error = "neither TCP nor UDP is enabled";
    return false;
  }
  // With port 0, TCP takes a free port and UDP must then get the same number. If it cannot, the
  // next round drops the TCP socket and tries afresh. A fixed port fails at the first error.
  for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
    uint16_t port = options_.port;
    Socket tcp;
    if (options_.tcp) {
      tcp = ListenTcp(port, error);
      if (!tcp.valid()) return false;
      port = LocalPort(tcp);
    }
    Socket udp;
    if (options_.udp) {
      udp = BindUdp(port, error);
      // The free TCP port chosen for port 0 may be taken for UDP: try another.
      if (!udp.valid() && options_.port == 0 && options_.tcp) continue;
      if (!udp.valid()) return false;
      port = LocalPort(udp);
    }
    // The members change only when both binds have succeeded, so a failed attempt leaves no
    // half-open server behind.
    listener_ = std::move(tcp);
    udp_ = std::move(udp);
    port_ = port;
    return true;
  }
  *error = "no port is free for both TCP and UDP";
  return false;
}

void Simulator::Stop() {
  {
    // The flag is set under the mutex that Pause waits with. Otherwise it could change between a
    // waiter's test and its sleep, and the notification would be missed.
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  // The acceptor goes first: once it has ended, no new connection can appear while the remaining
  // ones are reaped. The sockets are closed only after the threads that use them have been joined.
  if (acceptor_.joinable()) acceptor_.join();
  if (udpServer_.joinable()) udpServer_.join();
  ReapConnections(true);
  listener_.Close();
  udp_.Close();
  port_ = 0;
}

SimulatorStats Simulator::stats() const {
  std::lock_guard lock(statsMutex_);
  SimulatorStats stats = stats_;
  stats.faults = faults_.Injected();
  return stats;
}

bool Simulator::Pause(uint32_t ms) {
  std::unique_lock lock(stopMutex_);
  // wait_for returns the predicate's value, so a full wait gives false, which is negated to true.
  // If Stop has already been called, this returns at once.
  return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms),
                               [this] { return stopping_.load(); });
}

void Simulator::Log(std::string_view line) {
  std::lock_guard lock(logMutex_);
  options_.log(line);
}

// Joins and removes the connections that have finished, or every one when `all` is set. In that
// case stopping_ must already be set, or join would wait for the peers to leave.
void Simulator::ReapConnections(bool all) {
  std::lock_guard lock(connectionsMutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (all || (*it)->done) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void Simulator::AcceptLoop() {
  while (!stopping_) {
    ReapConnections(false);
    WaitResult ready = WaitReadable(listener_, kPollMs);
    // A failed poll returns at once, so without this pause the loop would spin.
    if (ready == WaitResult::kFailed) Pause(kPollMs);
    if (ready != WaitResult::kReady) continue;
    Socket socket = Accept(listener_);
    if (!socket.valid()) continue;
    std::lock_guard lock(connectionsMutex_);
    // Leaving this pass destroys the accepted socket, which closes the connection. Finished
    // connections count until the next reaping.
    if (connections_.size() >= kMaxConnections) {
      if (options_.log) Log("tcp: connection refused, too many open");
      continue;
    }
    {
      std::lock_guard statsLock(statsMutex_);
      ++stats_.tcpConnections;
    }
    auto connection = std::make_unique<Connection>();
    connection->socket = std::move(socket);
    Connection* serving = connection.get();
    connections_.push_back(std::move(connection));
    serving->thread = std::thread(&Simulator::ServeConnection, this, serving);
  }
}

// Does the work common to both transports. Called from several threads at once, so the statistics
// are updated under their mutex.
Simulator::Answer Simulator::Respond(std::string_view request, std::string_view peer) {
  ParseResult parsed = ParseRequest(request);
  Answer answer;
  // The fault is chosen before execution. A refused request is passed as null, since it has no
  // Request to match.
  answer.fault = faults_.Choose(parsed.request ? &*parsed.request : nullptr);
  if (answer.fault && answer.fault->kind == FaultKind::kError) {
    // The request is not executed in this case, so a write answered with an injected error leaves
    // the memory unchanged. With the other kinds it has taken effect, even if the reply is then
    // withheld.
    answer.reply = "E" + std::to_string(answer.fault->arg) + "\r\n";
  } else if (parsed.request) {
    answer.reply = ExecuteRequest(*parsed.request, memory_);
  } else {
    answer.reply = parsed.errorReply;
  }
  if (answer.fault) answer.reply = faults_.Apply(*answer.fault, std::move(answer.reply));
  {
    std::lock_guard lock(statsMutex_);
    ++stats_.requests;
    if (!parsed.request) {
      ++stats_.refused;
      stats_.lastRefused = request;
    }
  }
  if (options_.log) {
    std::string line =
        std::string(peer) + " <- " + Printable(request) + " -> " + Printable(answer.reply);
    if (answer.fault) line += " [" + std::string(FaultKindName(answer.fault->kind)) + "]";
    Log(line);
  }
  return answer;
}

// Cuts the byte stream into lines at CR and answers them in order. `pending`, `overlong` and
// `afterCr` outlive a single receive, so a request or its CR LF may arrive in pieces.
void Simulator::ServeConnection(Connection* connection) {
  const Socket& socket = connection->socket;
  Schedule late;
  std::string pending;
  bool overlong = false;
  bool afterCr = false;
  char buffer[4096];

  // Sends the reply as its fault says; false when the connection is to end.
  auto deliver = [&](const Answer& answer) {
    if (!answer.fault) return SendAll(socket, answer.reply);
    switch (answer.fault->kind) {
      case FaultKind::kDelay:
        // The delay blocks this connection's thread, so later requests on the same connection wait
        // too; other connections go on.
        return Pause(answer.fault->arg) && SendAll(socket, answer.reply);
      case FaultKind::kNoReply:
        return true;
      case FaultKind::kSplit:
        for (size_t i = 0; i < answer.reply.size(); ++i) {
          if (i != 0 && !Pause(answer.fault->arg)) return false;
          if (!SendAll(socket, std::string_view(answer.reply).substr(i, 1))) return false;
        }
        return true;
      case FaultKind::kLate:
        // Unlike a delay, this returns at once, so replies to later requests can overtake the late
        // one.
        Add(&late, Clock::now() + std::chrono::milliseconds(answer.fault->arg),
            {Endpoint{}, answer.reply, 0});
        return true;
      case FaultKind::kDuplicate:
        return SendAll(socket, answer.reply) && SendAll(socket, answer.reply);
      case FaultKind::kReset:
        connection->socket.Reset();
        return false;
      case FaultKind::kError:
      case FaultKind::kShort:
      case FaultKind::kGarble:
        return SendAll(socket, answer.reply);
    }
    return false;
  };

  bool open = true;
  while (open && !stopping_) {
    // Due replies go out before the next wait, whose time-out is then set by the first entry still
    // to come.
    while (open && !late.empty() && late.begin()->first <= Clock::now()) {
      open = SendAll(socket, late.begin()->second.bytes);
      late.erase(late.begin());
    }
    if (!open) break;
    WaitResult ready = WaitReadable(socket, PollTimeout(late));
    if (ready == WaitResult::kFailed) break;
    if (ready == WaitResult::kTimeout) continue;
    int received = Receive(socket, buffer, sizeof buffer);
    // 0 means that the peer has closed, a negative value an error; both end the connection and
    // drop its late replies.
    if (received <= 0) break;
    for (int i = 0; i < received && open; ++i) {
      char byte = buffer[i];
      // The LF of a CR LF belongs to the line already answered. Kept, it would start the next
      // request and get it refused. An LF anywhere else is stored and left to the parser.
      bool lfAfterCr = afterCr && byte == '\n';
      afterCr = byte == '\r';
      if (lfAfterCr) continue;
      if (byte != '\r') {
        if (pending.size() < kMaxRequest) {
          pending.push_back(byte);
        } else {
          overlong = true;
        }
        continue;
      }
      // An overlong line reaches the parser without its CR, so it is refused whole.
      if (!overlong) pending.push_back('\r');
      open = deliver(Respond(pending, "tcp"));
      pending.clear();
      overlong = false;
    }
  }
  // Has no effect after a reset fault, which has closed the socket already.
  connection->socket.Close();
  connection->done = true;
}

// Serves the peers from one thread, so it must not sleep for a fault: delayed and split replies go
// into the schedule, and other datagrams are answered meanwhile.
void Simulator::ServeUdp() {
  Schedule schedule;
  std::vector<char> buffer(65536);
  while (!stopping_) {
    while (!schedule.empty() && schedule.begin()->first <= Clock::now()) {
      auto due = schedule.extract(schedule.begin());
      Scheduled& entry = due.mapped();
      if (entry.splitMs == 0) {
        SendTo(udp_, entry.bytes, entry.to);
        continue;
      }
      SendTo(udp_, std::string_view(entry.bytes).substr(0, 1), entry.to);
      entry.bytes.erase(0, 1);
      if (!entry.bytes.empty()) {
        // The extracted node allows its key to be changed and is put back without a copy. Counting
        // from the due time avoids drift: a four-byte reply split by 5 ms is due at 0, 5, 10 and
        // 15 ms.
        due.key() += std::chrono::milliseconds(entry.splitMs);
        schedule.insert(std::move(due));
      }
    }
    WaitResult ready = WaitReadable(udp_, PollTimeout(schedule));
    if (ready == WaitResult::kFailed) Pause(kPollMs);
    if (ready != WaitResult::kReady) continue;
    Endpoint from;
    int received = ReceiveFrom(udp_, buffer.data(), static_cast<int>(buffer.size()), &from);
    // An empty datagram gives 0 and is no error; the parser refuses it and it gets a reply.
    if (received < 0) continue;
    Answer answer = Respond(std::string_view(buffer.data(), static_cast<size_t>(received)),
                            "udp " + EndpointText(from));
    if (!answer.fault) {
      SendTo(udp_, answer.reply, from);
      continue;
    }
    auto now = Clock::now();
    switch (answer.fault->kind) {
      case FaultKind::kDelay:
      case FaultKind::kLate:
        Add(&schedule, now + std::chrono::milliseconds(answer.fault->arg),
            {from, std::move(answer.reply), 0});
        break;
      case FaultKind::kSplit:
        // At least 1 ms, because a splitMs of 0 marks a reply that is sent whole.
        Add(&schedule, now,
            {from, std::move(answer.reply), std::max<uint32_t>(answer.fault->arg, 1)});
        break;
      case FaultKind::kNoReply:
      // UDP has no connection to reset, so the reply is simply withheld.
      case FaultKind::kReset:
        break;
      case FaultKind::kDuplicate:
        SendTo(udp_, answer.reply, from);
        SendTo(udp_, answer.reply, from);
        break;
      case FaultKind::kError:
      case FaultKind::kShort:
      case FaultKind::kGarble:
        SendTo(udp_, answer.reply, from);
        break;
    }
  }
}

}  // namespace velmosim
