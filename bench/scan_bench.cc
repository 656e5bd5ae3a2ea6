// Whole scans over loopback against an in-process velmo-sim, over TCP and over UDP. The driver
// reads groups of 10, 100 and 1,000 "DM" words through its entry points (libvelmo with hostnet and
// hostsupport); beside it a raw-socket client sends the same requests and only reads the replies
// (the limit of one request at a time on this machine), and another client sends one request per
// tag (what a driver without planning does). The three run in batches that take turns for a number
// of rounds, on a processor of their own beside the simulator's; a client's rate is one over the
// median time of its scans. Prints one "scan:" line per case, then the table, which also gives the
// processor time that the driver's and the raw client's thread spend per scan: the driver's own
// cost, which the simulator's speed on the day does not change.
//
//   velmo_scan_bench [--rounds N] [--batch-ms MS] [--transport tcp|udp] [--tags N]
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/raw_client.h"
#include "driver/entry_points.h"
#include "driver/host_records.h"
#include "host/net/hostnet.h"
#include "sim/simulator.h"

namespace velmo::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kReplyTimeoutMs = 5000;
constexpr int kTagCounts[] = {10, 100, 1000};
constexpr double kLimitGoal = 0.9;
constexpr uint16_t kTagValue = 0x1234;  // Of every word that the scans read.

struct Options {
  int rounds = 25;
  int batchMs = 20;
  std::string transport;  // Only this transport when set (for a profiler's run).
  int tags = 0;           // Only groups of this size when not 0.
};

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The driver as the host drives it: one read group of `tags` words from DM0, started and
// finished through the entry points.
class DriverScan {
 public:
  DriverScan(uint16_t port, int tags)
      : station_(Wide("127.0.0.1:" + std::to_string(port))), values_(tags) {
    for (int i = 0; i < tags; ++i) texts_.push_back(Wide(std::to_string(i)));
    for (const std::u16string& text : texts_)
      items_.push_back(reinterpret_cast<intptr_t>(text.c_str()));
  }

  bool operator()() {
    int32_t startStatus = -1;
    int32_t finishStatus = -1;
    int32_t started = UDrvReadGroupStartW(station_.c_str(), u"DM0", items_.data(),
                                          static_cast<int32_t>(items_.size()), &startStatus);
    UDrvReadGroupFinishW(values_.data(), 0, &finishStatus);
    return started == 1 && startStatus == 0 && finishStatus == 0;
  }

  // Whether every tag holds the value `word` after the last scan.
  bool ValuesAre(int32_t word) const {
    return std::all_of(values_.begin(), values_.end(), [word](const ValueRecord& value) {
      return value.kind == ValueKindInteger && value.value.integer == word;
    });
  }

 private:
  std::u16string station_;
  std::vector<std::u16string> texts_;
  std::vector<intptr_t> items_;
  std::vector<ValueRecord> values_;
};

bool OpenDriver(bool tcp) {
  OpenRecord record{};
  record.parameter = kReplyTimeoutMs;
  std::memcpy(record.transportName, tcp ? u"TCP" : u"UDP", 4 * sizeof(char16_t));
  HostChar version[8]{};
  int32_t status = -1;
  return UDrvOpenW(0, &record, version, &status) == 1 && status == 0;
}

// The request text of a velmo-sim log line: "<peer> <- <request> -> <reply>", escaped.
std::string RequestOfLogLine(std::string_view line) {
  size_t from = line.find(" <- ");
  size_t to = line.find(" -> ");
  if (from == std::string_view::npos || to == std::string_view::npos || to < from) return {};
  std::string_view escaped = line.substr(from + 4, to - from - 4);
  std::string request;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == 'r') {
      request += '\r';
      ++i;
    } else {
      request += escaped[i];
    }
  }
  return request;
}

// The requests of one driver scan, as a velmo-sim of their own logs them.
std::vector<std::string> RecordDriverRequests(int tags) {
  std::mutex mutex;
  std::vector<std::string> requests;
  velmosim::SimulatorOptions options;
  options.port = 0;
  options.log = [&](std::string_view line) {
    std::lock_guard lock(mutex);
    requests.push_back(RequestOfLogLine(line));
  };
  velmosim::Simulator recorder(options);
  if (!recorder.Start()) return {};
  DriverScan scan(recorder.port(), tags);
  bool good = scan();
  recorder.Stop();
  if (!good) return {};
  return requests;
}

// Processor time of the calling thread, in the system and on its own: what a client spends of its
// own per scan, whatever the simulator's share of the round trip.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct ScanTimes {
  std::vector<double> seconds;  // Of each scan.
  double cpuSeconds = 0;        // Of all scans together.
};

