#include "host/support/support_devices.h"

#include <iterator>

namespace hostsupport {
namespace {

// The largest numbers are those that the request text writes in full: "DM" has five digits,
// "VM" six, "R" up to four (channels), "B" three hexadecimal digits, and so on. A larger number
// would be cut on the wire and address another device.
constexpr SupportDevice kDevices[] = {
    {"R", 0x80, 16, 10, 9999},   {"B", 0x8B, 16, 16, 0xFFF},   {"MR", 0x82, 16, 10, 9999},
    {"LR", 0x84, 16, 10, 9999},  {"CR", 0x8A, 16, 10, 99},     {"VB", 0x8C, 16, 16, 0xFFF},
    {"T", 0xE0, 1, 10, 9999},    {"C", 0xE1, 1, 10, 9999},     {"CTC", 0xE2, 1, 10, 9},
    {"TS", 0x62, 32, 10, 9999},  {"CS", 0x63, 32, 10, 9999},   {"TC", 0x60, 32, 10, 9999},
    {"CC", 0x61, 32, 10, 9999},  {"DM", 0x00, 16, 10, 99999},  {"EM", 0x10, 16, 10, 99999},
    {"FM", 0x11, 16, 10, 99999}, {"ZF", 0x12, 16, 10, 999999}, {"TM", 0x01, 16, 10, 9999},
    {"CM", 0x02, 16, 10, 9999},  {"W", 0x13, 16, 16, 0xFFFF},  {"VM", 0x14, 16, 10, 999999},
    {"Z", 0x03, 32, 10, 99},     {"TRM", 0x64, 32, 10, 9},     {"CTH", 0x65, 32, 10, 9},
};

bool IsUpper(HostChar c) { return c >= u'A' && c <= u'Z'; }
bool IsHexLetter(HostChar c) { return c >= u'A' && c <= u'F'; }

bool NameEquals(const char* name, velmo::HostStringView text) {
  size_t i = 0;
  for (; name[i] != 0; ++i) {
    if (i >= text.size() || text[i] != static_cast<HostChar>(name[i])) return false;
  }
  return i == text.size();
}

}  // namespace

const SupportDevice* FindSupportDevice(velmo::HostStringView name) {
  for (const SupportDevice& device : kDevices) {
    if (NameEquals(device.name, name)) return &device;
  }
  return nullptr;
}

const SupportDevice* FindDevicePrefix(velmo::HostStringView text, size_t* nameLength) {
  size_t letters = 0;
  while (letters < text.size() && IsUpper(text[letters])) ++letters;
  if (const SupportDevice* device = FindSupportDevice(text.substr(0, letters))) {
    *nameLength = letters;
    return device;
  }
  // A hexadecimal device whose number starts with a letter: the name is the longest prefix of
  // the run that names such a device and is followed only by the letters A to F.
  for (size_t length = letters; length > 0; --length) {
    const SupportDevice* device = FindSupportDevice(text.substr(0, length));
    if (device == nullptr) continue;
    if (device->radix != 16) return nullptr;
    for (size_t i = length; i < letters; ++i) {
      if (!IsHexLetter(text[i])) return nullptr;
    }
    *nameLength = length;
    return device;
  }
  return nullptr;
}

}  // namespace hostsupport
