// The reply check of VELMO_PacketData: acknowledgements, error replies with their trace lines,
// data replies, and the storing of read values into device blocks.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/network_library.h"
#include "protocol/packet_data.h"
#include "services/device_block.h"

namespace velmo {
namespace {

constexpr size_t kTraceUnits = 1024;

// The network library watches `result` from its own thread: a 1 must never be seen before the
// status 0 that goes with it (the bad outcome, SetBadOutcome, stores the two the other way round).
void SetGood(PacketData& packet) {
  packet.status = 0;
  std::atomic_ref<int32_t>(packet.result).store(1, std::memory_order_release);
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Whether the request in `packet` begins with `command`.
bool RequestIs(const PacketData& packet, const char* command) {
  size_t n = std::strlen(command);
  return packet.sendLength >= n && std::memcmp(packet.sendBuffer.get(), command, n) == 0;
}

// The three element forms of a data reply.
enum class ElementForm { kWord, kDoubleWord, kContact };

uint32_t WidthOf(ElementForm form) {
  switch (form) {
    case ElementForm::kWord:
      return 6;
    case ElementForm::kContact:
      return 24;
    case ElementForm::kDoubleWord:
      break;
  }
  return 11;
}

// The element form that a "RDS" request asks for, read from its own text: ".U" asks for words;
// "T" and "C", whose numbers follow the single letter, for contacts; the rest for double words.
bool FormOfRead(const PacketData& packet, ElementForm* form) {
  const uint8_t* request = packet.sendBuffer.get();
  size_t length = std::min<size_t>(packet.sendLength, kPacketBufferSize);
  const size_t device = 4;  // After "RDS ".
  size_t dot = device;
  while (dot < length && request[dot] != '.') ++dot;
  if (dot + 1 >= length) return false;
  if (request[dot + 1] == 'U') {
    *form = ElementForm::kWord;
  } else if (length > device + 1 && (request[device] == 'T' || request[device] == 'C') &&
             IsDigit(request[device + 1])) {
    *form = ElementForm::kContact;
  } else {
    *form = ElementForm::kDoubleWord;
  }
  return true;
}

bool IsDecimal(const uint8_t* digits, size_t n, uint64_t max) {
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsDigit(digits[i])) return false;
    value = value * 10 + (digits[i] - '0');
  }
  return value <= max;
}

// The six bytes of a word element (five digits and the separator) as one number, the first
// byte lowest. Word replies are the most common and the longest (1000 elements): their elements
// are checked six bytes at a time.
uint64_t WordElementBytes(const uint8_t* element) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, element, sizeof low);
    std::memcpy(&high, element + 4, sizeof high);
    return low | uint64_t{high} << 32;
  }
  uint64_t bytes = 0;
  for (int i = 0; i < 6; ++i) bytes |= uint64_t{element[i]} << (8 * i);
  return bytes;
}

constexpr uint64_t kFiveBytes = 0xFF'FFFF'FFFF;
constexpr uint64_t kHighNibbles = 0xF0'F0F0'F0F0;
constexpr uint64_t kDigitHighNibbles = 0x30'3030'3030;  // "00000"
constexpr uint64_t kSixes = 0x06'0606'0606;
// "65535" with its first digit highest, as WordDigitsInTextOrder gives it.
constexpr uint64_t kLargestWordDigits = 0x36'3535'3335;

// Whether the five low bytes are all ASCII digits: each has the high nibble 3, and adding 6 to its
// low nibble does not carry out of it.
bool AreFiveDigits(uint64_t bytes) {
  uint64_t digits = bytes & kFiveBytes;
  return (digits & kHighNibbles) == kDigitHighNibbles &&
         ((digits + kSixes) & kHighNibbles) == kDigitHighNibbles;
}

// The five digit bytes with the first digit highest: texts of five digits then compare as their
// numbers do.
uint64_t WordDigitsInTextOrder(uint64_t bytes) {
  return __builtin_bswap64(bytes << 24);
}

// Five digits of at most 65535; the separator after them is the caller's to check.
bool IsWordElement(const uint8_t* element) {
  uint64_t bytes = WordElementBytes(element);
  return AreFiveDigits(bytes) && WordDigitsInTextOrder(bytes) <= kLargestWordDigits;
}

