/*
 * Writes the first item of a group: the station gives a handle and node, the descriptor gives a
 * device and type, and these fill a block on the stack that a BlockWriter checks and then sends.
 * Each step returns false on refusal, so an item that fails a test never reaches Send.
 */
#include "services/plc_writer.h"

#include "driver/status_codes.h"
#include "services/block_writer.h"
#include "services/device_block.h"
#include "services/service_support.h"

namespace velmo {

PLCWriter::PLCWriter(PLCInterface* plcInterface) : plcInterface_(plcInterface) {}

PLCWriter::~PLCWriter() = default;

bool PLCWriter::WriteItem(const HostChar* station, GroupDescriptor* descriptor, ValueRecord* value,
                          int32_t* status) {
  VELMO_Node* node = nullptr;
  int32_t handle = plcInterface_->GetNode(ViewOf(station), &node, status);
  if (handle == 0) return false;
  // Must come before the device name and items[0] are read, since both go through the descriptor.
  // A group of several items passes, but only the first is written.
  if (descriptor == nullptr || descriptor->itemCount < 1 || descriptor->items == nullptr) {
    return false;
  }
  HostStringView deviceName = DeviceNameOf(*descriptor);
  DeviceIndex device = DeviceIndexOfName(deviceName);
  if (device == NoDevice) {
    TraceUnknownDevice();
    *status = kStatusUnknownDevice;
    return false;
  }
  const ItemRecord& item = descriptor->items[0];
  // The base that the support library hands over is the true device number: nothing converts.
  int32_t cache = 0;
  DeviceBlock block(deviceName, item.dataType, descriptor->baseNumber, item, false, &cache);
  if (!block.IsSupportedType()) {
    TraceUnsupportedDatatype();
    return false;
  }
  block.count = WriteUnits(device, item.dataType);
  block.tcpCapped = plcInterface_->GetTransport().tcpMode();
  BlockWriter writer(plcInterface_, handle, node, status);
  // Zero means accepted; any other result is itself the status code to hand back.
  int32_t refusal = writer.Check(block, value);
  if (refusal != 0) {
    *status = refusal;
    return false;
  }
  writer.Send(block, value);
  return writer.succeeded();
}

}  // namespace velmo
