/*
 * Holds what the services share when they refuse a request or read a descriptor: a bounded view of
 * the device text, two fixed trace lines, and the mapping from a builder's outcome to a status
 * code.
 */
#include "services/service_support.h"

#include <algorithm>

#include "driver/network_library.h"
#include "driver/status_codes.h"

namespace velmo {

HostStringView DeviceNameOf(const GroupDescriptor& descriptor) {
  const HostChar* name = descriptor.deviceName;
  // The search stops at the field's size, so a name that fills the field without a NUL yields the
  // whole field. The view points into the descriptor and must not outlive it.
  const HostChar* end = std::find(name, name + std::size(descriptor.deviceName), HostChar(0));
  return HostStringView(name, static_cast<size_t>(end - name));
}

void TraceUnknownDevice() {
  static constexpr HostLiteral kLine("[VELMO Error]: Unknown device type");
  NetTrace(kLine.text);
}

void TraceUnsupportedDatatype() {
  static constexpr HostLiteral kLine("[VELMO Error]: Unsupported Datatype");
  NetTrace(kLine.text);
}

int32_t StatusOf(BuildOutcome outcome) {
  switch (outcome) {
    case BuildOutcome::kUnknownDevice:
      return kStatusUnknownDevice;
    case BuildOutcome::kUnconvertibleValue:
      return kStatusUnconvertibleValue;
    case BuildOutcome::kBuilt:
    case BuildOutcome::kTooLong:
    case BuildOutcome::kNotSingle:
    case BuildOutcome::kNoSuchRelay:
    case BuildOutcome::kNumberTooWide:
      // These outcomes share the status below.
      break;
  }
  return kStatusItemOutOfRange;
}

}  // namespace velmo