// Runs `batch` scans and adds their times to `times`; false when a scan failed.
bool TimeScans(const std::function<bool()>& scan, int batch, ScanTimes* times) {
  double cpuStart = ThreadCpuSeconds();
  for (int i = 0; i < batch; ++i) {
    auto start = Clock::now();
    if (!scan()) return false;
    times->seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  times->cpuSeconds += ThreadCpuSeconds() - cpuStart;
  return true;
}

// Scans that take about `ms` milliseconds, from a short trial run.
int BatchFor(const std::function<bool()>& scan, int ms) {
  auto start = Clock::now();
  int scans = 0;
  while (Clock::now() - start < std::chrono::milliseconds(std::max(ms / 4, 5)) && scans < 100000) {
    if (!scan()) return 0;
    ++scans;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return std::max(1, static_cast<int>(scans / seconds * ms / 1000));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Result {
  const char* transport;
  int tags;
  double requests;
  double driverRate;
  double rawRate;
  double perTagRate;
  double limitRatio;
  double perTagRatio;
  double driverCpuUs;  // Processor time of one scan on the scanning thread.
  double rawCpuUs;
};

bool RunCase(bool tcp, int tags, velmosim::Simulator& simulator, const Options& options,
             Result* result) {
  const char* transport = tcp ? "tcp" : "udp";
  std::vector<std::string> requests = RecordDriverRequests(tags);
  if (requests.empty()) {
    std::fprintf(stderr, "scan: %s %d tags: the driver's requests could not be recorded\n",
                 transport, tags);
    return false;
  }
  std::vector<std::string> perTag;
  for (int i = 0; i < tags; ++i) {
    char request[32];
    std::snprintf(request, sizeof request, "RDS DM%05d.U 0001\r", i);
    perTag.emplace_back(request);
  }
  auto raw = std::make_unique<RawClient>(tcp, simulator.port());
  if (!raw->valid()) {
    std::fprintf(stderr, "scan: %s: no raw-socket client\n", transport);
    return false;
  }
  DriverScan driver(simulator.port(), tags);
  std::function<bool()> clients[3] = {
      [&] { return driver(); },
      [&] {
        for (const std::string& request : requests) {
          if (!raw->Exchange(request)) return false;
        }
        return true;
      },
      [&] {
        for (const std::string& request : perTag) {
          if (!raw->Exchange(request)) return false;
        }
        return true;
      },
  };
  int batches[3];
  for (int c = 0; c < 3; ++c) {
    batches[c] = BatchFor(clients[c], options.batchMs);
    if (batches[c] == 0) {
      std::fprintf(stderr, "scan: %s %d tags: client %d failed\n", transport, tags, c);
      return false;
    }
  }
  uint64_t requestsBefore = simulator.stats().requests;
  if (!driver()) return false;
  double driverRequests = static_cast<double>(simulator.stats().requests - requestsBefore);
  if (!driver.ValuesAre(kTagValue)) {
    std::fprintf(stderr, "scan: %s %d tags: the driver read wrong values\n", transport, tags);
    return false;
  }

  // The median time of a scan is what a scan costs; the scans that the machine's other work
  // interrupts fall on the slow side of it.
  ScanTimes times[3];
  for (int round = 0; round < options.rounds; ++round) {
    // How fast a TCP connection is served depends on where the simulator's thread of that
    // connection runs: every round gives the driver and the raw client connections of their own.
    if (tcp && round > 0) {
      UDrvClose();
      raw = std::make_unique<RawClient>(tcp, simulator.port());
      if (!OpenDriver(tcp) || !raw->valid()) {
        std::fprintf(stderr, "scan: %s %d tags: no new connections\n", transport, tags);
        return false;
      }
    }
    for (int k = 0; k < 3; ++k) {
      int c = (round + k) % 3;
      if (!TimeScans(clients[c], batches[c], &times[c])) {
        std::fprintf(stderr, "scan: %s %d tags: client %d failed\n", transport, tags, c);
        return false;
      }
    }
  }
  double rates[3];
  double cpuUs[3];
  for (int c = 0; c < 3; ++c) {
    rates[c] = 1 / Median(times[c].seconds);
    cpuUs[c] = times[c].cpuSeconds / static_cast<double>(times[c].seconds.size()) * 1e6;
  }
  *result = {transport, tags,     driverRequests,      rates[0],           rates[1],
             rates[2],  rates[0] / rates[1], rates[0] / rates[2], cpuUs[0], cpuUs[1]};
  std::printf("scan: transport %s tags %d requests %.0f limit-ratio %.2f one-per-tag-ratio %.2f\n",
              transport, tags, driverRequests, result->limitRatio, result->perTagRatio);
  std::fflush(stdout);
  return true;
}

// The simulator's threads and the clients run on two processors of their own, the simulator's
// threads on one, the clients on the other. Left to the scheduler, where the thread that serves a
// connection happens to run decides how fast that connection is answered, by as much as a factor
// of two from one connection to the next, and so decides a ratio more than the clients do.
class Placement {
 public:
  // The last two processors that the process may use; none when it may use only one.
  Placement() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int found = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && found < 2; --cpu) {
      if (CPU_ISSET(cpu, &allowed)) (found++ == 0 ? clientCpu_ : simulatorCpu_) = cpu;
    }
    if (found < 2) clientCpu_ = simulatorCpu_ = -1;
  }

  bool pinned() const { return clientCpu_ >= 0; }
  int simulatorCpu() const { return simulatorCpu_; }
  int clientCpu() const { return clientCpu_; }

  // Threads inherit the processors of the thread that starts them: the simulator is started on
  // its processor, then the calling thread moves to the clients'.
  bool Start(velmosim::Simulator& simulator, std::string* error) const {
    if (pinned()) Pin(simulatorCpu_);
    bool started = simulator.Start(error);
    if (pinned()) Pin(clientCpu_);
    return started;
  }

 private:
  static void Pin(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  }

  int simulatorCpu_ = -1;
  int clientCpu_ = -1;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    int value = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0 && value > 0) options.rounds = value;
    if (std::strcmp(argv[i], "--batch-ms") == 0 && value > 0) options.batchMs = value;
    if (std::strcmp(argv[i], "--transport") == 0) options.transport = argv[i + 1];
    if (std::strcmp(argv[i], "--tags") == 0 && value > 0) options.tags = value;
  }
  return options;
}

