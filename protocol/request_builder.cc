// The request builders of VELMO_PacketData: "RDS", "WRS", "ST" and "RS" request text.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "protocol/packet_data.h"
#include "protocol/string_bytes.h"
#include "services/device_block.h"

namespace velmo {
namespace {

constexpr uint16_t kAcknowledgementLength = 4;  // "OK" CR LF
constexpr char kCarriageReturn = '\r';

// The head of a "RDS" or "WRS" request: command, device, number, suffixes and count.
class RequestHead {
 public:
  RequestHead(const char* command, DeviceIndex device, uint32_t number, uint32_t count) {
    const DeviceRow& row = GetDeviceRow(device);
    Append(command);
    Append(" ");
    Append(row.wireName);
    char piece[kPieceSize];
    size_t width = FormatDeviceNumber(device, number, piece);
    Append(piece, width);
    Append(row.channelSuffix);
    Append(row.unit == UnitWord ? ".U " : ".D ");
    Append(piece, FormatCatalogueNumber(row.countFormat, static_cast<int32_t>(count), piece));
  }

  const char* text() const { return text_; }
  size_t size() const { return size_; }

 private:
  void Append(const char* piece) { Append(piece, std::strlen(piece)); }
  void Append(const char* piece, size_t n) {
    n = std::min(n, sizeof text_ - size_);
    std::memcpy(text_ + size_, piece, n);
    size_ += n;
  }

