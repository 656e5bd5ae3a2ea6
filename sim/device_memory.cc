/*
 * Stores relays and words as 16-bit cells, a few device types as 32-bit values, and timers and
 * counters as structs of contact, current value and preset. TS, TC, CS and CC have no storage of
 * their own: access to them is redirected to a field of the timer or counter structs. Public
 * accessors take the lock, check the device's form, then its number, and only then index a vector.
 * Animate() records a start time and value, and AdvanceAnimations() writes the new value into the
 * same storage, so plain reads that follow see it. The mutex is recursive because these two call
 * the public accessors while holding it.
 */
#include "sim/device_memory.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace velmosim {

namespace {

size_t Index(Device device) { return static_cast<size_t>(device); }

void CheckForm(Device device, bool ok) {
  if (!ok) {
    throw std::invalid_argument("velmosim: wrong access for device " +
                                std::string(InfoOf(device).wireName));
  }
}

// REQUIRES: count >= 1.
void CheckNumbers(Device device, uint32_t number, uint32_t count) {
  // Compares by subtraction because number + count could wrap around in 32 bits. The first test
  // guarantees that size - number does not underflow. For DM (size 100000), number 99999 with
  // count 2 gives 1 >= 1 and throws, while count 1 gives 0 >= 1 and passes.
  if (number >= InfoOf(device).size || count - 1 >= InfoOf(device).size - number) {
    throw std::out_of_range("velmosim: " + std::string(InfoOf(device).wireName) +
                            std::to_string(number) + " is outside the device memory");
  }
}

// The forms with a vector in words_. For other devices that vector stays empty, so this must hold
// before words_ is indexed.
bool HoldsWords(Device device) {
  DeviceForm form = InfoOf(device).form;
  return form == DeviceForm::kRelay || form == DeviceForm::kWord;
}

// The double-word devices with a vector in values_. The remaining double-word devices (TS, TC, CS,
// CC) live in timers_ and counters_. A new double-word device must be added here, or its access
// would fall through to the counters.
bool OwnsValues(Device device) {
  return device == Device::Z || device == Device::AT || device == Device::CTH ||
         device == Device::CTC;
}

bool OfTimers(Device device) {
  return device == Device::T || device == Device::TS || device == Device::TC;
}

bool OfCounters(Device device) {
  return device == Device::C || device == Device::CS || device == Device::CC;
}

// TS/TC share the memory of T, CS/CC that of C.
Device AreaOf(Device device) {
  // Lets AdvanceAnimations() treat devices with common storage as one: a request that reads T5
  // also advances an animation set on TC5.
  if (OfTimers(device)) return Device::T;
  if (OfCounters(device)) return Device::C;
  return device;
}

}  // namespace

DeviceMemory::DeviceMemory() {
  for (int i = 0; i < kDeviceCount; ++i) {
    Device device = static_cast<Device>(i);
    // The vectors get their full size once and keep it, so a number that passes CheckNumbers() is
    // a valid index from here on.
    if (HoldsWords(device)) words_[Index(device)].assign(InfoOf(device).size, 0);
    if (OwnsValues(device)) values_[Index(device)].assign(InfoOf(device).size, 0);
  }
  timers_.resize(InfoOf(Device::T).size);
  counters_.resize(InfoOf(Device::C).size);
}

const std::vector<uint16_t>& DeviceMemory::Words(Device device) const {
  return words_[Index(device)];
}

// Everything that is not T, TS or TC gets the counters, so callers must first have ruled out
// devices that are neither timers nor counters.
std::vector<TimerCounterState>& DeviceMemory::TimersOf(Device device) {
  return OfTimers(device) ? timers_ : counters_;
}

const std::vector<TimerCounterState>& DeviceMemory::TimersOf(Device device) const {
  return OfTimers(device) ? timers_ : counters_;
}

uint16_t DeviceMemory::Word(Device device, uint32_t number) const {
  auto lock = Lock();
  CheckForm(device, HoldsWords(device));
  CheckNumbers(device, number, 1);
  return Words(device)[number];
}

