/*
 * Reads the plan's groups through the driver session, one call per group and cycle, and reports
 * the outcome per tag. Run paces the cycles; ReadGroup times one call and files its result in the
 * per-tag and per-group state. In JSON mode each tag is printed as soon as its group returns,
 * otherwise Draw renders that state once the cycle's groups are done. StatisticsLines serves both
 * modes: under each table, or once at the end. The interrupt flag is polled between calls and
 * during waits, so a call already under way runs to its end.
 */
#include "host/cli/scanner.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "host/cli/command_line.h"
#include "host/cli/item_values.h"
#include "host/cli/tag_json.h"

namespace velmohost {
namespace {

using Clock = std::chrono::steady_clock;

// Widest value the table shows; JSON always carries the whole value.
constexpr size_t kValueColumn = 40;
// Not a limit: a longer status text is not cut and pushes the age to the right.
constexpr size_t kStatusColumn = 20;
// Longest wait between two looks at the interrupt flag.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

// Two histories in one row: ok and status follow the latest call, while everGood, lastGood and
// goodAt change only when a call succeeds.
struct TagState {
  bool everGood = false;
  ShownValue lastGood;  // Shown, with its age, also after a failed call.
  Clock::time_point goodAt;
  bool ok = false;
  int32_t status = 0;
};

struct GroupStats {
  uint64_t calls = 0;
  uint64_t failures = 0;
  uint64_t requests = 0;
  // The two durations cover the session call alone, not the printing or the wait between cycles.
  Clock::duration total{};
  Clock::duration longest{};
  CallResult last;
};

// Characters of UTF-8 text, counted as code points, for the table's alignment.
size_t Width(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts as
  // 1.
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Limits text to width code points, the three dots included: 41 characters at width 40 become 37
// plus "...". The width must be at least 3, because width - 3 is unsigned.
std::string Cut(const std::string& text, size_t width) {
  if (Width(text) <= width) return text;
  std::string cut;
  size_t shown = 0;
  for (char c : text) {
    bool starts = (c & 0xC0) != 0x80;
    // Stops only at the first byte of a character, so a multi-byte sequence is never split.
    if (starts && ++shown > width - 3) break;
    cut += c;
  }
  return cut + "...";
}

// Text that fills or exceeds the width still gets one space, which keeps neighbouring cells apart.
std::string Pad(const std::string& text, size_t width) {
  size_t w = Width(text);
  return w >= width ? text + " " : text + std::string(width - w, ' ');
}

std::string Milliseconds(Clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", std::chrono::duration<double, std::milli>(d).count());
  return text;
}

std::string StatusCell(const TagState& state) {
  if (state.ok) return "ok";
  // A failed call may carry no code; status 0 must not be looked up as a name here.
  if (state.status == 0) return "failed";
  return std::to_string(state.status) + " " + StatusName(state.status);
}

std::string AgeCell(const TagState& state, Clock::time_point now) {
  if (!state.everGood) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s",
                std::chrono::duration<double>(now - state.goodAt).count());
  return text;
}

// One run of the scan. It keeps references to the settings, session and plan, so these must
// outlive it.
class Scan {
 public:
  Scan(const ScanSettings& settings, DriverSession& session, const ScanPlan& plan,
       const EmbeddedSimulator* embedded)
      : settings_(settings),
        session_(session),
        plan_(plan),
        embedded_(embedded),
        embeddedStation_(embedded != nullptr ? embedded->station() : std::string()),
        tags_(plan.tags.size()),
        groups_(plan.groups.size()) {}

