/*
 * Holds the constant table that describes each device type and parses device names and numbers
 * against it. ParseDeviceRange() first finds the longest matching wire name, then uses that row's
 * number base and size to read and check what follows. InfoOf() gives other code the same row.
 * Failed parses return an empty optional; nothing here throws or keeps state.
 */
#include "sim/devices.h"

#include <array>

namespace velmosim {

namespace {

using F = DeviceForm;

// Sizes cover every number that the fixed-width number fields can carry: relays R/MR/LR 0-9999,
// B/VB 0x000-0xFFF, DM/EM/FM 0-99999, ZF and VM 0-999999, W 0x0000-0xFFFF, and so on.
// Columns in the order of DeviceInfo: wire name, form, hex, digits, wide digits, wide from, bit
// digits, count digits, size, read limit, write limit, read-only.
// clang-format off
constexpr std::array<DeviceInfo, kDeviceCount> kDevices = {{
    {"R",   F::kRelay,        false, 3, 4, 1000,   2, 4, 10000,   1000, 1000, false},
    {"B",   F::kRelay,        true,  3, 0, 0,      1, 4, 0x1000,  1000, 1000, false},
    {"MR",  F::kRelay,        false, 3, 4, 1000,   2, 4, 10000,   1000, 1000, false},
    {"LR",  F::kRelay,        false, 3, 4, 1000,   2, 4, 10000,   1000, 1000, false},
    {"CR",  F::kRelay,        false, 2, 0, 0,      2, 4, 100,     1000, 1000, false},
    {"VB",  F::kRelay,        true,  3, 0, 0,      1, 4, 0x1000,  1000, 1000, false},
    {"T",   F::kTimerCounter, false, 4, 0, 0,      0, 3, 10000,   120,  0,    false},
    {"C",   F::kTimerCounter, false, 4, 0, 0,      0, 3, 10000,   120,  0,    false},
    {"CTC", F::kDoubleWord,   false, 1, 0, 0,      0, 1, 10,      4,    0,    true},
    {"TS",  F::kDoubleWord,   false, 4, 0, 0,      0, 3, 10000,   120,  120,  false},
    {"CS",  F::kDoubleWord,   false, 4, 0, 0,      0, 3, 10000,   120,  120,  false},
    {"TC",  F::kDoubleWord,   false, 4, 0, 0,      0, 3, 10000,   120,  120,  false},
    {"CC",  F::kDoubleWord,   false, 4, 0, 0,      0, 3, 10000,   120,  120,  false},
    {"DM",  F::kWord,         false, 5, 0, 0,      0, 4, 100000,  1000, 1000, false},
    {"EM",  F::kWord,         false, 5, 0, 0,      0, 4, 100000,  1000, 1000, false},
    {"FM",  F::kWord,         false, 5, 0, 0,      0, 4, 100000,  1000, 1000, false},
    {"ZF",  F::kWord,         false, 6, 0, 0,      0, 4, 1000000, 1000, 1000, false},
    {"TM",  F::kWord,         false, 3, 4, 1000,   0, 3, 10000,   512,  512,  false},
    {"CM",  F::kWord,         false, 4, 0, 0,      0, 4, 10000,   1000, 1000, false},
    {"W",   F::kWord,         true,  4, 0, 0,      0, 4, 0x10000, 1000, 1000, false},
    {"VM",  F::kWord,         false, 5, 6, 100000, 0, 4, 1000000, 1000, 1000, false},
    {"Z",   F::kDoubleWord,   false, 2, 0, 0,      0, 2, 100,     12,   12,   false},
    {"AT",  F::kDoubleWord,   false, 1, 0, 0,      0, 1, 10,      8,    0,    true},
    {"CTH", F::kDoubleWord,   false, 1, 0, 0,      0, 1, 10,      2,    2,    false},
}};
// clang-format on

int DigitValue(char c, bool hex) {
  // Returns -1 for a character that is no digit in the base. Hexadecimal letters are accepted in
  // both cases.
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A number of one to eight digits in the given base.
std::optional<uint32_t> ParseNumber(std::string_view text, bool hex) {
  // Eight digits are the most that cannot overflow 32 bits in either base: 99999999 and 0xFFFFFFFF
  // both fit.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit = DigitValue(c, hex);
    if (digit < 0) return std::nullopt;
    // In hexadecimal "1A" becomes 1, then 1 * 16 + 10 = 26.
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

// Indexes by enumerator value, so the rows of kDevices must stand in the order of the Device
// enumerators. A new device needs its enumerator, its row and kDeviceCount changed together.
const DeviceInfo& InfoOf(Device device) { return kDevices[static_cast<size_t>(device)]; }

std::optional<Device> MatchDevicePrefix(std::string_view text, size_t* nameLength) {
  std::optional<Device> best;
  size_t bestLength = 0;
  for (size_t i = 0; i < kDevices.size(); ++i) {
    std::string_view name = kDevices[i].wireName;
    // Only a strictly longer name replaces the best so far, so the row order does not matter.
    // "ZF10" matches ZF and the later Z is ignored; "TS5" matches T first, then TS. A text shorter
    // than the name is cut by substr() and compares unequal.
    if (name.size() > bestLength && text.substr(0, name.size()) == name) {
      best = static_cast<Device>(i);
      bestLength = name.size();
    }
  }
  // Without a match *nameLength is left untouched.
  if (best) *nameLength = bestLength;
  return best;
}

std::optional<DeviceRange> ParseDeviceRange(std::string_view text) {
  size_t nameLength = 0;
  std::optional<Device> device = MatchDevicePrefix(text, &nameLength);
  if (!device) return std::nullopt;
  const DeviceInfo& info = InfoOf(*device);
  std::string_view numbers = text.substr(nameLength);
  size_t dash = numbers.find('-');
  // Without a dash, substr() takes the whole rest as the number. "DM100-199" leaves "100-199",
  // which splits into 100 and 199.
  std::optional<uint32_t> first = ParseNumber(numbers.substr(0, dash), info.hex);
  // A single number becomes a range of one. The part after the dash is a bare number, so
  // "DM100-DM199" fails, as do "DM100-" and a second dash.
  std::optional<uint32_t> last =
      dash == std::string_view::npos ? first : ParseNumber(numbers.substr(dash + 1), info.hex);
  // Checking the last number against the size covers the first too, since first <= last has just
  // been tested. "DM99999" passes and "DM100000" does not.
  if (!first || !last || *first > *last || *last >= info.size) return std::nullopt;
  return DeviceRange{*device, *first, *last};
}

}  // namespace velmosim
