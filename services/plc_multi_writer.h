// The group writer: writes a whole group, items of one data type that follow each other without
// gap or overlap joined into runs of one "WRS" each; every request is built once before the first
// is sent, so that a group with a value it cannot write is refused whole. Borrows the
// PLCInterface and keeps nothing between calls. Not thread-safe.
#ifndef VELMO_SERVICES_PLC_MULTI_WRITER_H_
#define VELMO_SERVICES_PLC_MULTI_WRITER_H_

#include <cstdint>

#include "driver/host_records.h"
#include "services/plc_services.h"
#include "station/plc_interface.h"

namespace velmo {

class PLCMultiWriter : public IPLCMultiWriter {
 public:
  // REQUIRES: plcInterface outlives the writer.
  explicit PLCMultiWriter(PLCInterface* plcInterface);
  PLCMultiWriter(const PLCMultiWriter&) = delete;
  PLCMultiWriter& operator=(const PLCMultiWriter&) = delete;
  ~PLCMultiWriter() override;

  // True when every request was accepted. A request that fails does not stop the rest; the
  // result is then false with the status of the first failure.
  bool WriteGroup(const HostChar* station, GroupDescriptor* descriptor, ValueRecord* values,
                  int32_t* status) override;

 private:
  PLCInterface* const plcInterface_;
};

}  // namespace velmo

#endif  // VELMO_SERVICES_PLC_MULTI_WRITER_H_