bool IsElement(const uint8_t* element, ElementForm form) {
  switch (form) {
    case ElementForm::kWord:
      return IsWordElement(element);
    case ElementForm::kDoubleWord:
      return IsDecimal(element, 10, 4294967295u);
    case ElementForm::kContact:
      if (element[0] != '0' && element[0] != '1') return false;
      return std::all_of(element + 1, element + 23,
                         [](uint8_t c) { return IsDigit(c) || c == ','; });
  }
  return false;
}

// A data reply exactly as long as the request asks for, every element of its form, a space
// after each but the last, then CR LF.
bool IsDataReply(const PacketData& packet) {
  ElementForm form;
  if (!RequestIs(packet, "RDS ") || !FormOfRead(packet, &form)) return false;
  size_t length = packet.receivedLength;
  uint32_t width = WidthOf(form);
  if (length != packet.expectedLength || length < width + 1 || (length - 1) % width != 0) {
    return false;
  }
  const uint8_t* reply = packet.receiveBuffer.get();
  size_t elements = (length - 1) / width;
  for (size_t k = 0; k < elements; ++k) {
    const uint8_t* element = reply + k * width;
    if (!IsElement(element, form)) return false;
    if (element[width - 1] != (k + 1 < elements ? ' ' : '\r')) return false;
  }
  return reply[length - 1] == '\n';
}

bool IsAcknowledgement(const PacketData& packet) {
  if (!RequestIs(packet, "WRS ") && !RequestIs(packet, "ST ") && !RequestIs(packet, "RS ")) {
    return false;
  }
  return packet.receivedLength == 4 && std::memcmp(packet.receiveBuffer.get(), "OK\r\n", 4) == 0;
}

// Reads `n` characters as a decimal number with plain arithmetic (modulo 2^32), digits or not.
uint32_t DecimalValue(const uint8_t* digits, size_t n) {
  uint32_t value = 0;
  for (size_t i = 0; i < n; ++i) value = value * 10u + digits[i] - 48u;
  return value;
}

// Bytes of a block's data buffer: room for every unit that a reply of `count` points can give the
// block from `offset` on, never less than the layout of the block's data type takes, plus one.
// No reply holds more than (kPacketBufferSize - 1) / ElementWidth elements, so no larger count is
// sized for.
size_t DataBufferSize(const DeviceBlock& block, uint32_t offset, DeviceIndex device,
                      uint32_t count) {
  uint64_t points = std::min<uint64_t>(count, (kPacketBufferSize - 1) / ElementWidth(device));
  uint64_t size;
  if (block.dataType == DataTypeBit) {
    size = std::max<uint64_t>(points / 2, 1);
  } else if (block.dataType == DataTypeInt32 || block.dataType == DataTypeUInt32) {
    size = 11 * points;
  } else {
    size = 6 * points;
  }
  uint64_t units = points > offset ? points - offset : 0;
  size = std::max(size, units * BytesPerDevice(GetDeviceRow(device).unit));
  return static_cast<size_t>(size + 1);
}

}  // namespace

int32_t VELMO_PacketData::Parse() {
  if (receivedLength < 4 || receivedLength > kPacketBufferSize) {
    SetBadOutcome();
  } else if (receiveBuffer[0] == 'E') {
    ReportErrorReply();
  } else if (IsAcknowledgement(*this) || IsDataReply(*this)) {
    SetGood(*this);
  } else {
    SetBadOutcome();
  }
  return result;
}

int32_t VELMO_PacketData::FeedCheckedByte(uint8_t b) {
  int32_t outcome;
  if (result != 0) {
    outcome = result;  // The reply is complete; the byte is dropped.
  } else if (expectedLength == 0) {
    outcome = 0;  // No request yet on this packet.
  } else if (receivedLength >= kPacketBufferSize) {
    // Longer than any reply the driver asks for: bad at once, without waiting for a time-out.
    outcome = SetBadOutcome();
  } else {
    receiveBuffer[receivedLength++] = b;
    // Only an error reply, an acknowledgement (4 bytes) or a data reply of the length asked for
    // can be anything but the bad outcome: at every other length that outcome is set at once,
    // without reading the request and the reply again for every byte of a long reply.
    bool mayComplete =
        receiveBuffer[0] == 'E' || receivedLength == 4 || receivedLength == expectedLength;
    outcome = mayComplete ? Parse() : SetBadOutcome();
  }
  bool quietAhead =
      outcome == 0 && expectedLength > 0 && receivedLength > 0 && receiveBuffer[0] != 'E';
  quietEnd_ = quietAhead ? static_cast<uint16_t>(
                               std::min<size_t>(expectedLength - 1u, kPacketBufferSize))
                         : 0;
  return outcome;
}