int Run(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  velmosim::SimulatorOptions simulatorOptions;
  simulatorOptions.port = 0;
  velmosim::Simulator simulator(simulatorOptions);
  std::string error;
  Placement placement;
  if (!placement.Start(simulator, &error)) {
    std::fprintf(stderr, "scan: no simulator: %s\n", error.c_str());
    return 1;
  }
  if (placement.pinned()) {
    std::printf("scan: simulator on processor %d, clients on processor %d\n",
                placement.simulatorCpu(), placement.clientCpu());
  } else {
    std::printf("scan: one processor: simulator and clients share it\n");
  }
  for (int tags : kTagCounts) {
    for (int i = 0; i < tags; ++i) {
      simulator.memory().SetWord(velmosim::Device::DM, static_cast<uint32_t>(i), kTagValue);
    }
  }
  std::vector<Result> results;
  bool good = true;
  for (bool tcp : {true, false}) {
    if (!options.transport.empty() && options.transport != (tcp ? "tcp" : "udp")) continue;
    if (!OpenDriver(tcp)) {
      std::fprintf(stderr, "scan: the driver did not open\n");
      return 1;
    }
    for (int tags : kTagCounts) {
      if (options.tags != 0 && tags != options.tags) continue;
      Result result;
      if (RunCase(tcp, tags, simulator, options, &result)) {
        results.push_back(result);
      } else {
        good = false;
      }
    }
    UDrvClose();
  }
  simulator.Stop();

  std::printf(
      "\n| transport | tags | requests | driver scans/s | raw-socket scans/s | "
      "one-per-tag scans/s | limit ratio | one-per-tag ratio | driver CPU us/scan | "
      "raw-socket CPU us/scan |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  bool goalMet = true;
  for (const Result& r : results) {
    std::printf("| %s | %d | %.0f | %.0f | %.0f | %.0f | %.2f | %.2f | %.1f | %.1f |\n",
                r.transport, r.tags, r.requests, r.driverRate, r.rawRate, r.perTagRate,
                r.limitRatio, r.perTagRatio, r.driverCpuUs, r.rawCpuUs);
    if (r.tags >= 100 && r.limitRatio < kLimitGoal) goalMet = false;
  }
  std::printf("\nscan: goal limit-ratio >= %.2f for 100 and 1,000 tags over TCP and UDP: %s\n",
              kLimitGoal, goalMet ? "met" : "NOT MET");
  return good ? 0 : 1;
}

}  // namespace
}  // namespace velmo::bench

int main(int argc, char** argv) { return velmo::bench::Run(argc, argv); }