  char text_[40];  // 4 + 3 + 6 + 2 + 3 + 11 characters at most.
  size_t size_ = 0;
};

void StartRequest(VELMO_PacketData& packet) {
  packet.sendLength = 0;
  std::memset(packet.sendBuffer.get(), 0, kPacketBufferSize);
}

// The callers check that the whole request fits before they start it; the bound here only keeps
// a miscount from writing past the buffer.
void Append(VELMO_PacketData& packet, const char* text, size_t n) {
  size_t room = kPacketBufferSize - packet.sendLength;
  n = std::min(n, room);
  std::memcpy(packet.sendBuffer.get() + packet.sendLength, text, n);
  packet.sendLength = static_cast<uint16_t>(packet.sendLength + n);
}

void Append(VELMO_PacketData& packet, const char* text) { Append(packet, text, std::strlen(text)); }

bool Fits(const VELMO_PacketData& packet, uint64_t more) {
  return packet.sendLength + more <= kPacketBufferSize;
}

// Characters that one value adds to a "WRS" request, its leading space included.
size_t ValueTextWidth(DeviceUnit unit, int32_t dataType) {
  if (unit == UnitDoubleWord) return 11;
  return IsTwoWordType(dataType) ? 12 : 6;
}

// The single-precision bit pattern of `real`; magnitudes beyond the single range become infinite,
// as the IEEE conversion makes them.
uint32_t SingleBits(double real) {
  float single;
  if (std::isinf(real) || std::fabs(real) <= FLT_MAX) {
    single = static_cast<float>(real);
  } else {
    single = real > 0 ? INFINITY : -INFINITY;
  }
  return std::bit_cast<uint32_t>(single);
}

// A real rounded to nearest and held within the range of an integer data type; types without a
// range of their own take the range of the record's 32-bit integer.
int64_t RoundIntoRange(double real, int32_t dataType) {
  struct Range {
    int32_t dataType;
    double low;
    double high;
  };
  constexpr Range kRanges[] = {
      {DataTypeBit, 0, 1},
      {DataTypeInt8, INT8_MIN, INT8_MAX},
      {DataTypeUInt8, 0, UINT8_MAX},
      {DataTypeInt16, INT16_MIN, INT16_MAX},
      {DataTypeUInt16, 0, UINT16_MAX},
      {DataTypeUInt32, 0, UINT32_MAX},
  };
  Range range = {dataType, INT32_MIN, INT32_MAX};
  for (const Range& r : kRanges) {
    if (r.dataType == dataType) range = r;
  }
  return static_cast<int64_t>(std::clamp(std::round(real), range.low, range.high));
}

int32_t IntegerOf(const ValueRecord& value) {
  int32_t integer;
  std::memcpy(&integer, value.value.bytes, sizeof integer);
  return integer;
}

double RealOf(const ValueRecord& value) {
  double real;
  std::memcpy(&real, value.value.bytes, sizeof real);
  return real;
}

// The 32-bit field that a number value record gives for `dataType`, converted by its kind;
// false for a value without a number (None, Text, TextRef, NaN).
bool NumberField(const ValueRecord& value, int32_t dataType, uint32_t* field) {
  if (value.kind == ValueKindInteger) {
    int32_t integer = IntegerOf(value);
    *field = dataType == DataTypeFloat32 ? SingleBits(integer) : static_cast<uint32_t>(integer);
    return true;
  }
  if (value.kind == ValueKindReal) {
    double real = RealOf(value);
    if (std::isnan(real)) return false;
    *field = dataType == DataTypeFloat32 ? SingleBits(real)
                                         : static_cast<uint32_t>(RoundIntoRange(real, dataType));
    return true;
  }
  return false;
}

// One space and `value` in exactly `digits` decimal digits, zero-filled. Written by hand rather
// than with snprintf: a long "WRS" request holds a thousand values.
// REQUIRES: value has at most `digits` digits; digits < kPieceSize.
void AppendDigits(VELMO_PacketData& packet, uint32_t value, size_t digits) {
  char piece[kPieceSize];
  piece[0] = ' ';
  for (size_t i = digits; i > 0; --i) {
    piece[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  Append(packet, piece, digits + 1);
}

// " %05d" of the low 16 bits.
void AppendWord(VELMO_PacketData& packet, uint32_t word) { AppendDigits(packet, word & 0xFFFF, 5); }

// " %010lu" of the 32 bits.
void AppendDoubleWord(VELMO_PacketData& packet, uint32_t value) { AppendDigits(packet, value, 10); }

void AppendValue(VELMO_PacketData& packet, uint32_t field, DeviceUnit unit, int32_t dataType) {
  if (unit == UnitDoubleWord) {
    AppendDoubleWord(packet, field);
  } else if (IsTwoWordType(dataType)) {
    AppendWord(packet, field);  // The low word goes first.
    AppendWord(packet, field >> 16);
  } else {
    AppendWord(packet, field);
  }
}

// The text of a Text or TextRef record, never reaching past the record's own 82 units.
bool TextOfValue(const ValueRecord& value, HostStringView* text) {
  if (value.kind == ValueKindText) {
    const HostChar* units = value.value.text;
    *text = HostStringView(units, std::find(units, units + kValueTextUnits, HostChar(0)) - units);
    return true;
  }
  if (value.kind == ValueKindTextRef) {
    const HostChar* pointer;
    std::memcpy(&pointer, value.value.bytes, sizeof pointer);
    *text = ViewOf(pointer);
    return true;
  }
  return false;
}

BuildOutcome AppendStringBytes(VELMO_PacketData& packet, DeviceUnit unit, uint32_t length,
                               HostStringView text, uint32_t firstByte, uint32_t byteCount) {
  uint32_t bytesPerValue = unit == UnitDoubleWord ? 4 : 2;
  uint64_t values = (uint64_t{byteCount} + bytesPerValue - 1) / bytesPerValue;
  if (!Fits(packet, values * (unit == UnitDoubleWord ? 11 : 6) + 1)) return BuildOutcome::kTooLong;
  StringBytes bytes(text, length);
  bytes.Skip(firstByte);
  for (uint64_t v = 0; v < values; ++v) {
    // The first byte goes highest.
    uint32_t value = 0;
    for (uint32_t b = 0; b < bytesPerValue; ++b) value = (value << 8) | bytes.Next();
    if (unit == UnitDoubleWord) {
      AppendDoubleWord(packet, value);
    } else {
      AppendWord(packet, value);
    }
  }
  Append(packet, &kCarriageReturn, 1);
  return BuildOutcome::kBuilt;
}

}  // namespace

BuildOutcome VELMO_PacketData::BuildRead(uint32_t count, DeviceIndex device, uint32_t number) {
  if (device >= NoDevice) return BuildOutcome::kUnknownDevice;
  if (!DeviceNumberFits(device, number)) return BuildOutcome::kNumberTooWide;
  RequestHead head("RDS", device, number, count);
  StartRequest(*this);
  Append(*this, head.text(), head.size());
  Append(*this, &kCarriageReturn, 1);
  // A reply longer than 16 bits can count never fits receiveBuffer: the saturated length is
  // never met, so no reply is taken for the requested one.
  uint64_t replyLength = uint64_t{count} * ElementWidth(device) + 1;
  expectedLength = static_cast<uint16_t>(std::min<uint64_t>(replyLength, UINT16_MAX));
  return BuildOutcome::kBuilt;
}

BuildOutcome VELMO_PacketData::BuildWrite(uint32_t count, DeviceIndex device, uint32_t number,
                                          const ValueRecord*& values) {
  if (device >= NoDevice) return BuildOutcome::kUnknownDevice;
  if (!DeviceNumberFits(device, number)) return BuildOutcome::kNumberTooWide;
  const DeviceRow& row = GetDeviceRow(device);
  int32_t dataType = currentBlock->dataType;
  RequestHead head("WRS", device, number, count);
  if (dataType == DataTypeString) {
    // Only the head: AppendStringValues or AppendStringSlice completes the request.
    StartRequest(*this);
    Append(*this, head.text(), head.size());
    expectedLength = kAcknowledgementLength;
    return BuildOutcome::kBuilt;
  }
  uint32_t valueCount = row.unit == UnitWord && IsTwoWordType(dataType) ? count / 2 : count;
  uint64_t length = head.size() + uint64_t{valueCount} * ValueTextWidth(row.unit, dataType) + 1;
  if (length > kPacketBufferSize) return BuildOutcome::kTooLong;
  uint32_t field;
  if (valueCount > 0 && values == nullptr) return BuildOutcome::kUnconvertibleValue;
  for (uint32_t i = 0; i < valueCount; ++i) {
    if (!NumberField(values[i], dataType, &field)) return BuildOutcome::kUnconvertibleValue;
  }
  StartRequest(*this);
  Append(*this, head.text(), head.size());
  for (uint32_t i = 0; i < valueCount; ++i, ++values) {
    NumberField(*values, dataType, &field);
    AppendValue(*this, field, row.unit, dataType);
  }
  Append(*this, &kCarriageReturn, 1);
  expectedLength = kAcknowledgementLength;
  return BuildOutcome::kBuilt;
}

BuildOutcome VELMO_PacketData::AppendStringValues(DeviceUnit unit, uint32_t length,
                                                  const HostChar* text) {
  return AppendStringBytes(*this, unit, length, ViewOf(text), 0, length);
}

BuildOutcome VELMO_PacketData::AppendStringValues(DeviceUnit unit, uint32_t length,
                                                  const ValueRecord& value) {
  HostStringView text;
  if (!TextOfValue(value, &text)) return BuildOutcome::kUnconvertibleValue;
  return AppendStringBytes(*this, unit, length, text, 0, length);
}

BuildOutcome VELMO_PacketData::AppendStringSlice(DeviceUnit unit, uint32_t length,
                                                 const HostChar* text, uint32_t firstByte,
                                                 uint32_t byteCount) {
  return AppendStringBytes(*this, unit, length, ViewOf(text), firstByte, byteCount);
}

BuildOutcome VELMO_PacketData::AppendStringSlice(DeviceUnit unit, uint32_t length,
                                                 const ValueRecord& value, uint32_t firstByte,
                                                 uint32_t byteCount) {
  HostStringView text;
  if (!TextOfValue(value, &text)) return BuildOutcome::kUnconvertibleValue;
  return AppendStringBytes(*this, unit, length, text, firstByte, byteCount);
}

BuildOutcome VELMO_PacketData::BuildSetReset(uint32_t count, DeviceIndex device, uint32_t number,
                                             const ValueRecord& value) {
  if (count != 1) return BuildOutcome::kNotSingle;
  if (device >= NoDevice) return BuildOutcome::kUnknownDevice;
  uint32_t field;
  if (!NumberField(value, DataTypeInt32, &field)) return BuildOutcome::kUnconvertibleValue;
  StartRequest(*this);
  // Only the lowest byte of the value chooses: 1 sets, anything else resets.
  Append(*this, (field & 0xFF) == 1 ? "ST " : "RS ");
  Append(*this, GetDeviceRow(device).wireName, 1);
  char piece[kPieceSize];
  std::snprintf(piece, sizeof piece, "%04d", static_cast<int>(number));
  Append(*this, piece);
  Append(*this, &kCarriageReturn, 1);
  expectedLength = kAcknowledgementLength;
  return BuildOutcome::kBuilt;
}

BuildOutcome VELMO_PacketData::BuildRelaySetReset(DeviceIndex device, uint32_t channel,
                                                  uint32_t bit, bool on) {
  if (device >= NoDevice) return BuildOutcome::kUnknownDevice;
  const DeviceRow& row = GetDeviceRow(device);
  // The channel suffix names bit 0 of the channel; its width says how the bit is written.
  size_t bitWidth = std::strlen(row.channelSuffix);
  if (bitWidth == 0 || bit > 15) return BuildOutcome::kNoSuchRelay;
  if (!DeviceNumberFits(device, channel)) return BuildOutcome::kNumberTooWide;
  StartRequest(*this);
  Append(*this, on ? "ST " : "RS ");
  Append(*this, row.wireName);
  char piece[kPieceSize];
  size_t width = FormatDeviceNumber(device, channel, piece);
  Append(*this, piece, width);
  std::snprintf(piece, sizeof piece, bitWidth == 2 ? "%02u" : "%X", static_cast<unsigned>(bit));
  Append(*this, piece);
  Append(*this, &kCarriageReturn, 1);
  expectedLength = kAcknowledgementLength;
  return BuildOutcome::kBuilt;
}

}  // namespace velmo
