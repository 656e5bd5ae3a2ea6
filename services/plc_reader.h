// The block reader: plans a read group as device blocks of each item's own data type, reads them
// in runs of as few "RDS" requests as the read limits allow, and decodes each item at the finish.
// Owns the blocks of its latest plan; borrows the PLCInterface. Not thread-safe: the host calls
// one entry point at a time.
#ifndef VELMO_SERVICES_PLC_READER_H_
#define VELMO_SERVICES_PLC_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "driver/host_records.h"
#include "protocol/device_catalogue.h"
#include "services/device_block.h"
#include "services/plc_services.h"
#include "station/plc_interface.h"

namespace velmo {

// Most device units that one item makes the reader read, whatever span it declares: room for the
// longest text a read hands over (1024 bytes) on every row.
inline constexpr int32_t kMaxItemReadUnits = 1024;

class PLCReader : public IPLCReader {
 public:
  // REQUIRES: plcInterface outlives the reader.
  explicit PLCReader(PLCInterface* plcInterface);
  PLCReader(const PLCReader&) = delete;
  PLCReader& operator=(const PLCReader&) = delete;
  ~PLCReader() override;

  // Discards the previous plan first, so that a failed start leaves nothing for a finish to
  // present; then looks up the station, plans the group and reads it.
  bool StartRead(const HostChar* station, GroupDescriptor* descriptor, int32_t* status) override;
  // Decodes every item that the plan holds; items it does not hold keep their records.
  void FinishRead(GroupDescriptor* descriptor, ValueRecord* values, int32_t* status,
                  bool headerHasColon) override;

  // Replaces the plan with one block per item, covering the devices its value needs; a block
  // takes over the next item when that item has the same data type (not String) and starts
  // within the block or right behind it, within the read limit less two. The blocks keep the
  // order of their items; they are read in the order of their devices.
  void PlanBlocks(const GroupDescriptor& descriptor);

  // Reads the plan, run by run in device order, with the fewest requests that one request's
  // limit (the read limit, or what the 6001-byte reply buffer holds) allows: a run is a chain of
  // consecutive requests, and a block that starts beyond the last of them begins the next run.
  // Refuses an unknown device type (-46), a first item of an unsupported data type and a String
  // of no length (-45) before any request. Returns false at the first request that fails: the
  // runs before it keep their data, the blocks of the rest keep none.
  bool ReadBlocks(int32_t handle, VELMO_Node* node, int32_t* status);

  const std::vector<std::unique_ptr<DeviceBlock>>& blocks() const { return blocks_; }

 private:
  // Block k of the plan in device order.
  DeviceBlock& BlockInReadOrder(size_t k) const { return *blocks_[readOrder_[k].second]; }
  // The end (in device order) of the run that begins at block `first`, and the run's last device
  // in *last.
  size_t RunEnd(size_t first, int64_t unitsPerRequest, int64_t* last) const;
  // Appends a block for `item` of `count` units to the plan.
  DeviceBlock& AddBlock(HostStringView device, int32_t baseNumber, const ItemRecord& item,
                        int32_t count, int32_t* cache);
  // Empties the plan, leaving the packet pointing at none of its blocks.
  void DiscardPlan();
  bool ReadRun(size_t first, size_t end, int64_t last, DeviceIndex device, int64_t unitsPerRequest,
               int32_t handle, VELMO_Node* node, int32_t* status);
  // Stores the part of block that the reply of the request for `count` devices from `from` holds
  // into the block's buffer, which holds the block's own devices.
  void StoreShare(DeviceBlock& block, DeviceIndex device, int64_t from, int64_t count);

  std::vector<std::unique_ptr<DeviceBlock>> blocks_;
  // The first device and the place in blocks_ of every block, by first device, then by place.
  std::vector<std::pair<int32_t, size_t>> readOrder_;
  std::unique_ptr<DeviceBlock> share_;  // Scratch of StoreShare, made on first use and kept.
  PLCInterface* const plcInterface_;
};

}  // namespace velmo

#endif  // VELMO_SERVICES_PLC_READER_H_
