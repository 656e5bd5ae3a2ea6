#include "services/plc_multi_writer.h"

#include <memory>
#include <vector>

#include "driver/status_codes.h"
#include "services/block_writer.h"
#include "services/device_block.h"
#include "services/service_support.h"

namespace velmo {
namespace {

// One request's worth of the group (or a string's several): a block and its first value record.
struct Run {
  std::unique_ptr<DeviceBlock> block;
  const ValueRecord* values;
};

}  // namespace

PLCMultiWriter::PLCMultiWriter(PLCInterface* plcInterface) : plcInterface_(plcInterface) {}

PLCMultiWriter::~PLCMultiWriter() = default;

bool PLCMultiWriter::WriteGroup(const HostChar* station, GroupDescriptor* descriptor,
                                ValueRecord* values, int32_t* status) {
  VELMO_Node* node = nullptr;
  int32_t handle = plcInterface_->GetNode(ViewOf(station), &node, status);
  if (handle == 0) return false;
  if (descriptor == nullptr || descriptor->itemCount <= 0 || descriptor->items == nullptr) {
    return true;
  }
  HostStringView deviceName = DeviceNameOf(*descriptor);
  DeviceIndex device = DeviceIndexOfName(deviceName);
  if (device == NoDevice) {
    TraceUnknownDevice();
    *status = kStatusUnknownDevice;
    return false;
  }
  if (values == nullptr) {
    *status = kStatusUnconvertibleValue;
    return false;
  }
  const bool tcp = plcInterface_->GetTransport().tcpMode();
  const int32_t unitsPerRequest = WriteUnitsPerRequest(device, tcp);
  std::vector<Run> runs;
  int32_t cache = 0;
  for (int32_t i = 0; i < descriptor->itemCount; ++i) {
    const ItemRecord& item = descriptor->items[i];
    // The base that the support library hands over is the true device number: nothing converts.
    auto block = std::make_unique<DeviceBlock>(deviceName, item.dataType, descriptor->baseNumber,
                                               item, false, &cache);
    if (!block->IsSupportedType()) {
      TraceUnsupportedDatatype();
      return false;
    }
    block->tcpCapped = tcp;
    block->count = WriteUnits(device, item.dataType);
    // An item joins the run before it only when it starts right behind that run's last value,
    // so that every value lands on its own device, in item order.
    if (!runs.empty()) {
      DeviceBlock& previous = *runs.back().block;
      if (WriteFormOf(device, item.dataType) == WriteForm::kValues &&
          WriteFormOf(device, previous.dataType) == WriteForm::kValues &&
          previous.dataType == block->dataType &&
          int64_t{block->start} == int64_t{previous.start} + previous.count &&
          previous.count + block->count <= unitsPerRequest) {
        previous.count += block->count;
        continue;
      }
    }
    runs.push_back({std::move(block), values + i});
  }
  BlockWriter writer(plcInterface_, handle, node, status);
  for (Run& run : runs) {
    int32_t refusal = writer.Check(*run.block, run.values);
    if (refusal != 0) {
      *status = refusal;
      return false;
    }
  }
  for (Run& run : runs) writer.Send(*run.block, run.values);
  return writer.succeeded();
}

}  // namespace velmo
