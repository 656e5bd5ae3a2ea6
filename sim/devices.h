// The controller's device types as the simulator knows them: wire names, how device numbers are
// written in a request, how many numbers each type has and how many points one request may carry.
// Constant data and pure lookups; any thread may call them.
#ifndef VELMO_SIM_DEVICES_H_
#define VELMO_SIM_DEVICES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmosim {

// One enumerator per wire name. AT is the trimmer device that hosts call "TRM".
enum class Device : uint8_t {
  R,
  B,
  MR,
  LR,
  CR,
  VB,
  T,
  C,
  CTC,
  TS,
  CS,
  TC,
  CC,
  DM,
  EM,
  FM,
  ZF,
  TM,
  CM,
  W,
  VM,
  Z,
  AT,
  CTH
};
inline constexpr int kDeviceCount = 24;

enum class DeviceForm : uint8_t {
  kRelay,         // 16-bit channels of relays; a device number is a channel.
  kWord,          // 16-bit words.
  kDoubleWord,    // 32-bit values. TS/TC are the preset/current value of T, CS/CC those of C.
  kTimerCounter,  // T and C: a contact with its current value and preset.
};

struct DeviceInfo {
  std::string_view wireName;
  DeviceForm form;
  bool hex;            // Numbered in upper-case hexadecimal on the wire.
  uint8_t digits;      // Width of the device number (of the channel for relays).
  uint8_t wideDigits;  // Width from `wideFrom` on; 0 when the width never changes.
  uint32_t wideFrom;
  uint8_t bitDigits;    // Relays: digits of the relay within its channel, after the channel.
  uint8_t countDigits;  // Width of the count field.
  uint32_t size;        // Device numbers run from 0 to size - 1.
  uint16_t readLimit;   // Points per "RDS".
  uint16_t writeLimit;  // Points per "WRS"; 0 when "WRS" is refused.
  bool readOnly;        // Any write gets "E4".
};

const DeviceInfo& InfoOf(Device device);

// The device whose wire name is the longest prefix of `text` ("CTC" before "C"), with the length
// of that name; none when no wire name is a prefix.
std::optional<Device> MatchDevicePrefix(std::string_view text, size_t* nameLength);

// A run of device numbers of one device type, inclusive.
struct DeviceRange {
  Device device;
  uint32_t first;
  uint32_t last;
};

// Parses "DM100", "DM100-199" or "B1A": a wire name and a number in the device's own numbering
// (hexadecimal for B, VB and W; the channel for relays). None for anything else or a number
// outside the device's size.
std::optional<DeviceRange> ParseDeviceRange(std::string_view text);

}  // namespace velmosim

#endif  // VELMO_SIM_DEVICES_H_