void VELMO_PacketData::ReportErrorReply() {
  uint8_t code = receivedLength >= 2 ? receiveBuffer[1] : 0;
  const char* format = "[VELMO Error]: Generic error: %d";
  int number = 5;
  switch (code) {
    case '0':
      format = "[VELMO Error]: Abnormal device number: %d";
      number = 1000;
      break;
    case '1':
      format = "[VELMO Error]: Abnormal command: %d";
      number = 1001;
      break;
    case '4':
      format = "[VELMO Error]: Write disabled: %d";
      number = 1004;
      break;
    case '6':
      format = "[VELMO Error]: No Comments: %d";
      number = 1006;
      break;
    default:
      break;
  }
  char line[kTraceUnits];
  int length = std::snprintf(line, sizeof line, format, number);
  HostChar wide[kTraceUnits];
  WidenAscii(std::string_view(line, length > 0 ? static_cast<size_t>(length) : 0), wide,
             kTraceUnits);
  NetTrace(wide);
  SetBadOutcome();
}

void VELMO_PacketData::StoreReplyValues(uint32_t offset, DeviceIndex device, uint32_t count) {
  DeviceBlock& block = *currentBlock;
  DeviceUnit unit = GetDeviceRow(device).unit;
  if (!block.data) {
    size_t size = DataBufferSize(block, offset, device, count);
    block.data.reset(new (std::nothrow) uint8_t[size]());
    block.dataSize = block.data ? size : 0;
  }
  size_t unitBytes = BytesPerDevice(unit);
  if (unitBytes == 0) return;
  const uint8_t* reply = receiveBuffer.get();
  size_t received = std::min<size_t>(receivedLength, kPacketBufferSize);
  uint64_t width = ElementWidth(device);
  uint64_t characters = unit == UnitBit ? width - 1 : unit == UnitWord ? 5 : 10;
  bool highFirst = block.dataType == DataTypeString;
  uint8_t* data = block.data.get();
  if (unit == UnitWord) {
    // Elements from `offset` up to the first that the reply or the buffer does not wholly hold.
    uint64_t end = std::min<uint64_t>(count, offset + block.dataSize / 2);
    end = std::min<uint64_t>(end, received >= characters ? (received - characters) / width + 1 : 0);
    for (uint64_t element = offset; element < end; ++element) {
      uint32_t value = DecimalValue(reply + element * width, characters);
      uint8_t* out = data + (element - offset) * 2;
      out[highFirst ? 1 : 0] = static_cast<uint8_t>(value);
      out[highFirst ? 0 : 1] = static_cast<uint8_t>(value >> 8);
    }
    return;
  }
  for (uint64_t element = offset, j = 0; element < count; ++element, ++j) {
    uint64_t p = element * width;
    if (p + characters > received || (j + 1) * unitBytes > block.dataSize) return;
    uint8_t* out = data + j * unitBytes;
    if (unit == UnitBit) {
      // A timer or counter element opens with its contact; the "CTC" contacts come as a
      // ten-digit number, on when it is not zero.
      bool timerOrCounter = device == kRowT || device == kRowC;
      out[0] = timerOrCounter ? (reply[p] == '1') : (DecimalValue(reply + p, characters) != 0);
      continue;
    }
    uint32_t value = DecimalValue(reply + p, characters);
    for (size_t b = 0; b < unitBytes; ++b) {
      size_t shift = 8 * (highFirst ? unitBytes - 1 - b : b);
      out[b] = static_cast<uint8_t>(value >> shift);
    }
  }
}

}  // namespace velmo
