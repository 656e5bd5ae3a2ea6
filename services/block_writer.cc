/*
 * Turns one write block into requests in the packet shared through the PLCInterface and, on
 * demand, sends them. Check and Send both go through Run, which differs only by its `send` flag,
 * so a dry pass refuses what the sending pass would refuse while building. Run picks the form of
 * the write, a builder fills the packet, and Emit either maps a build failure to a status or
 * passes the packet to Exchange. Build refusals travel back as return values, while a failed
 * exchange is kept in failed_ and does not stop the requests after it.
 */
#include "services/block_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "driver/status_codes.h"
#include "services/service_support.h"
#include "services/value_decoder.h"

namespace velmo {
namespace {

// Positions in the device catalogue, compared directly by WriteFormOf, so they must move with the
// catalogue's rows.
constexpr DeviceIndex kTimerRow = 6;    // "T"
constexpr DeviceIndex kCounterRow = 7;  // "C"
// device_block.cc holds its own copy for FitsWriteLimit; the two must stay equal.
constexpr int32_t kTcpWriteCap = 338;
// "WRS", the longest wire name, number and channel suffix, the data suffix and a four-digit
// count, with their spaces.
constexpr int32_t kLongestWriteHead = 22;

bool IsRelayRow(const DeviceRow& row) {
  return row.unit == UnitWord && row.channelSuffix[0] != '\0';
}

// The state a Bit value asks for: any value other than 0 sets the bit.
bool BitValue(const ValueRecord* value, bool* on) {
  if (value == nullptr) return false;
  if (value->kind == ValueKindInteger) {
    *on = value->value.integer != 0;
    return true;
  }
  if (value->kind == ValueKindReal) {
    double real;
    std::memcpy(&real, value->value.bytes, sizeof real);
    // NaN compares unequal to 0 and would otherwise set the bit.
    if (std::isnan(real)) return false;
    *on = real != 0;
    return true;
  }
  return false;
}

// The device and bit of a Bit item: bit subAddress counted from the item's device's least
// significant bit, running on into the following devices.
bool BitPlace(const DeviceBlock& block, int32_t bitsPerDevice, uint32_t* device, uint32_t* bit) {
  // A negative subAddress would give a negative remainder, which the cast below would turn into a
  // huge bit number.
  if (block.subAddress < 0 || bitsPerDevice <= 0) return false;
  // Summed in 64 bits so that the range test sees the true number. With start 100, subAddress 35
  // and 16 bits per device, the place is device 102, bit 3.
  int64_t number = int64_t{block.start} + block.subAddress / bitsPerDevice;
  if (number > kMaxDeviceNumber) return false;
  *device = static_cast<uint32_t>(number);
  *bit = static_cast<uint32_t>(block.subAddress % bitsPerDevice);
  return true;
}

}  // namespace

// The order of the tests matters: a string stays a string even on a timer or counter row, and
// every other type on those rows, Bit included, acts on the contact.
WriteForm WriteFormOf(DeviceIndex device, int32_t dataType) {
  if (dataType == DataTypeString) return WriteForm::kString;
  if (device == kTimerRow || device == kCounterRow) return WriteForm::kContact;
  const DeviceRow& row = GetDeviceRow(device);
  if (dataType == DataTypeBit && IsRelayRow(row)) return WriteForm::kRelayBit;
  if (dataType == DataTypeBit && (row.unit == UnitWord || row.unit == UnitDoubleWord)) {
    return WriteForm::kWordBit;
  }
  return WriteForm::kValues;
}

int32_t WriteUnits(DeviceIndex device, int32_t dataType) {
  return GetDeviceRow(device).unit == UnitWord && IsTwoWordType(dataType) ? 2 : 1;
}

int32_t WriteUnitsPerRequest(DeviceIndex device, bool tcpCapped) {
  const DeviceRow& row = GetDeviceRow(device);
  int32_t limit = row.writeLimit;
  if (tcpCapped) limit = std::min(limit, kTcpWriteCap);
  int32_t charactersPerUnit = row.unit == UnitDoubleWord ? 11 : 6;
  // With a 6001-byte buffer, 5978 bytes remain for values: 543 units of a double-word row or 996
  // of another.
  int32_t fit =
      (static_cast<int32_t>(kPacketBufferSize) - kLongestWriteHead - 1) / charactersPerUnit;
  // RunString advances by this number, so a result of 0 would keep its loop from ending.
  return std::max(1, std::min(limit, fit));
}

BlockWriter::BlockWriter(PLCInterface* plcInterface, int32_t handle, VELMO_Node* node,
                         int32_t* status)
    : plcInterface_(plcInterface), handle_(handle), node_(node), status_(status) {}

BlockWriter::~BlockWriter() { plcInterface_->packet().currentBlock = nullptr; }

int32_t BlockWriter::Check(DeviceBlock& block, const ValueRecord* values) {
  return Run(block, values, false);
}

// Only build refusals are recorded here; Exchange has already recorded its own failures, and Run
// returns 0 for them.
void BlockWriter::Send(DeviceBlock& block, const ValueRecord* values) {
  int32_t refusal = Run(block, values, true);
  if (refusal != 0) Fail(refusal);
}

int32_t BlockWriter::Run(DeviceBlock& block, const ValueRecord* values, bool send) {
  VELMO_PacketData& packet = plcInterface_->packet();
  const DeviceIndex device = DeviceIndexOfName(block.device);
  if (device == NoDevice) return kStatusUnknownDevice;
  packet.currentBlock = &block;
  switch (WriteFormOf(device, block.dataType)) {
    case WriteForm::kValues: {
      const ValueRecord* cursor = values;
      return Emit(packet.BuildWrite(static_cast<uint32_t>(block.count), device,
                                    static_cast<uint32_t>(block.start), cursor),
                  send);
    }
    case WriteForm::kString:
      return RunString(block, device, values, send);
    case WriteForm::kContact:
      if (values == nullptr) return kStatusUnconvertibleValue;
      return Emit(packet.BuildSetReset(1, device, static_cast<uint32_t>(block.start), *values),
                  send);
    case WriteForm::kRelayBit: {
      bool on;
      uint32_t channel;
      uint32_t bit;
      if (!BitValue(values, &on)) return kStatusUnconvertibleValue;
      // Relay rows are word rows, hence 16 relays to a channel: subAddress 18 is relay 2 of the
      // channel after the block's first.
      if (!BitPlace(block, 16, &channel, &bit)) return kStatusItemOutOfRange;
      return Emit(packet.BuildRelaySetReset(device, channel, bit, on), send);
    }
    case WriteForm::kWordBit:
      return RunWordBit(block, device, values, send);
  }
  return kStatusItemOutOfRange;
}

int32_t BlockWriter::RunString(DeviceBlock& block, DeviceIndex device, const ValueRecord* values,
                               bool send) {
  const int32_t length = block.subAddress;
  if (length <= 0) return kStatusStringLengthZero;
  if (length > kMaxStringWriteBytes) return kStatusItemOutOfRange;
  if (values == nullptr) return kStatusUnconvertibleValue;
  VELMO_PacketData& packet = plcInterface_->packet();
  const DeviceUnit unit = GetDeviceRow(device).unit;
  // The request count is the number of values the string fills, so that it always matches the
  // values that follow it: two bytes to a word, four to a double word.
  const int32_t bytesPerValue = unit == UnitDoubleWord ? 4 : 2;
  // Rounds up, so 5 bytes fill three words or two double words.
  const int32_t total = (length + bytesPerValue - 1) / bytesPerValue;
  const int32_t perRequest = WriteUnitsPerRequest(device, block.tcpCapped);
  // For 1000 bytes in words at 338 per request, the slices are 338 and 162 words, the second taken
  // from byte 676 of the string.
  for (int32_t first = 0; first < total; first += perRequest) {
    int32_t count = std::min(perRequest, total - first);
    int64_t number = int64_t{block.start} + first;
    if (number > kMaxDeviceNumber) return kStatusItemOutOfRange;
    // Each slice starts again from the same record, which holds the whole string.
    const ValueRecord* cursor = values;
    BuildOutcome outcome = packet.BuildWrite(static_cast<uint32_t>(count), device,
                                             static_cast<uint32_t>(number), cursor);
    if (outcome == BuildOutcome::kBuilt) {
      outcome = packet.AppendStringSlice(unit, static_cast<uint32_t>(length), *values,
                                         static_cast<uint32_t>(first * bytesPerValue),
                                         static_cast<uint32_t>(count * bytesPerValue));
    }
    int32_t refusal = Emit(outcome, send);
    // Stops on a build refusal only; after a failed exchange the remaining slices still go out.
    if (refusal != 0) return refusal;
  }
  return 0;
}

// Not atomic with the controller's own program: a change that the program makes to the other
// bits of the device between the read and the write is overwritten with the value read.
int32_t BlockWriter::RunWordBit(DeviceBlock& block, DeviceIndex device, const ValueRecord* values,
                                bool send) {
  VELMO_PacketData& packet = plcInterface_->packet();
  const DeviceUnit unit = GetDeviceRow(device).unit;
  const uint32_t width = BytesPerDevice(unit);
  bool on;
  uint32_t number;
  uint32_t bit;
  if (!BitValue(values, &on)) return kStatusUnconvertibleValue;
  if (!BitPlace(block, static_cast<int32_t>(8 * width), &number, &bit)) {
    return kStatusItemOutOfRange;
  }
  // The device's value travels through a block of that one device, as a plain number.
  ItemRecord origin{};
  // A zero offset and no conversion add nothing to `number`.
  int32_t cache = 0;
  DeviceBlock word(block.device, unit == UnitDoubleWord ? DataTypeUInt32 : DataTypeUInt16,
                   static_cast<int32_t>(number), origin, false, &cache);
  word.count = 1;
  packet.currentBlock = &word;
  int32_t refusal = Emit(packet.BuildRead(1, device, number), false);
  // A check ends with the read built, because the write depends on a value that only the
  // controller can supply.
  if (refusal != 0 || !send) return refusal;
  // Without the current value the other bits are unknown, so nothing is written. Exchange has
  // recorded the failure.
  if (!Exchange()) return 0;
  packet.StoreReplyValues(0, device, 1);
  uint32_t current;
  uint16_t low;
  DeviceValues stored = ValuesOf(word);
  bool read = width == 4 ? GetDword(stored, 0, &current) : GetWord(stored, 0, &low);
  if (!read) return kStatusDriverFault;
  if (width != 4) current = low;
  // The shift stays below 32 because BitPlace keeps `bit` under 8 * width. From 0x0005, setting
  // bit 3 gives 0x000D and clearing bit 0 gives 0x0004.
  uint32_t mask = 1u << bit;
  ValueRecord changed{};
  changed.kind = ValueKindInteger;
  // A double word with bit 31 set is carried as a negative integer of the same bit pattern.
  changed.value.integer = static_cast<int32_t>(on ? current | mask : current & ~mask);
  const ValueRecord* cursor = &changed;
  return Emit(packet.BuildWrite(1, device, number, cursor), true);
}

int32_t BlockWriter::Emit(BuildOutcome outcome, bool send) {
  if (outcome != BuildOutcome::kBuilt) return StatusOf(outcome);
  if (send) Exchange();
  return 0;
}

bool BlockWriter::Exchange() {
  // The transport writes to a local copy, so a later success cannot overwrite the status of the
  // first failure.
  int32_t word = *status_;
  bool ok = plcInterface_->GetTransport().Exchange(handle_, node_, &word, &plcInterface_->packet());
  if (!failed_) *status_ = word;
  if (!ok) failed_ = true;
  return ok;
}

void BlockWriter::Fail(int32_t status) {
  if (!failed_) *status_ = status;
  failed_ = true;
}

}  // namespace velmo
