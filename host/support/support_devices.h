// The device types that headers and tag addresses may name, as the support library knows them:
// the name, the controller's device code, the unit width, the radix of the numbering and the
// largest device number. Constant data; any thread may look names up.
#ifndef VELMO_HOST_SUPPORT_SUPPORT_DEVICES_H_
#define VELMO_HOST_SUPPORT_SUPPORT_DEVICES_H_

#include <cstdint>

#include "driver/host_text.h"

namespace hostsupport {

struct SupportDevice {
  const char* name;    // Upper case, as headers write it.
  uint8_t code;        // Device code of the controller; part of the group key.
  uint8_t unitBits;    // 1 (contacts), 16 (words and relay channels) or 32 (double words).
  uint8_t radix;       // 16 for "B", "VB" and "W", 10 for every other device.
  uint32_t maxNumber;  // Largest device number that a request can carry without cutting it.
};

// The device whose name equals `name` exactly (case-sensitive), or nullptr.
const SupportDevice* FindSupportDevice(velmo::HostStringView name);

// The device that `text` begins with, or nullptr, and the length of its name in *nameLength.
// The name is the run of upper-case letters that opens the text; for the hexadecimal devices
// the run may go on into the digits A to F of the number ("BA0" is "B" with the number A0).
const SupportDevice* FindDevicePrefix(velmo::HostStringView text, size_t* nameLength);

}  // namespace hostsupport

#endif  // VELMO_HOST_SUPPORT_SUPPORT_DEVICES_H_
