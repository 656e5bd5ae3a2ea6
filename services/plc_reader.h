// The block reader: plans a read group as device blocks, reads them with as few "RDS" requests as
// the read limits allow, and at the finish decodes each item from the data its own start read.
// Owns the blocks of its latest plan; reaches the controller only through the PLCInterface it is
// given, which it does not own. Not thread-safe: the host calls one entry point at a time.
#ifndef VELMO_SERVICES_PLC_READER_H_
#define VELMO_SERVICES_PLC_READER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/host_records.h"
#include "services/device_block.h"
#include "services/plc_services.h"
#include "station/plc_interface.h"

namespace velmo {

class PLCReader : public IPLCReader {
 public:
  // REQUIRES: plcInterface outlives the reader.
  explicit PLCReader(PLCInterface* plcInterface);
  PLCReader(const PLCReader&) = delete;
  PLCReader& operator=(const PLCReader&) = delete;
  ~PLCReader() override;

  bool StartRead(const HostChar* station, GroupDescriptor* descriptor, int32_t* status) override;
  void FinishRead(GroupDescriptor* descriptor, ValueRecord* values, int32_t* status,
                  bool headerHasColon) override;

  // Replaces the plan with one block per item, neighbours of the same data type merged.
  void PlanBlocks(const GroupDescriptor& descriptor);

  // Reads the planned blocks, run by run; false at the first run that cannot be read, with the
  // runs before it keeping their data.
  bool ReadBlocks(int32_t handle, VELMO_Node* node, int32_t* status);

  const std::vector<std::unique_ptr<DeviceBlock>>& blocks() const { return blocks_; }

 private:
  std::vector<std::unique_ptr<DeviceBlock>> blocks_;
  PLCInterface* const plcInterface_;
};

}  // namespace velmo

#endif  // VELMO_SERVICES_PLC_READER_H_
