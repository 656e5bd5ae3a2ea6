#include "services/service_support.h"

#include <algorithm>

#include "driver/network_library.h"
#include "driver/status_codes.h"

namespace velmo {

HostStringView DeviceNameOf(const GroupDescriptor& descriptor) {
  const HostChar* name = descriptor.deviceName;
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
      break;
  }
  return kStatusItemOutOfRange;
}

uint32_t BytesPerDevice(DeviceUnit unit) {
  switch (unit) {
    case UnitBit:
      return 1;
    case UnitWord:
      return 2;
    case UnitDoubleWord:
      return 4;
    case UnitNone:
      break;
  }
  return 0;
}

bool IsTwoWordType(int32_t dataType) {
  return dataType == DataTypeInt32 || dataType == DataTypeUInt32 || dataType == DataTypeFloat32;
}

}  // namespace velmo
