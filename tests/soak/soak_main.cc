// The fault soak: thousands of group reads, item writes and group writes through the driver
// library's entry points, hostnet and hostsupport against an in-process velmo-sim that injects
// faults at random, in rounds; after each round the faults stop and the next cycle must be good
// throughout. Every value presented is checked against the oracle of what the controller held,
// every failed call must report a non-zero status, every status must be one of the status table,
// and at the end no device that no tag names may have changed. One transport per run (the driver
// object is process-wide):
//
//   velmo_soak --transport tcp|udp [--seed N] [--calls N] [--log FILE]
//
// --log writes every request the simulator serves, with its reply and fault, and every call of
// the soak with its outcome to FILE. Prints "soak: calls N, faults N, good results checked N,
// wrong values N, unreported failures N, recovery cycles N" and exits 0 when nothing was wrong.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/entry_points.h"
#include "driver/status_codes.h"
#include "host/net/hostnet.h"
#include "sim/simulator.h"
#include "tests/soak/soak_oracle.h"
#include "tests/soak/soak_tags.h"

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;
using velmosim::FaultKind;

// The reply time-out of the driver's open, and the faults sized against it: a delay that is
// answered in time, replies that come after it (delay, late), and the rest.
constexpr uint16_t kReplyTimeoutMs = 100;
constexpr uint32_t kShortDelayMs = 30;
constexpr uint32_t kLongDelayMs = 170;
constexpr uint32_t kLateMs = 140;
constexpr uint32_t kSplitMs = 1;
// After the faults stop, replies still on their way (late, delayed, split) have this long to
// arrive before the recovery cycle.
constexpr auto kQuietTime = std::chrono::milliseconds(300);
constexpr int kRounds = 5;
// A bound of the whole run, far above what it takes; the fault rounds end early past it.
constexpr auto kRunBound = std::chrono::seconds(90);
constexpr size_t kMaxReported = 20;

struct Options {
  bool tcp = true;
  uint64_t seed = 1;
  int calls = 2000;
  std::string log;  // Empty: no log.
};

struct Counts {
  uint64_t calls = 0;
  uint64_t goodChecked = 0;
  uint64_t wrongValues = 0;
  uint64_t unreportedFailures = 0;
  uint64_t recoveryCycles = 0;
  uint64_t failedRecoveryCycles = 0;
  uint64_t unknownStatuses = 0;
};

struct Outcome {
  int32_t started = 0;
  int32_t startStatus = 0;
  int32_t finishStatus = 0;

  bool ok() const { return started == 1 && startStatus == 0 && finishStatus == 0; }
  // A failed call must say so in both status words.
  bool unreported() const { return !ok() && (startStatus == 0 || finishStatus == 0); }
};

velmosim::FaultRule Rule(FaultKind kind, uint32_t arg, double probability) {
  velmosim::FaultRule rule;
  rule.kind = kind;
  rule.arg = arg;
  rule.probability = probability;
  return rule;
}

// The lines of the simulator's threads and of the soak, in one file.
struct Log {
  void Line(std::string_view line) {
    std::lock_guard lock(mutex);
    file << line << "\n";
  }

  std::mutex mutex;
  std::ofstream file;
};

class Soak {
 public:
  explicit Soak(const Options& options)
      : options_(options), simulator_(SimulatorOptionsFor(options, &log_)), random_(options.seed) {
    if (!options.log.empty()) log_.file.open(options.log);
  }

  bool Run() {
    std::string error;
    if (!simulator_.Start(&error)) {
      std::cerr << "soak: the simulator does not start: " << error << "\n";
      return false;
    }
    Oracle oracle(simulator_.memory(), random_);
    oracle_ = &oracle;
    std::string port = std::to_string(simulator_.port());
    station_ = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
    std::filesystem::path trace = std::filesystem::temp_directory_path() /
                                  ("velmo_soak_" + std::to_string(::getpid()) + ".log");
    NetSetTraceFile(trace.string().c_str());
    bool opened = Open();
    if (opened) RunRounds();
    UDrvClose();
    NetSetTraceFile(nullptr);
    std::filesystem::remove(trace);
    if (!opened) return false;

    counts_.wrongValues += oracle.Verify(std::cerr);
    velmosim::SimulatorStats stats = simulator_.stats();
    simulator_.Stop();
    std::cout << "soak: calls " << counts_.calls << ", faults " << stats.faults
              << ", good results checked " << counts_.goodChecked << ", wrong values "
              << counts_.wrongValues << ", unreported failures " << counts_.unreportedFailures
              << ", recovery cycles " << counts_.recoveryCycles << std::endl;
    bool good = counts_.wrongValues == 0 && counts_.unreportedFailures == 0 &&
                counts_.failedRecoveryCycles == 0 && counts_.unknownStatuses == 0 &&
                stats.refused == 0 && counts_.calls >= static_cast<uint64_t>(options_.calls / 2);
    if (stats.refused != 0) {
      std::cerr << "soak: the simulator refused " << stats.refused
                << " requests, the last: " << stats.lastRefused << "\n";
    }
    if (counts_.failedRecoveryCycles != 0) {
      std::cerr << "soak: " << counts_.failedRecoveryCycles
                << " recovery cycles had a failed call\n";
    }
    return good;
  }