void DeviceMemory::SetWord(Device device, uint32_t number, uint16_t value) {
  auto lock = Lock();
  CheckForm(device, HoldsWords(device));
  CheckNumbers(device, number, 1);
  words_[Index(device)][number] = value;
}

uint32_t DeviceMemory::DoubleWord(Device device, uint32_t number) const {
  auto lock = Lock();
  if (HoldsWords(device)) {
    CheckNumbers(device, number, 2);
    // The low half comes first: words 0x5678 and 0x1234 read as 0x12345678. The cast widens the
    // high word before the shift, which would otherwise happen in a signed int.
    return Words(device)[number] | static_cast<uint32_t>(Words(device)[number + 1]) << 16;
  }
  // Word and relay devices have already returned, so this rejects T and C, which hold three fields
  // and need TimerCounter().
  CheckForm(device, InfoOf(device).form == DeviceForm::kDoubleWord);
  CheckNumbers(device, number, 1);
  if (OwnsValues(device)) return values_[Index(device)][number];
  const TimerCounterState& state = TimersOf(device)[number];
  // Only TS, CS, TC and CC get this far: the first two read the preset, the others the current
  // value.
  return device == Device::TS || device == Device::CS ? state.preset : state.current;
}

void DeviceMemory::SetDoubleWord(Device device, uint32_t number, uint32_t value) {
  auto lock = Lock();
  if (HoldsWords(device)) {
    // Both words are checked before either is written, so a pair that crosses the end of the
    // device throws and changes nothing.
    CheckNumbers(device, number, 2);
    words_[Index(device)][number] = static_cast<uint16_t>(value);
    words_[Index(device)][number + 1] = static_cast<uint16_t>(value >> 16);
    return;
  }
  CheckForm(device, InfoOf(device).form == DeviceForm::kDoubleWord);
  CheckNumbers(device, number, 1);
  if (OwnsValues(device)) {
    values_[Index(device)][number] = value;
    return;
  }
  TimerCounterState& state = TimersOf(device)[number];
  (device == Device::TS || device == Device::CS ? state.preset : state.current) = value;
}

bool DeviceMemory::Relay(Device device, uint32_t channel, uint32_t bit) const {
  auto lock = Lock();
  CheckForm(device, InfoOf(device).form == DeviceForm::kRelay);
  CheckNumbers(device, channel, 1);
  // A channel has 16 relays, so a larger bit is refused here instead of running on into the next
  // channel.
  if (bit > 15) throw std::out_of_range("velmosim: relay bit above 15");
  return (Words(device)[channel] >> bit) & 1;
}

void DeviceMemory::SetRelay(Device device, uint32_t channel, uint32_t bit, bool on) {
  auto lock = Lock();
  CheckForm(device, InfoOf(device).form == DeviceForm::kRelay);
  CheckNumbers(device, channel, 1);
  if (bit > 15) throw std::out_of_range("velmosim: relay bit above 15");
  // Bit 3 gives mask 0x0008. The word is then changed by OR or AND, so the other 15 relays of the
  // channel keep their state.
  uint16_t mask = static_cast<uint16_t>(1u << bit);
  uint16_t& word = words_[Index(device)][channel];
  word = on ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask);
}

TimerCounterState DeviceMemory::TimerCounter(Device device, uint32_t number) const {
  auto lock = Lock();
  CheckForm(device, InfoOf(device).form == DeviceForm::kTimerCounter);
  CheckNumbers(device, number, 1);
  return TimersOf(device)[number];
}

void DeviceMemory::SetTimerCounter(Device device, uint32_t number, const TimerCounterState& state) {
  auto lock = Lock();
  CheckForm(device, InfoOf(device).form == DeviceForm::kTimerCounter);
  CheckNumbers(device, number, 1);
  TimersOf(device)[number] = state;
}

void DeviceMemory::SetContact(Device device, uint32_t number, bool on) {
  auto lock = Lock();
  CheckForm(device, InfoOf(device).form == DeviceForm::kTimerCounter);
  CheckNumbers(device, number, 1);
  // Changes the contact alone; the current value and preset stay as they are.
  TimersOf(device)[number].contact = on;
}

