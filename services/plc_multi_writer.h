// The group writer: writes the values of a whole group. Items of one data type that follow each
// other without gap or overlap join into runs of one "WRS" each, within the write limit and the
// request buffer; strings, contacts and bits go out item by item. Every request of the group is
// built once before the first is sent, so that a group with a value it cannot write is refused
// whole. Reaches the controller only through the PLCInterface it is given, which it does not
// own; keeps nothing between calls. Not thread-safe: the host calls one entry point at a time.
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