  int Run() {
    bool anyFailure = false;
    for (int cycle = 1; settings_.cycles == 0 || cycle <= settings_.cycles; ++cycle) {
      Clock::time_point started = Clock::now();
      // An interrupt skips the remaining groups, but the table is still drawn from the state
      // gathered so far.
      for (size_t g = 0; g < plan_.groups.size() && !settings_.interrupted(); ++g) {
        if (!ReadGroup(g, cycle)) anyFailure = true;
      }
      if (!settings_.json) Draw(cycle);
      if (settings_.interrupted()) break;
      // Leaves before the wait, so the last cycle is not followed by an idle interval.
      if (settings_.cycles != 0 && cycle == settings_.cycles) break;
      // The interval runs from the start of the cycle: with 1000 ms and calls that took 300 ms,
      // about 700 ms remain. When the calls take longer, the next cycle starts at once and the
      // lost time is not made up.
      if (!WaitUntil(started + std::chrono::milliseconds(settings_.intervalMs))) break;
    }
    // Sent to err so that out carries nothing but JSON lines.
    if (settings_.json) {
      for (const std::string& line : StatisticsLines()) {
        std::fprintf(settings_.err, "%s\n", line.c_str());
      }
    }
    std::fflush(settings_.out);
    // One failed call in any cycle decides the exit code, even if later calls succeed.
    return anyFailure ? kExitCallFailed : kExitOk;
  }

 private:
  bool ReadGroup(size_t g, int cycle) {
    const ScanGroup& group = plan_.groups[g];
    bool counted = embedded_ != nullptr && group.station == embeddedStation_;
    // The difference of the simulator's counter around the call is this group's share; other
    // stations' groups have no such count.
    uint64_t before = counted ? embedded_->requests() : 0;
    Clock::time_point begin = Clock::now();
    CallResult result =
        session_.ReadGroup(group.stationText, group.headerText, group.items, &values_);
    Clock::time_point end = Clock::now();
    GroupStats& stats = groups_[g];
    ++stats.calls;
    if (!result.ok) ++stats.failures;
    if (counted) stats.requests += embedded_->requests() - before;
    stats.total += end - begin;
    stats.longest = std::max(stats.longest, end - begin);
    stats.last = result;
    // Values are matched by position: values_[k] belongs to group.tags[k], so the group's items
    // and tags must be in the same order.
    for (size_t k = 0; k < group.tags.size(); ++k) {
      TagState& state = tags_[group.tags[k]];
      state.ok = result.ok;
      state.status = result.status;
      // Stays empty after a failed call; TagJson then prints null without looking at it.
      ShownValue shown;
      if (result.ok) {
        shown = ShowValue(values_[k]);
        state.everGood = true;
        state.lastGood = shown;
        state.goodAt = end;
      }
      if (settings_.json) PrintJson(group.tags[k], cycle, result, shown);
    }
    return result.ok;
  }

  void PrintJson(size_t t, int cycle, const CallResult& result, const ShownValue& shown) {
    const ScanTag& tag = plan_.tags[t];
    TagOutcome outcome;
    outcome.cycle = cycle;
    outcome.tag = tag.entry.name;
    outcome.address = tag.entry.address;
    outcome.station = tag.station;
    outcome.header = tag.header;
    outcome.item = tag.item;
    outcome.type = tag.dataType;
    outcome.ok = result.ok;
    outcome.value = shown;
    outcome.status = result.status;
    outcome.finishStatus = result.finishStatus;
    std::fprintf(settings_.out, "%s\n", TagJson(outcome).c_str());
  }