void DeviceMemory::Clear() {
  auto lock = Lock();
  // Fills in place instead of clearing the vectors, because their sizes must go on matching the
  // device sizes.
  for (auto& words : words_) std::fill(words.begin(), words.end(), 0);
  for (auto& values : values_) std::fill(values.begin(), values.end(), 0);
  std::fill(timers_.begin(), timers_.end(), TimerCounterState{});
  std::fill(counters_.begin(), counters_.end(), TimerCounterState{});
  // A remaining animation would bring back a nonzero value at the next read.
  animations_.clear();
}

uint32_t DeviceMemory::AnimatedValue(Device device, uint32_t number) const {
  switch (InfoOf(device).form) {
    case DeviceForm::kRelay:
    case DeviceForm::kWord:
      return Word(device, number);
    case DeviceForm::kDoubleWord:
      return DoubleWord(device, number);
    case DeviceForm::kTimerCounter:
      return TimerCounter(device, number).current;
  }
  // Reached only for a form outside the enumerators, which the device table does not contain.
  return 0;
}

void DeviceMemory::SetAnimatedValue(Device device, uint32_t number, uint32_t value) {
  switch (InfoOf(device).form) {
    case DeviceForm::kRelay:
    case DeviceForm::kWord:
      // The cast makes a stepping word wrap: 65535 + 1 is stored as 0.
      SetWord(device, number, static_cast<uint16_t>(value));
      return;
    case DeviceForm::kDoubleWord:
      SetDoubleWord(device, number, value);
      return;
    case DeviceForm::kTimerCounter:
      // Takes no lock and checks nothing itself. It relies on the lock held by AdvanceAnimations()
      // and on the number check made when the animation was set.
      TimersOf(device)[number].current = value;
      return;
  }
}

void DeviceMemory::Animate(const Animation& animation) {
  auto lock = Lock();
  // Runs before the list is touched, so an invalid number throws and leaves an existing animation
  // in place.
  uint32_t base = AnimatedValue(animation.device, animation.number);  // Checks the number.
  std::erase_if(animations_, [&](const ActiveAnimation& active) {
    return active.animation.device == animation.device &&
           active.animation.number == animation.number;
  });
  animations_.push_back({animation, std::chrono::steady_clock::now(), base});
}

void DeviceMemory::StopAnimations() {
  auto lock = Lock();
  // The devices keep the last values that the animations wrote.
  animations_.clear();
}

void DeviceMemory::AdvanceAnimations(Device device, uint32_t first, uint32_t last) {
  auto lock = Lock();
  auto now = std::chrono::steady_clock::now();
  for (const ActiveAnimation& active : animations_) {
    const Animation& animation = active.animation;
    // Both ends of the range are inclusive.
    if (AreaOf(animation.device) != AreaOf(device) || animation.number < first ||
        animation.number > last) {
      continue;
    }
    uint64_t elapsedMs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - active.since).count());
    // A period of 0 is treated as 1 ms, which avoids a division by zero below.
    uint64_t period = std::max<uint32_t>(animation.periodMs, 1);
    uint32_t value = 0;
    switch (animation.kind) {
      case AnimationKind::kStepPerRead:
        // Steps from the value now in memory, so a value written between two reads is counted on
        // from.
        value = AnimatedValue(animation.device, animation.number) + 1;
        break;
      case AnimationKind::kStepPerInterval:
        // Computed from the starting value, so writes made in between are overwritten. With base
        // 7, period 250 and 1100 ms elapsed, the value is 7 + 4 = 11.
        value = active.base + static_cast<uint32_t>(elapsedMs / period);
        break;
      case AnimationKind::kWave: {
        // The remainder is taken in integers, which keeps the phase below one full turn however
        // long the animation runs. With period 1000, 250 ms gives 1000, 500 ms gives 500 and 750
        // ms gives 0.
        double phase = 2 * std::numbers::pi * static_cast<double>(elapsedMs % period) /
                       static_cast<double>(period);
        value = static_cast<uint32_t>(std::lround(500 + 500 * std::sin(phase)));
        break;
      }
    }
    SetAnimatedValue(animation.device, animation.number, value);
  }
}

}  // namespace velmosim
