// Small pieces that the reader and the two writers share: the group's device text read within
// its record, the trace lines of refused requests, the status of a request that could not be
// built, and the width of a device's values. Stateless; thread-safe apart from the trace log.
#ifndef VELMO_SERVICES_SERVICE_SUPPORT_H_
#define VELMO_SERVICES_SERVICE_SUPPORT_H_

#include <cstdint>

#include "driver/host_records.h"
#include "driver/host_text.h"
#include "protocol/device_catalogue.h"
#include "protocol/packet_data.h"

namespace velmo {

// The highest device number that ResolveDeviceNumber gives.
inline constexpr uint32_t kMaxDeviceNumber = 268435455;

// The descriptor's device text up to its NUL, never reaching past the record's field.
HostStringView DeviceNameOf(const GroupDescriptor& descriptor);

// The trace lines of a refused request.
void TraceUnknownDevice();
void TraceUnsupportedDatatype();

// The status that refuses a request whose builder answered `outcome`.
// REQUIRES: outcome is not kBuilt.
int32_t StatusOf(BuildOutcome outcome);

// Bytes that the reply parser keeps per device: 1 (a contact), 2 (a word) or 4 (a double word);
// 0 for UnitNone.
inline uint32_t BytesPerDevice(DeviceUnit unit) {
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

// Int32, UInt32 and Float32: two 16-bit words on a UnitWord row.
inline bool IsTwoWordType(int32_t dataType) {
  return dataType == DataTypeInt32 || dataType == DataTypeUInt32 || dataType == DataTypeFloat32;
}

}  // namespace velmo

#endif  // VELMO_SERVICES_SERVICE_SUPPORT_H_
