// The group writer: writes the values of a whole group, items of consecutive devices joined into
// runs of one "WRS" each within the write limit and the request buffer. Owns the blocks of its
// latest plan; reaches the controller only through the PLCInterface it is given, which it does
// not own. Not thread-safe: the host calls one entry point at a time.
#ifndef VELMO_SERVICES_PLC_MULTI_WRITER_H_
#define VELMO_SERVICES_PLC_MULTI_WRITER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/host_records.h"
#include "services/device_block.h"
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

  bool WriteGroup(const HostChar* station, GroupDescriptor* descriptor, ValueRecord* values,
                  int32_t* status) override;

 private:
  PLCInterface* const plcInterface_;
};

}  // namespace velmo

#endif  // VELMO_SERVICES_PLC_MULTI_WRITER_H_