 private:
  static velmosim::SimulatorOptions SimulatorOptionsFor(const Options& options, Log* log) {
    velmosim::SimulatorOptions sim;
    if (!options.log.empty()) sim.log = [log](std::string_view line) { log->Line(line); };
    sim.port = 0;
    sim.tcp = options.tcp;
    sim.udp = !options.tcp;
    sim.seed = options.seed;
    return sim;
  }

  // Rounds of random calls under faults, each followed by a quiet time and a recovery cycle.
  void RunRounds() {
    Clock::time_point bound = Clock::now() + kRunBound;
    int perRound = options_.calls / kRounds;
    for (int round = 0; round < kRounds; ++round) {
      AddFaults();
      for (int i = 0; i < perRound && Clock::now() < bound; ++i) RandomCall();
      simulator_.faults().Clear();
      std::this_thread::sleep_for(kQuietTime);
      RecoveryCycle();
    }
  }

  bool Open() {
    OpenRecord record{};
    record.parameter = kReplyTimeoutMs;
    const char16_t* name = options_.tcp ? u"TCP" : u"UDP";
    std::memcpy(record.transportName, name, 4 * sizeof(char16_t));
    HostChar version[4] = {};
    int32_t status = -1;
    if (UDrvOpenW(0, &record, version, &status) != 1 || status != 0) {
      std::cerr << "soak: the driver does not open\n";
      return false;
    }
    return true;
  }

  void AddFaults() {
    velmosim::FaultPlan& faults = simulator_.faults();
    faults.Clear();
    faults.Add(Rule(FaultKind::kDelay, kShortDelayMs, 0.05));
    faults.Add(Rule(FaultKind::kDelay, kLongDelayMs, 0.01));
    faults.Add(Rule(FaultKind::kNoReply, 0, 0.01));
    faults.Add(Rule(FaultKind::kError, 1, 0.01));
    faults.Add(Rule(FaultKind::kError, 0, 0.005));
    faults.Add(Rule(FaultKind::kShort, 0, 0.01));
    faults.Add(Rule(FaultKind::kGarble, 1, 0.01));
    faults.Add(Rule(FaultKind::kSplit, kSplitMs, 0.01));
    faults.Add(Rule(FaultKind::kLate, kLateMs, 0.015));
    // Datagrams can come twice; a TCP stream never repeats its bytes, and a controller that sends
    // its reply twice on one cannot be told from one that answers the next request.
    if (!options_.tcp) faults.Add(Rule(FaultKind::kDuplicate, 0, 0.015));
    faults.Add(Rule(FaultKind::kReset, 0, 0.01));
  }

  const TagGroup& AnyGroup() {
    const std::vector<TagGroup>& groups = Groups();
    return groups[std::uniform_int_distribution<size_t>(0, groups.size() - 1)(random_)];
  }

  void RandomCall() {
    int pick = std::uniform_int_distribution<int>(0, 99)(random_);
    const TagGroup& group = AnyGroup();
    if (pick < 45) {
      Read(group);
    } else if (pick < 75) {
      const Tag& tag =
          group.tags[std::uniform_int_distribution<size_t>(0, group.tags.size() - 1)(random_)];
      WriteItem(group, tag);
    } else {
      WriteGroup(group);
    }
  }

  // Every group read, written and read again: each call must succeed.
  void RecoveryCycle() {
    bool good = true;
    for (const TagGroup& group : Groups()) good = Read(group) && good;
    for (const TagGroup& group : Groups()) good = WriteGroup(group) && good;
    for (const TagGroup& group : Groups()) good = Read(group) && good;
    ++counts_.recoveryCycles;
    if (!good) ++counts_.failedRecoveryCycles;
  }

  void Record(const Outcome& outcome, const char* what, const TagGroup& group) {
    ++counts_.calls;
    if (log_.file.is_open()) {
      log_.Line("soak: " + std::string(what) + " " + Narrow(group.header) + ": started " +
                std::to_string(outcome.started) + ", start status " +
                std::to_string(outcome.startStatus) + ", finish status " +
                std::to_string(outcome.finishStatus));
    }
    for (int32_t code : {outcome.startStatus, outcome.finishStatus}) {
      if (std::strcmp(velmo::StatusText(code), "unknown status") == 0) {
        ++counts_.unknownStatuses;
        Report("status " + std::to_string(code) + " of a " + what + " is not in the status table");
      }
    }
    if (!outcome.unreported()) return;
    ++counts_.unreportedFailures;
    Report("unreported failure: " + std::string(what) + " " + Narrow(group.header) + ": started " +
           std::to_string(outcome.started) + ", start status " +
           std::to_string(outcome.startStatus) + ", finish status " +
           std::to_string(outcome.finishStatus));
  }

