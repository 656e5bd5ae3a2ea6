// The three service interfaces through which the entry points reach the data services: reading a
// group, writing one item, writing a group. Implemented by PLCReader, PLCWriter and
// PLCMultiWriter, which DriverInstance owns. Failures come back as false with a code left in the
// status word; nothing is thrown.
#ifndef VELMO_SERVICES_PLC_SERVICES_H_
#define VELMO_SERVICES_PLC_SERVICES_H_

#include <cstdint>

#include "driver/host_records.h"
#include "platform/abi.h"

namespace velmo {

class IPLCReader {
 public:
  // Performs every request of the group and keeps the received words.
  virtual bool StartRead(const HostChar* station, GroupDescriptor* descriptor, int32_t* status) = 0;
  // Converts the kept words into the value records, one per item.
  virtual void FinishRead(GroupDescriptor* descriptor, ValueRecord* values, int32_t* status,
                          bool headerHasColon) = 0;
  virtual ~IPLCReader() = default;
};

class IPLCWriter {
 public:
  virtual bool WriteItem(const HostChar* station, GroupDescriptor* descriptor, ValueRecord* value,
                         int32_t* status) = 0;
  virtual ~IPLCWriter() = default;
};

class IPLCMultiWriter {
 public:
  virtual bool WriteGroup(const HostChar* station, GroupDescriptor* descriptor, ValueRecord* values,
                          int32_t* status) = 0;
  virtual ~IPLCMultiWriter() = default;
};

}  // namespace velmo

#endif  // VELMO_SERVICES_PLC_SERVICES_H_
