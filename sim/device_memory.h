// The simulated controller's device memory: 16-bit words and relay channels, 32-bit values, and
// timers and counters with contact, current value and preset, plus animations that make chosen
// devices change as they are read. Tests read and write it as the oracle of what the controller
// holds. Thread-safe: every call locks; Lock() holds the memory across several calls.
#ifndef VELMO_SIM_DEVICE_MEMORY_H_
#define VELMO_SIM_DEVICE_MEMORY_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/devices.h"

namespace velmosim {

struct TimerCounterState {
  bool contact = false;
  uint32_t current = 0;
  uint32_t preset = 0;

  bool operator==(const TimerCounterState&) const = default;
};

enum class AnimationKind : uint8_t {
  kStepPerRead,      // +1 on every request that reads the device, before the reply is formed.
  kStepPerInterval,  // +1 every `periodMs`, counted from when the animation was set.
  kWave,             // 500 + 500 * sin(2 pi t / periodMs), rounded: 0 to 1000.
};

// The animated value is the word of a word device, the channel of a relay device, the 32-bit
// value of a double-word device, or the current value of a timer or counter.
struct Animation {
  Device device;
  uint32_t number;
  AnimationKind kind = AnimationKind::kStepPerRead;
  uint32_t periodMs = 1000;
};

// Calls with a device of the wrong form throw std::invalid_argument; numbers outside the device's
// size throw std::out_of_range. The request handler checks requests before it calls.
class DeviceMemory {
 public:
  DeviceMemory();
  DeviceMemory(const DeviceMemory&) = delete;
  DeviceMemory& operator=(const DeviceMemory&) = delete;

  // A word of a word device, or a channel of a relay device.
  uint16_t Word(Device device, uint32_t number) const;
  void SetWord(Device device, uint32_t number, uint16_t value);

  // A double-word device's value (TS/TC: preset/current of T; CS/CC: of C), or the words
  // `number` (low half) and `number` + 1 (high half) of a word or relay device.
  uint32_t DoubleWord(Device device, uint32_t number) const;
  void SetDoubleWord(Device device, uint32_t number, uint32_t value);

  // One relay: bit `bit` (0-15) of a relay device's channel.
  bool Relay(Device device, uint32_t channel, uint32_t bit) const;
  void SetRelay(Device device, uint32_t channel, uint32_t bit, bool on);

  // REQUIRES: device is T or C.
  TimerCounterState TimerCounter(Device device, uint32_t number) const;
  void SetTimerCounter(Device device, uint32_t number, const TimerCounterState& state);
  void SetContact(Device device, uint32_t number, bool on);

  // Zeroes every device and drops every animation.
  void Clear();

  // Replaces any animation of the same device and number.
  void Animate(const Animation& animation);
  void StopAnimations();

  // Brings the animations of `device` numbers `first` to `last` up to date; the request handler
  // calls it before it reads them for a reply. Counts as one read of each.
  void AdvanceAnimations(Device device, uint32_t first, uint32_t last);

  std::unique_lock<std::recursive_mutex> Lock() const {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

 private:
  struct ActiveAnimation {
    Animation animation;
    std::chrono::steady_clock::time_point since;
    uint32_t base;  // Value when the animation was set.
  };

  uint32_t AnimatedValue(Device device, uint32_t number) const;
  void SetAnimatedValue(Device device, uint32_t number, uint32_t value);
  const std::vector<uint16_t>& Words(Device device) const;
  std::vector<TimerCounterState>& TimersOf(Device device);
  const std::vector<TimerCounterState>& TimersOf(Device device) const;

  mutable std::recursive_mutex mutex_;
  std::array<std::vector<uint16_t>, kDeviceCount> words_;   // Relay and word devices.
  std::array<std::vector<uint32_t>, kDeviceCount> values_;  // Z, AT, CTH, CTC.
  std::vector<TimerCounterState> timers_;
  std::vector<TimerCounterState> counters_;
  std::vector<ActiveAnimation> animations_;
};

}  // namespace velmosim

#endif  // VELMO_SIM_DEVICE_MEMORY_H_