  // Builds the whole frame as one string, then writes and flushes it once. All ages are measured
  // against the same instant.
  void Draw(int cycle) {
    Clock::time_point now = Clock::now();
    std::string text;
    if (settings_.terminal) text += "\x1b[H\x1b[J";  // Home, then clear to the end.
    text += settings_.title + ", cycle " + std::to_string(cycle);
    if (settings_.cycles != 0) text += " of " + std::to_string(settings_.cycles);
    text += "\n\n";
    size_t nameWidth = 4;
    for (const ScanTag& tag : plan_.tags) nameWidth = std::max(nameWidth, Width(tag.entry.name));
    // Names get at most 32 characters plus a gap of two: a longest name of 10 gives a column of
    // 12, one of 50 gives 34 and is cut.
    nameWidth = std::min<size_t>(nameWidth, 32) + 2;
    text += Pad("TAG", nameWidth) + Pad("VALUE", kValueColumn + 2) + Pad("STATUS", kStatusColumn) +
            "AGE\n";
    for (size_t t = 0; t < plan_.tags.size(); ++t) {
      const TagState& state = tags_[t];
      // After a failure the last good value stays visible; the status and age beside it show that
      // it is old.
      std::string value = state.everGood ? Cut(state.lastGood.text, kValueColumn) : "-";
      text += Pad(Cut(plan_.tags[t].entry.name, nameWidth - 2), nameWidth) +
              Pad(value, kValueColumn + 2) + Pad(StatusCell(state), kStatusColumn) +
              AgeCell(state, now) + "\n";
    }
    text += "\n";
    for (const std::string& line : StatisticsLines()) text += line + "\n";
    if (!settings_.terminal) text += "\n";
    std::fputs(text.c_str(), settings_.out);
    std::fflush(settings_.out);
  }

  std::vector<std::string> StatisticsLines() const {
    std::vector<std::string> lines;
    for (size_t g = 0; g < plan_.groups.size(); ++g) {
      const ScanGroup& group = plan_.groups[g];
      const GroupStats& stats = groups_[g];
      // Needs at least one tag in the group; front() on an empty vector is undefined.
      const std::string& first = plan_.tags[group.tags.front()].entry.name;
      std::string tags = group.tags.size() == 1
                             ? "tag " + first
                             : std::to_string(group.tags.size()) + " tags from " + first;
      std::string line = "group " + std::to_string(g + 1) + ": " + group.header + " at " +
                         group.station + ", " + tags + ", calls " + std::to_string(stats.calls) +
                         ", failures " + std::to_string(stats.failures);
      if (embedded_ != nullptr && group.station == embeddedStation_) {
        line += ", requests " + std::to_string(stats.requests);
      }
      // Also guards the division: a scan interrupted early can leave groups with no calls.
      if (stats.calls > 0) {
        line += ", round trip mean " +
                Milliseconds(stats.total / static_cast<int64_t>(stats.calls)) + ", max " +
                Milliseconds(stats.longest);
      }
      // Describes the failure only while the latest call is the failed one; earlier failures
      // remain just in the count.
      if (stats.calls > 0 && !stats.last.ok) line += "; last: " + DescribeFailure(stats.last);
      lines.push_back(std::move(line));
    }
    return lines;
  }

  // False when interrupted first.
  bool WaitUntil(Clock::time_point due) const {
    while (Clock::now() < due) {
      if (settings_.interrupted()) return false;
      // Sleeps in slices so an interrupt is noticed within about 100 ms: 250 ms left becomes 100,
      // 100 and 50. If the due time passes meanwhile, the negative duration does not block.
      std::this_thread::sleep_for(std::min<Clock::duration>(kWaitSlice, due - Clock::now()));
    }
    // Catches an interrupt that arrived during the last slice.
    return !settings_.interrupted();
  }

  const ScanSettings& settings_;
  DriverSession& session_;
  const ScanPlan& plan_;
  const EmbeddedSimulator* embedded_;
  const std::string embeddedStation_;
  // tags_ and groups_ share their indexes with plan_.tags and plan_.groups and are sized once in
  // the constructor.
  std::vector<TagState> tags_;
  std::vector<GroupStats> groups_;
  // Reused by each call, so it is meaningful only until the next group is read.
  std::vector<ValueRecord> values_;
};

}  // namespace

int RunScan(const ScanSettings& settings, DriverSession& session, const ScanPlan& plan,
            const EmbeddedSimulator* embedded) {
  return Scan(settings, session, plan, embedded).Run();
}

}  // namespace velmohost
