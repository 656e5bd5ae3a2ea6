// The item writer: writes the value of one host item with one request ("WRS", or "ST"/"RS" for a
// contact or a relay), or, for a bit of a data word, with a read of that word and a write back.
// Keeps nothing between calls; reaches the controller only through the PLCInterface it is given,
// which it does not own. Not thread-safe: the host calls one entry point at a time.
#ifndef VELMO_SERVICES_PLC_WRITER_H_
#define VELMO_SERVICES_PLC_WRITER_H_

#include <cstdint>

#include "driver/host_records.h"
#include "services/plc_services.h"
#include "station/plc_interface.h"

namespace velmo {

class PLCWriter : public IPLCWriter {
 public:
  // REQUIRES: plcInterface outlives the writer.
  explicit PLCWriter(PLCInterface* plcInterface);
  PLCWriter(const PLCWriter&) = delete;
  PLCWriter& operator=(const PLCWriter&) = delete;
  ~PLCWriter() override;

  bool WriteItem(const HostChar* station, GroupDescriptor* descriptor, ValueRecord* value,
                 int32_t* status) override;

 private:
  PLCInterface* const plcInterface_;
};

}  // namespace velmo

#endif  // VELMO_SERVICES_PLC_WRITER_H_
