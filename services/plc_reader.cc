#include "services/plc_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "driver/status_codes.h"
#include "services/service_support.h"
#include "services/value_decoder.h"

namespace velmo {
namespace {

// Device units that `item`'s value needs on a row of `unit`, at least its declared span, at most
// kMaxItemReadUnits.
int32_t ReadUnitsOfAnyItem(const ItemRecord& item, DeviceUnit unit) {
  int64_t width = std::max<int64_t>(BytesPerDevice(unit), 1);
  int64_t needed = 1;
  if (item.dataType == DataTypeString) {
    int64_t bytes = std::clamp<int64_t>(item.subAddress, 1, kMaxTextBytes);
    needed = (bytes + width - 1) / width;
  } else if (item.dataType == DataTypeBit) {
    if (width > 1 && item.subAddress > 0) needed = item.subAddress / (8 * width) + 1;
  } else if (unit == UnitWord && IsTwoWordType(item.dataType)) {
    needed = 2;
  }
  int64_t span = int64_t{item.lastOffset} - item.offset + 1;
  return static_cast<int32_t>(std::clamp<int64_t>(std::max(span, needed), 1, kMaxItemReadUnits));
}

// The same, in line for the items that name one device and read one or two units: the plan and
// the finish ask this of every item of every scan.
inline int32_t ReadUnits(const ItemRecord& item, DeviceUnit unit) {
  constexpr uint32_t kSizedByItem = 1u << DataTypeString | 1u << DataTypeBit;
  constexpr uint32_t kTwoWord = 1u << DataTypeInt32 | 1u << DataTypeUInt32 | 1u << DataTypeFloat32;
  static_assert(DataTypeString < 32 && IsTwoWordType(DataTypeInt32) &&
                IsTwoWordType(DataTypeUInt32) && IsTwoWordType(DataTypeFloat32));
  uint32_t type = static_cast<uint32_t>(item.dataType);
  if (item.lastOffset != item.offset || type >= 32 || ((1u << type) & kSizedByItem) != 0) {
    return ReadUnitsOfAnyItem(item, unit);
  }
  return unit == UnitWord && ((1u << type) & kTwoWord) != 0 ? 2 : 1;
}

// Devices that one "RDS" request may ask for: the read limit, and no more elements than the
// reply buffer holds.
int64_t ReadUnitsPerRequest(DeviceIndex device) {
  int64_t fit = (kPacketBufferSize - 1) / ElementWidth(device);
  return std::max<int64_t>(1, std::min<int64_t>(GetDeviceRow(device).readLimit, fit));
}

}  // namespace

PLCReader::PLCReader(PLCInterface* plcInterface) : plcInterface_(plcInterface) {}

PLCReader::~PLCReader() = default;

bool PLCReader::StartRead(const HostChar* station, GroupDescriptor* descriptor, int32_t* status) {
  DiscardPlan();
  VELMO_Node* node = nullptr;
  int32_t handle = plcInterface_->GetNode(ViewOf(station), &node, status);
  if (handle == 0) return false;
  if (descriptor == nullptr) return true;
  PlanBlocks(*descriptor);
  return ReadBlocks(handle, node, status);
}

void PLCReader::DiscardPlan() {
  blocks_.clear();
  readOrder_.clear();
  plcInterface_->packet().currentBlock = nullptr;
}

void PLCReader::PlanBlocks(const GroupDescriptor& descriptor) {
  DiscardPlan();
  if (descriptor.itemCount <= 0 || descriptor.items == nullptr) return;
  HostStringView device = DeviceNameOf(descriptor);
  const DeviceRow& row = GetDeviceRow(DeviceIndexOfName(device));
  // A merged block stays two units short of the read limit, so that the next item's first device
  // still fits one request with it.
  const int64_t mergeLimit = int64_t{row.readLimit} - 2;
  int32_t cache = 0;
  DeviceBlock* previous = nullptr;
  // Of `previous`, kept at hand: in a dense group nearly every item is compared with it.
  int32_t previousType = 0;
  int64_t previousStart = 0;
  int64_t previousLast = 0;
  const ItemRecord* items = descriptor.items;
  const int32_t itemCount = descriptor.itemCount;
  const int32_t baseNumber = descriptor.baseNumber;
  const DeviceUnit unit = row.unit;
  for (int32_t i = 0; i < itemCount; ++i) {
    const ItemRecord& item = items[i];
    // The item's devices come first: in a dense group most items join the block before them and
    // need no block of their own.
    const int64_t start = ResolveDeviceNumber(device, baseNumber, item.offset, false, &cache);
    const int32_t count = ReadUnits(item, unit);
    if (previous != nullptr && previousType == item.dataType && item.dataType != DataTypeString &&
        start >= previousStart && start <= previousLast + 1 &&
        start - previousStart + 1 <= mergeLimit) {
      // The block grows to previousLast when the next block begins or the plan ends: one
      // ExtendTo to the farthest device, not one per item through memory.
      previousLast = std::max(previousLast, start + count - 1);
      continue;
    }
    if (previous != nullptr) previous->ExtendTo(static_cast<int32_t>(previousLast));
    previous = &AddBlock(device, baseNumber, item, count, &cache);
    previousType = previous->dataType;
    previousStart = previous->start;
    previousLast = previous->LastDevice();
  }
  // Device numbers stay below 2^28 and an item reads at most kMaxItemReadUnits: the farthest
  // device is a block's last device, uncut by ExtendTo's bound.
  static_assert(int64_t{kDeviceNumberLimit} + kMaxItemReadUnits < INT32_MAX);
  if (previous != nullptr) previous->ExtendTo(static_cast<int32_t>(previousLast));
  // Runs are formed in device order, whatever the order of the items, so that a group listed
  // downwards or in no order needs no more requests than the same group listed upwards.
  readOrder_.resize(blocks_.size());
  for (size_t k = 0; k < readOrder_.size(); ++k) readOrder_[k] = {blocks_[k]->start, k};
  if (!std::is_sorted(readOrder_.begin(), readOrder_.end())) {
    std::sort(readOrder_.begin(), readOrder_.end());
  }
}

// Out of line: the allocation and the growth of the list would otherwise crowd the merge test
// that nearly every item of a dense group takes out of the registers.
[[gnu::noinline]] DeviceBlock& PLCReader::AddBlock(HostStringView device, int32_t baseNumber,
                                                   const ItemRecord& item, int32_t count,
                                                   int32_t* cache) {
  auto block = std::make_unique<DeviceBlock>(device, item.dataType, baseNumber, item, false, cache);
  block->count = count;
  blocks_.push_back(std::move(block));
  return *blocks_.back();
}

bool PLCReader::ReadBlocks(int32_t handle, VELMO_Node* node, int32_t* status) {
  if (blocks_.empty()) return true;
  const DeviceIndex device = DeviceIndexOfName(blocks_.front()->device);
  if (device == NoDevice) {
    TraceUnknownDevice();
    *status = kStatusUnknownDevice;
    return false;
  }
  // The group's first item decides whether the group can be read at all; a later item of an
  // unsupported type is read with the rest and decodes as None.
  if (!blocks_.front()->IsSupportedType()) {
    TraceUnsupportedDatatype();
    return false;
  }
  for (const auto& block : blocks_) {
    if (block->dataType == DataTypeString && block->subAddress <= 0) {
      *status = kStatusStringLengthZero;
      return false;
    }
  }
  const int64_t unitsPerRequest = ReadUnitsPerRequest(device);
  for (size_t first = 0; first < readOrder_.size();) {
    int64_t last;
    size_t end = RunEnd(first, unitsPerRequest, &last);
    if (!ReadRun(first, end, last, device, unitsPerRequest, handle, node, status)) return false;
    first = end;
  }
  return true;
}

size_t PLCReader::RunEnd(size_t first, int64_t unitsPerRequest, int64_t* last) const {
  const DeviceBlock& head = BlockInReadOrder(first);
  *last = head.LastDevice();
  size_t end = first + 1;
  for (; end < readOrder_.size(); ++end) {
    const DeviceBlock& block = BlockInReadOrder(end);
    // The run's requests follow one another from its first device, each as long as a request may
    // be. A block joins when it starts within the devices that the run's last request reads
    // anyway; one that starts beyond them begins the next run at its own first device. So every
    // request begins at a device that some item needs, and none could be spared.
    int64_t lastRequestEnd =
        head.start + ((*last - head.start) / unitsPerRequest + 1) * unitsPerRequest - 1;
    if (block.start > lastRequestEnd) break;
    *last = std::max<int64_t>(*last, block.LastDevice());
  }
  return end;
}

bool PLCReader::ReadRun(size_t first, size_t end, int64_t last, DeviceIndex device,
                        int64_t unitsPerRequest, int32_t handle, VELMO_Node* node,
                        int32_t* status) {
  VELMO_PacketData& packet = plcInterface_->packet();
  for (int64_t from = BlockInReadOrder(first).start; from <= last; from += unitsPerRequest) {
    int64_t count = std::min(unitsPerRequest, last - from + 1);
    packet.currentBlock = &BlockInReadOrder(first);
    BuildOutcome outcome =
        packet.BuildRead(static_cast<uint32_t>(count), device, static_cast<uint32_t>(from));
    bool ok = outcome == BuildOutcome::kBuilt;
    if (!ok) *status = StatusOf(outcome);
    ok = ok && plcInterface_->GetTransport().Exchange(handle, node, status, &packet);
    if (!ok) {
      // A block that this request was to complete would show devices it never read.
      for (size_t k = first; k < end; ++k) {
        DeviceBlock& block = BlockInReadOrder(k);
        if (block.LastDevice() >= from) {
          block.data.reset();
          block.dataSize = 0;
        }
      }
      return false;
    }
    for (size_t k = first; k < end; ++k) StoreShare(BlockInReadOrder(k), device, from, count);
  }
  return true;
}

void PLCReader::StoreShare(DeviceBlock& block, DeviceIndex device, int64_t from, int64_t count) {
  int64_t to = from + count - 1;
  int64_t blockLast = block.LastDevice();
  if (blockLast < from || block.start > to) return;
  // The buffer holds the block's own devices, all that its items are decoded from, and the parser
  // stores no element beyond the block's last: a run of many small blocks costs each block its
  // own devices, not the rest of the run.
  size_t width = BytesPerDevice(GetDeviceRow(device).unit);
  if (!block.data) {
    size_t size = static_cast<size_t>(block.count) * width;
    block.data.reset(new (std::nothrow) uint8_t[size]());
    if (!block.data) return;
    block.dataSize = size;
  }
  VELMO_PacketData& packet = plcInterface_->packet();
  int64_t shareLast = std::min(blockLast, to);
  auto elements = static_cast<uint32_t>(shareLast - from + 1);  // Of the reply, up to shareLast.
  if (block.start >= from) {
    packet.currentBlock = &block;
    packet.StoreReplyValues(static_cast<uint32_t>(block.start - from), device, elements);
    return;
  }
  // The block began in an earlier request: this request's share goes through the scratch block,
  // then into the block's buffer at its place.
  size_t bytes = static_cast<size_t>(shareLast - from + 1) * width;
  size_t at = static_cast<size_t>(from - block.start) * width;
  if (!share_) {
    ItemRecord origin{};
    int32_t cache = 0;
    share_ = std::make_unique<DeviceBlock>(block.device, block.dataType, 0, origin, false, &cache);
  }
  if (share_->dataSize < bytes) {
    share_->data.reset(new (std::nothrow) uint8_t[bytes]);
    share_->dataSize = share_->data ? bytes : 0;
  }
  if (!share_->data || at + bytes > block.dataSize) return;
  std::memset(share_->data.get(), 0, bytes);
  share_->dataType = block.dataType;
  packet.currentBlock = share_.get();
  packet.StoreReplyValues(0, device, elements);
  packet.currentBlock = &block;
  std::memcpy(block.data.get() + at, share_->data.get(), bytes);
}

void PLCReader::FinishRead(GroupDescriptor* descriptor, ValueRecord* values, int32_t*, bool) {
  if (descriptor == nullptr || values == nullptr || descriptor->itemCount <= 0 ||
      descriptor->items == nullptr) {
    return;
  }
  // Items are matched by the device number that the plan gave them (no conversion, as in the
  // plan and the decoder), and by their data type, which their block carries.
  HostStringView device = DeviceNameOf(*descriptor);
  const DeviceUnit unit = GetDeviceRow(DeviceIndexOfName(device)).unit;
  // Each item takes the first block, from the latest item's on, of its type that holds every
  // device it was read for: an earlier block of its type may hold only the first of them (two
  // overlapping strings), its own block holds them all.
  size_t position = 0;
  const DeviceBlock* found = nullptr;  // blocks_[position] once an item found it.
  // Of `found`, kept at hand: in a dense group nearly every item lies in the latest item's block.
  DeviceValues foundValues;
  int32_t foundType = 0;
  int64_t foundStart = 0;
  int64_t foundLast = -1;
  const ItemRecord* items = descriptor->items;
  const int32_t baseNumber = descriptor->baseNumber;
  const int32_t itemCount = descriptor->itemCount;
  for (int32_t i = 0; i < itemCount; ++i) {
    const ItemRecord& item = items[i];
    int32_t cache = 0;
    int64_t number = ResolveDeviceNumber(device, baseNumber, item.offset, false, &cache);
    int64_t last = number + ReadUnits(item, unit) - 1;
    if (found == nullptr || foundType != item.dataType || foundStart > number ||
        last > foundLast) {
      size_t k = found == nullptr ? position : position + 1;
      for (; k < blocks_.size(); ++k) {
        const DeviceBlock& block = *blocks_[k];
        if (block.dataType == item.dataType && block.start <= number &&
            last <= block.LastDevice()) {
          break;
        }
      }
      if (k == blocks_.size()) continue;
      position = k;
      found = blocks_[k].get();
      foundValues = ValuesOf(*found, unit);
      foundType = found->dataType;
      foundStart = found->start;
      foundLast = found->LastDevice();
    }
    DecodeItemAt(foundValues, number - foundStart, item, &values[i]);
  }
}

}  // namespace velmo