  // The first few problems go to standard error, every one to the log.
  void Report(const std::string& problem) {
    if (++reported_ <= kMaxReported) std::cerr << problem << "\n";
    if (log_.file.is_open()) log_.Line(problem);
  }

  static std::vector<intptr_t> AddressList(const TagGroup& group) {
    std::vector<intptr_t> list;
    for (const Tag& tag : group.tags) list.push_back(reinterpret_cast<intptr_t>(tag.item.c_str()));
    return list;
  }

  bool Read(const TagGroup& group) {
    std::vector<intptr_t> list = AddressList(group);
    std::vector<ValueRecord> values(group.tags.size(), ValueRecord{});
    Outcome outcome;
    outcome.started = UDrvReadGroupStartW(station_.c_str(), group.header.c_str(), list.data(),
                                          static_cast<int32_t>(list.size()), &outcome.startStatus);
    UDrvReadGroupFinishW(values.data(), 0, &outcome.finishStatus);
    Record(outcome, "read", group);
    for (size_t i = 0; i < group.tags.size(); ++i) {
      const Tag& tag = group.tags[i];
      HostValue value = ValueOf(values[i]);
      bool presented = value.kind == ValueKindInteger || value.kind == ValueKindReal ||
                       value.kind == ValueKindText;
      // A failed read may present the values it did read; they must be right as well.
      if (!outcome.ok() && !presented) continue;
      if (outcome.ok()) ++counts_.goodChecked;
      if (!oracle_->CheckRead(tag, value)) {
        ++counts_.wrongValues;
        Report("wrong value: " + Narrow(group.header) + " " + Narrow(tag.item) + " read " +
               Describe(value) + " (call " + (outcome.ok() ? "good" : "failed") +
               "), memory holds " +
               Describe(Decode(tag, ReadUnit(simulator_.memory(), Units()[tag.unit]))));
      }
    }
    return outcome.ok();
  }

  bool WriteItem(const TagGroup& group, const Tag& tag) {
    HostValue value = RandomValue(tag, random_);
    ValueRecord record = RecordOf(value);
    Outcome outcome;
    outcome.started = UDrvWriteItemStartW(station_.c_str(), group.header.c_str(),
                                          reinterpret_cast<intptr_t>(tag.item.c_str()), &record,
                                          &outcome.startStatus);
    UDrvWriteItemFinish(&outcome.finishStatus);
    Record(outcome, "item write", group);
    oracle_->Written({&tag}, {value}, outcome.ok());
    return outcome.ok();
  }

  bool WriteGroup(const TagGroup& group) {
    std::vector<const Tag*> tags;
    std::vector<HostValue> values;
    std::vector<ValueRecord> records;
    for (const Tag& tag : group.tags) {
      tags.push_back(&tag);
      values.push_back(RandomValue(tag, random_));
      records.push_back(RecordOf(values.back()));
    }
    std::vector<intptr_t> list = AddressList(group);
    Outcome outcome;
    outcome.started =
        UDrvWriteGroupStartW(station_.c_str(), group.header.c_str(), list.data(), records.data(),
                             static_cast<int32_t>(list.size()), &outcome.startStatus);
    UDrvWriteGroupFinish(&outcome.finishStatus);
    Record(outcome, "group write", group);
    oracle_->Written(tags, values, outcome.ok());
    return outcome.ok();
  }

  const Options options_;
  Log log_;  // Before the simulator, whose threads write it until it stops.
  velmosim::Simulator simulator_;
  std::mt19937_64 random_;
  Oracle* oracle_ = nullptr;
  std::u16string station_;
  Counts counts_;
  size_t reported_ = 0;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (argument == "--transport" && (value == "tcp" || value == "udp")) {
      options->tcp = value == "tcp";
    } else if (argument == "--seed") {
      options->seed = std::stoull(value);
    } else if (argument == "--calls") {
      options->calls = std::stoi(value);
    } else if (argument == "--log") {
      options->log = value;
    } else {
      return false;
    }
  }
  return options->calls >= kRounds;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
  soak::Options options;
  try {
    if (!soak::ParseOptions(argc, argv, &options)) {
      std::cerr << "usage: velmo_soak --transport tcp|udp [--seed N] [--calls N] [--log FILE]\n";
      return 2;
    }
  } catch (const std::exception&) {
    std::cerr << "usage: velmo_soak --transport tcp|udp [--seed N] [--calls N] [--log FILE]\n";
    return 2;
  }
  soak::Soak soak(options);
  return soak.Run() ? 0 : 1;
}
