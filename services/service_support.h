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

}  // namespace velmo

#endif  // VELMO_SERVICES_SERVICE_SUPPORT_H_
