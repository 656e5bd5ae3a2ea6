/*
 * Tracks, for each unit, the set of contents the controller may hold, and compares reads and the
 * final memory with it. The constructor fills the memory, then records one starting content per
 * unit and a snapshot of the devices, so all its own writes must come before both. After that,
 * Written widens or moves a unit's set with each write and CheckRead narrows it, which makes the
 * order of calls matter: each must follow the driver call it describes. Verify closes the run by
 * looking up each unit's memory in its set and the devices outside the units in the snapshot.
 */
#include "tests/soak/soak_oracle.h"

#include <algorithm>

namespace soak {
namespace {

using velmosim::Device;
using velmosim::DeviceForm;
using velmosim::InfoOf;

// Filled through SetWord, one word per number. T is filled separately because its state has three
// fields.
constexpr Device kPatternDevices[] = {Device::DM, Device::EM, Device::W, Device::R};

// TS and TC are the preset and current value of T, CS and CC those of C: one timer each.
Device TimerOf(Device device) {
  switch (device) {
    case Device::TS:
    case Device::TC:
      return Device::T;
    case Device::CS:
    case Device::CC:
      return Device::C;
    default:
      return device;
  }
}

// Aliases get no snapshot of their own, since their state is already in that of T or C.
bool IsAlias(Device device) { return TimerOf(device) != device; }

// Depends on number and salt alone, so the fill is the same for every seed. The products wrap
// modulo 2^32, and the shift folds high bits into the low 16 that SetWord receives.
uint32_t Pattern(uint32_t number, uint32_t salt) {
  uint32_t x = (number + 1) * 2654435761u ^ salt * 40503u;
  return x ^ (x >> 15);
}

// Takes one element per device number, in the layout ReadUnit returns. For a timer or counter only
// the contact is written, any non-zero element setting it.
void WriteUnit(velmosim::DeviceMemory& memory, const Unit& unit, const UnitValue& value) {
  for (uint32_t i = 0; i < unit.count; ++i) {
    uint32_t number = unit.first + i;
    switch (InfoOf(unit.device).form) {
      case DeviceForm::kRelay:
      case DeviceForm::kWord:
        memory.SetWord(unit.device, number, static_cast<uint16_t>(value[i]));
        break;
      case DeviceForm::kDoubleWord:
        memory.SetDoubleWord(unit.device, number, value[i]);
        break;
      case DeviceForm::kTimerCounter:
        memory.SetContact(unit.device, number, value[i] != 0);
        break;
    }
  }
}

// Every content that `from` can turn into when each of `writes` may or may not have landed, in
// order.
std::vector<UnitValue> MaybeWritten(const std::vector<UnitValue>& from,
                                    const std::vector<std::pair<const Tag*, HostValue>>& writes) {
  std::vector<UnitValue> contents = from;
  for (const auto& [tag, value] : writes) {
    size_t before = contents.size();
    // The bound is fixed before the loop, so a write is not applied to contents it has just
    // produced. From {A}, a first write a gives {A, a(A)} and a second write b gives {A, a(A),
    // b(A), b(a(A))}, less duplicates. Without removing those, the set would double with every
    // failed write.
    for (size_t i = 0; i < before; ++i) contents.push_back(Encode(*tag, value, contents[i]));
    std::sort(contents.begin(), contents.end());
    contents.erase(std::unique(contents.begin(), contents.end()), contents.end());
  }
  return contents;
}

}  // namespace

UnitValue ReadUnit(const velmosim::DeviceMemory& memory, const Unit& unit) {
  UnitValue value(unit.count);
  for (uint32_t i = 0; i < unit.count; ++i) {
    uint32_t number = unit.first + i;
    switch (InfoOf(unit.device).form) {
      case DeviceForm::kRelay:
      case DeviceForm::kWord:
        value[i] = memory.Word(unit.device, number);
        break;
      case DeviceForm::kDoubleWord:
        value[i] = memory.DoubleWord(unit.device, number);
        break;
      case DeviceForm::kTimerCounter:
        value[i] = memory.TimerCounter(unit.device, number).contact ? 1 : 0;
        break;
    }
  }
  return value;
}

Oracle::Oracle(velmosim::DeviceMemory& memory, std::mt19937_64& random) : memory_(memory) {
  auto lock = memory_.Lock();
  for (Device device : kPatternDevices) {
    for (uint32_t n = 0; n < InfoOf(device).size; ++n) {
      memory_.SetWord(device, n, static_cast<uint16_t>(Pattern(n, static_cast<uint32_t>(device))));
    }
  }
  for (uint32_t n = 0; n < InfoOf(Device::T).size; ++n) {
    uint32_t p = Pattern(n, 99);
    // The contact comes from the lowest bit, the next field from the top 12 bits (0 to 4095) and
    // the last from the low 20 bits (0 to 1048575).
    memory_.SetTimerCounter(Device::T, n, {(p & 1) != 0, p >> 20, p & 0xFFFFF});
  }
  // Texts and reals that their tags can show.
  for (const TagGroup& group : Groups()) {
    for (const Tag& tag : group.tags) {
      if (tag.kind != TagKind::kString && tag.kind != TagKind::kFloat32) continue;
      const Unit& unit = Units()[tag.unit];
      // Encoding over the current content replaces the raw pattern, which need not be a valid text
      // or real.
      WriteUnit(memory_, unit, Encode(tag, RandomValue(tag, random), ReadUnit(memory_, unit)));
    }
  }
  for (const Unit& unit : Units()) {
    candidates_.push_back({ReadUnit(memory_, unit)});
    for (uint32_t i = 0; i < unit.count; ++i) {
      // Keyed by the timer behind an alias, so a unit on TS or TC owns the T number that the
      // snapshot lists.
      owned_.insert({TimerOf(unit.device), unit.first + i});
    }
  }
  for (int d = 0; d < velmosim::kDeviceCount; ++d) {
    Device device = static_cast<Device>(d);
    if (!IsAlias(device)) snapshot_.push_back(Take(device));
  }
}

// Values lie in number order, three per timer or counter and one otherwise; Verify relies on this
// to turn an index back into a number.
Oracle::Snapshot Oracle::Take(Device device) const {
  Snapshot snapshot{device, {}};
  const velmosim::DeviceInfo& info = InfoOf(device);
  for (uint32_t n = 0; n < info.size; ++n) {
    switch (info.form) {
      case DeviceForm::kRelay:
      case DeviceForm::kWord:
        snapshot.values.push_back(memory_.Word(device, n));
        break;
      case DeviceForm::kDoubleWord:
        snapshot.values.push_back(memory_.DoubleWord(device, n));
        break;
      case DeviceForm::kTimerCounter: {
        velmosim::TimerCounterState state = memory_.TimerCounter(device, n);
        snapshot.values.push_back(state.contact ? 1 : 0);
        snapshot.values.push_back(state.current);
        snapshot.values.push_back(state.preset);
        break;
      }
    }
  }
  return snapshot;
}

bool Oracle::CheckRead(const Tag& tag, const HostValue& value) {
  std::vector<UnitValue>& contents = candidates_[tag.unit];
  std::vector<UnitValue> matching;
  for (const UnitValue& content : contents) {
    // Several contents can show the same value when they differ outside this tag, so all that
    // match are kept.
    if (Decode(tag, content) == value) matching.push_back(content);
  }
  if (matching.empty()) {
    contents = {ReadUnit(memory_, Units()[tag.unit])};
    return false;
  }
  contents = std::move(matching);
  return true;
}

void Oracle::Written(const std::vector<const Tag*>& tags, const std::vector<HostValue>& values,
                     bool succeeded) {
  // The writes of each unit, in order.
  std::vector<std::vector<std::pair<const Tag*, HostValue>>> perUnit(Units().size());
  for (size_t i = 0; i < tags.size(); ++i) perUnit[tags[i]->unit].push_back({tags[i], values[i]});
  for (size_t u = 0; u < perUnit.size(); ++u) {
    if (perUnit[u].empty()) continue;
    std::vector<UnitValue>& contents = candidates_[u];
    if (!succeeded) {
      contents = MaybeWritten(contents, perUnit[u]);
      continue;
    }
    for (UnitValue& content : contents) {
      // Applied to every content in the order of the tags, since a later tag may overlap an
      // earlier one. Contents that differed only in what was overwritten become equal and merge
      // below.
      for (const auto& [tag, value] : perUnit[u]) content = Encode(*tag, value, content);
    }
    std::sort(contents.begin(), contents.end());
    contents.erase(std::unique(contents.begin(), contents.end()), contents.end());
  }
}

size_t Oracle::Verify(std::ostream& report) const {
  auto lock = memory_.Lock();
  size_t differences = 0;
  for (size_t u = 0; u < Units().size(); ++u) {
    const Unit& unit = Units()[u];
    UnitValue held = ReadUnit(memory_, unit);
    const std::vector<UnitValue>& contents = candidates_[u];
    if (std::find(contents.begin(), contents.end(), held) == contents.end()) {
      ++differences;
      report << "memory: " << InfoOf(unit.device).wireName << unit.first
             << " holds what no write of the soak left there\n";
    }
  }
  for (const Snapshot& before : snapshot_) {
    Snapshot now = Take(before.device);
    size_t fields = InfoOf(before.device).form == DeviceForm::kTimerCounter ? 3 : 1;
    for (size_t i = 0; i < before.values.size(); ++i) {
      // For a timer, index 7 gives number 7 / 3 = 2, its second field. Each changed field counts
      // as a difference of its own.
      uint32_t number = static_cast<uint32_t>(i / fields);
      // Numbers owned by a unit may change, and the loop above has already judged them.
      if (before.values[i] == now.values[i] || owned_.count({before.device, number}) != 0) {
        continue;
      }
      ++differences;
      report << "memory: " << InfoOf(before.device).wireName << number
             << " changed though no tag names it\n";
    }
  }
  return differences;
}

}  // namespace soak
