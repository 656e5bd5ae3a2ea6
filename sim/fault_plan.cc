/*
 * Turns fault texts into rules, picks at most one rule per request and applies the faults that
 * change the reply's bytes. Choose() decides and counts; Apply() then cuts or garbles the reply
 * and returns it unchanged for other kinds. Both draw from one random engine under the mutex, so a
 * repeatable run needs the same seed and the same order of calls.
 */
#include "sim/fault_plan.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace velmosim {

namespace {

// Indexed by FaultKind, as are kDefaultArgs and the counters, so the entries must keep the order
// of the enumerators.
constexpr std::array<std::string_view, kFaultKindCount> kNames = {
    "delay", "noreply", "error", "short", "garble", "split", "late", "dup", "reset"};

// The argument a kind takes when the text gives none.
constexpr std::array<uint32_t, kFaultKindCount> kDefaultArgs = {500, 0, 1, 0, 1, 10, 2000, 0, 0};

// Never part of a reply, so a garbled byte can always be told from a good one.
constexpr std::string_view kGarbage = "#$%&*+/?@^_~";

// One shared number is enough: a rule for DM100-199 matches a request for DM90 to DM105. Device
// types must be equal, so a rule for T does not match a request for TS.
bool Overlaps(const DeviceRange& range, const Request& request) {
  return range.device == request.device && request.number <= range.last &&
         range.first <= request.LastNumber();
}

}  // namespace

std::string_view FaultKindName(FaultKind kind) { return kNames[static_cast<size_t>(kind)]; }

std::optional<FaultRule> ParseFaultRule(std::string_view text) {
  FaultRule rule;
  // The range is split off first, leaving only kind and argument. "late:3000@DM100-199" gives the
  // range DM100-199 and then "late:3000".
  size_t at = text.find('@');
  if (at != std::string_view::npos) {
    rule.range = ParseDeviceRange(text.substr(at + 1));
    if (!rule.range) return std::nullopt;
    text = text.substr(0, at);
  }
  size_t colon = text.find(':');
  auto name = std::find(kNames.begin(), kNames.end(), text.substr(0, colon));
  if (name == kNames.end()) return std::nullopt;
  rule.kind = static_cast<FaultKind>(name - kNames.begin());
  rule.arg = kDefaultArgs[static_cast<size_t>(rule.kind)];
  // No colon means the default stays, so "delay" waits 500 ms. A colon with nothing after it is
  // rejected below.
  if (colon == std::string_view::npos) return rule;

  std::string_view arg = text.substr(colon + 1);
  // Accepts the error as it looks on the wire: "E4" and "4" both give 4.
  if (rule.kind == FaultKind::kError && arg.size() == 2 && arg[0] == 'E') arg.remove_prefix(1);
  auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), rule.arg);
  // The whole argument must be a number that fits 32 bits, so "20x", "-5" and 4294967296 are
  // refused.
  if (arg.empty() || error != std::errc() || end != arg.data() + arg.size()) return std::nullopt;
  if (rule.kind == FaultKind::kError && rule.arg > 9) return std::nullopt;
  return rule;
}

FaultPlan::FaultPlan(uint64_t seed) : random_(seed) {}

void FaultPlan::Add(const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(rule);
}

void FaultPlan::Clear() {
  std::lock_guard lock(mutex_);
  // The injected counts and the random sequence carry on.
  rules_.clear();
}

void FaultPlan::Seed(uint64_t seed) {
  std::lock_guard lock(mutex_);
  random_.seed(seed);
}

std::optional<FaultRule> FaultPlan::Choose(const Request* request) {
  std::lock_guard lock(mutex_);
  for (const FaultRule& rule : rules_) {
    // A rule that does not apply is skipped before the draw, so it uses up no random number.
    if (rule.range && (request == nullptr || !Overlaps(*rule.range, *request))) continue;
    // The draw lies in [0, 1), so probability 0 never wins. Probability 1 skips the draw and
    // leaves the random sequence as it was.
    if (rule.probability < 1.0 &&
        std::generate_canonical<double, 53>(random_) >= rule.probability) {
      continue;
    }
    ++injected_[static_cast<size_t>(rule.kind)];
    return rule;
  }
  return std::nullopt;
}

std::string FaultPlan::Apply(const FaultRule& rule, std::string reply) {
  std::lock_guard lock(mutex_);
  if (rule.kind == FaultKind::kShort && reply.size() > 1) {
    // At least one byte stays and at least one is lost: with arg 10 a reply of 6 bytes is cut to
    // 5.
    size_t length = rule.arg != 0
                        ? std::min<size_t>(rule.arg, reply.size() - 1)
                        : std::uniform_int_distribution<size_t>(1, reply.size() - 1)(random_);
    reply.resize(length);
  } else if (rule.kind == FaultKind::kGarble && reply.size() > 2) {
    // The bytes before CR LF, so that the reply still looks complete.
    std::vector<size_t> positions(reply.size() - 2);
    std::iota(positions.begin(), positions.end(), 0);
    // Shuffling the positions and keeping the first few picks distinct bytes, so exactly that many
    // change. With arg 3 and five bytes before CR LF, three are replaced.
    std::shuffle(positions.begin(), positions.end(), random_);
    positions.resize(std::min<size_t>(std::max<uint32_t>(rule.arg, 1), positions.size()));
    std::uniform_int_distribution<size_t> pick(0, kGarbage.size() - 1);
    for (size_t position : positions) reply[position] = kGarbage[pick(random_)];
  }
  return reply;
}

uint64_t FaultPlan::Injected(FaultKind kind) const {
  std::lock_guard lock(mutex_);
  return injected_[static_cast<size_t>(kind)];
}

uint64_t FaultPlan::Injected() const {
  std::lock_guard lock(mutex_);
  // The type of the starting value makes the sum 64 bits wide.
  return std::accumulate(injected_.begin(), injected_.end(), uint64_t{0});
}

}  // namespace velmosim
