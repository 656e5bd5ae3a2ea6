/*
 * Turns the raw bytes of a device block into typed value records. ValuesOf narrows a block to a
 * bounds-checked view, the Get functions extract bits and numbers from it, and DecodeItemAt picks
 * the extraction by the item's data type and stores the result through one of the Set helpers.
 * DecodeItem only works out the item's position first. A record starts as None and changes only
 * once the needed bytes are known to be present, so a failed extraction needs no cleanup.
 */
#include "services/value_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "driver/support_library.h"
#include "platform/utf8.h"
#include "protocol/device_catalogue.h"
#include "services/service_support.h"

namespace velmo {
namespace {

// The `width` bytes of device p, least significant first.
bool DeviceValue(const DeviceValues& values, int64_t p, uint32_t* out) {
  if (p < 0) return false;
  uint64_t first = static_cast<uint64_t>(p) * values.width;
  // The whole device must fit: with width 2 and size 7, device 2 uses bytes 4 and 5 and passes,
  // while device 3 needs bytes 6 and 7 and is refused.
  if (first + values.width > values.size) return false;
  const uint8_t* bytes = values.bytes + first;
  switch (values.width) {
    case 1:
      *out = bytes[0];
      return true;
    case 2:
      *out = bytes[0] | uint32_t{bytes[1]} << 8;
      return true;
    case 4:
      *out = bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
             uint32_t{bytes[3]} << 24;
      return true;
    default:
      return false;
  }
}

// The n bytes from device p on, as they lie in the buffer.
bool BytesAt(const DeviceValues& values, int64_t p, size_t n, const uint8_t** out) {
  if (p < 0 || values.width == 0) return false;
  uint64_t first = static_cast<uint64_t>(p) * values.width;
  // Comparing n with the space left, after first is known to be within size, avoids a sum that
  // could wrap. With n of 0, a position right at the end still passes.
  if (first > values.size || n > values.size - first) return false;
  *out = values.bytes + first;
  return true;
}

void SetNone(ValueRecord* value) {
  value->kind = ValueKindNone;
  value->value.integer = 0;
}

void SetInteger(ValueRecord* value, int32_t integer) {
  value->kind = ValueKindInteger;
  value->value.integer = integer;
}

void SetReal(ValueRecord* value, double real) {
  value->kind = ValueKindReal;
  // Copying bytes puts no alignment demand on the record's storage, which a store through a double
  // pointer would.
  std::memcpy(value->value.bytes, &real, sizeof real);
}

void SetShortText(const uint8_t* bytes, size_t n, ValueRecord* value) {
  value->kind = ValueKindText;
  // Clearing the whole field first supplies the terminating NUL, because the loop stores at most
  // kMaxShortTextBytes units, one fewer than the field holds.
  std::memset(value->value.bytes, 0, sizeof value->value.bytes);
  size_t units = 0;
  while (n > 0) {
    HostChar next[2];
    size_t count = 0;
    size_t used = DecodeUtf8Unit(bytes, n, next, &count);
    // A sequence cut short at the end stops the text but keeps the characters already stored. The
    // second test keeps a surrogate pair from being split at the field's end.
    if (used == 0 || units + count > kMaxShortTextBytes) break;
    std::copy_n(next, count, value->value.text + units);
    units += count;
    bytes += used;
    n -= used;
  }
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The length of the bytes without a character that a cut at `n` split: the strict conversion
// would refuse the whole text for it.
size_t WithoutSplitCharacter(const uint8_t* bytes, size_t n) {
  size_t lead = n;
  size_t continuations = 0;
  // Steps back over at most three continuation bytes, the most a UTF-8 character can have, to
  // reach the byte that should lead them.
  while (lead > 0 && continuations < 3 && IsContinuation(bytes[lead - 1])) {
    --lead;
    ++continuations;
  }
  if (lead == 0) return n;
  uint8_t b = bytes[lead - 1];
  size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // If the last two of 1024 bytes are E3 81, one continuation is counted and lead is 1023. E3
  // announces three bytes but only two are there, so the result is 1022 and the partial character
  // is dropped. A complete character leaves n unchanged.
  return length > continuations + 1 ? lead - 1 : n;
}

void SetLongText(const uint8_t* bytes, size_t n, ValueRecord* value) {
  bool cut = n > kMaxTextBytes;
  n = std::min(n, kMaxTextBytes);
  size_t end = static_cast<size_t>(std::find(bytes, bytes + n, uint8_t{0}) - bytes);
  // Trimming applies only when the length limit made the cut. If a NUL ended the text earlier, or
  // the text was not shortened, a broken last character is left for the strict conversion to
  // refuse.
  if (end == n && cut) end = WithoutSplitCharacter(bytes, n);
  // UTF-8 never yields more UTF-16 units than it has bytes, so kMaxTextBytes units plus the NUL
  // are enough.
  HostChar text[kMaxTextBytes + 1];
  size_t units = 0;
  if (!Utf8ToUtf16Strict(bytes, end, text, kMaxTextBytes, &units)) units = 0;
  text[units] = 0;
  DrvSetLongText(value, text);
}

// Out of line: its 2 KB of conversion buffer would otherwise make every number that
// DecodeItemAt decodes save and restore registers and set up that frame.
[[gnu::noinline]] void DecodeText(const DeviceValues& values, int64_t p, int32_t textLength,
                                  ValueRecord* value) {
  // A zero or negative length becomes an empty text, not None, provided the position lies within
  // the values.
  size_t n = textLength > 0 ? static_cast<size_t>(textLength) : 0;
  const uint8_t* bytes = nullptr;
  // Only the bytes that can be used must be present: a declared length of 2000 needs 1024 bytes
  // here, while SetLongText still receives 2000 and so knows that the text was cut.
  if (!BytesAt(values, p, std::min(n, kMaxTextBytes), &bytes)) return;
  if (n <= kMaxShortTextBytes) {
    SetShortText(bytes, n, value);
  } else {
    SetLongText(bytes, n, value);
  }
}

}  // namespace

DeviceValues ValuesOf(const DeviceBlock& block) {
  return ValuesOf(block, GetDeviceRow(DeviceIndexOfName(block.device)).unit);
}

DeviceValues ValuesOf(const DeviceBlock& block, DeviceUnit unit) {
  if (!block.data || block.count <= 0) return {};
  uint32_t width = BytesPerDevice(unit);
  if (width == 0) return {};
  size_t own = static_cast<size_t>(block.count) * width;
  // Takes the smaller of the buffer's size and the bytes of the block's own devices, so that extra
  // bytes in the buffer are never decoded as devices.
  return {block.data.get(), std::min(block.dataSize, own), width};
}

bool GetBit(const DeviceValues& values, int64_t p, int64_t bit, uint32_t* out) {
  uint32_t value;
  if (values.width == 1) {
    if (!DeviceValue(values, p, &value)) return false;
    *out = value != 0 ? 1 : 0;
    return true;
  }
  if (bit < 0 || values.width == 0) return false;
  int64_t bits = 8 * int64_t{values.width};
  // With width 4, bit 35 is bit 3 of device p + 1, since 35 / 32 is 1 and 35 % 32 is 3. Negative
  // bits were refused above, so the quotient and remainder are not negative.
  if (!DeviceValue(values, p + bit / bits, &value)) return false;
  *out = (value >> (bit % bits)) & 1;
  return true;
}

bool GetByte(const DeviceValues& values, int64_t p, uint8_t* out) {
  uint32_t value;
  if (!DeviceValue(values, p, &value)) return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

bool GetWord(const DeviceValues& values, int64_t p, uint16_t* out) {
  uint32_t value;
  if (!DeviceValue(values, p, &value)) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

bool GetDword(const DeviceValues& values, int64_t p, uint32_t* out) {
  if (values.width != 2) return DeviceValue(values, p, out);
  uint32_t low;
  uint32_t high;
  // Both words are read before *out is written, so a pair that runs past the last device leaves
  // *out untouched.
  if (!DeviceValue(values, p, &low) || !DeviceValue(values, p + 1, &high)) return false;
  *out = low | high << 16;
  return true;
}

size_t DecodeUtf8Unit(const uint8_t* bytes, size_t length, HostChar (&units)[2],
                      size_t* unitCount) {
  *unitCount = 0;
  if (bytes == nullptr || length == 0) return 0;
  uint8_t b0 = bytes[0];
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (length < 4) return 0;
    uint32_t c = (b0 & 0x07u) << 18 | (bytes[1] & 0x3Fu) << 12 | (bytes[2] & 0x3Fu) << 6 |
                 (bytes[3] & 0x3Fu);
    // For F0 9F 98 80, c is 0x1F600; less 0x10000 it is 0xF600, whose upper and lower ten bits
    // give the pair D83D DE00. A value outside this range falls through to the shorter forms
    // below.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      units[0] = static_cast<HostChar>(0xD800 + (c >> 10));
      units[1] = static_cast<HostChar>(0xDC00 + (c & 0x3FF));
      *unitCount = 2;
      return 4;
    }
  }
  size_t sequence = b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (length < sequence) return 0;
  uint32_t c = b0;
  if (sequence == 2) c = (b0 & 0x1Fu) << 6 | (bytes[1] & 0x3Fu);
  if (sequence == 3) c = (b0 & 0x0Fu) << 12 | (bytes[1] & 0x3Fu) << 6 | (bytes[2] & 0x3Fu);
  units[0] = static_cast<HostChar>(c);
  *unitCount = 1;
  return sequence;
}

void DecodeItem(const DeviceBlock& block, int32_t baseNumber, const ItemRecord& item,
                ValueRecord* value) {
  // The same device number as the plan's: the base that the support library hands over is the
  // true device number, so nothing is converted.
  int32_t cache = 0;
  // Subtracting in 64 bits cannot overflow. If the block starts at 100 and the item resolves to
  // 103, p is 3; an item before the block gives a negative p, which the extraction functions
  // refuse.
  int64_t p = int64_t{ResolveDeviceNumber(block.device, baseNumber, item.offset, false, &cache)} -
              block.start;
  DecodeItemAt(ValuesOf(block), p, item, value);
}

void DecodeItemAt(const DeviceValues& values, int64_t p, const ItemRecord& item,
                  ValueRecord* value) {
  SetNone(value);
  if (values.bytes == nullptr) return;
  uint32_t dword;
  switch (item.dataType) {
    case DataTypeBit:
      if (GetBit(values, p, item.subAddress, &dword))
        SetInteger(value, static_cast<int32_t>(dword));
      break;
    // The byte and word types read the device itself (GetByte, GetWord) in line: most items of
    // a scan are of these types.
    case DataTypeInt8:
      // The casts choose the sign and the width: a low byte of 0xFF becomes -1 here and 255 for
      // UInt8.
      if (DeviceValue(values, p, &dword)) SetInteger(value, static_cast<int8_t>(dword));
      break;
    case DataTypeUInt8:
      if (DeviceValue(values, p, &dword)) SetInteger(value, static_cast<uint8_t>(dword));
      break;
    case DataTypeInt16:
      if (DeviceValue(values, p, &dword)) SetInteger(value, static_cast<int16_t>(dword));
      break;
    case DataTypeUInt16:
      if (DeviceValue(values, p, &dword)) SetInteger(value, static_cast<uint16_t>(dword));
      break;
    case DataTypeInt32:
      if (GetDword(values, p, &dword)) SetInteger(value, static_cast<int32_t>(dword));
      break;
    case DataTypeUInt32:
      if (GetDword(values, p, &dword)) {
        // The record holds a signed 32-bit integer, so larger values stop at the maximum:
        // 0x80000000 is stored as 2147483647 and does not turn negative.
        SetInteger(value, dword > INT32_MAX ? INT32_MAX : static_cast<int32_t>(dword));
      }
      break;
    case DataTypeFloat32:
      // Reinterprets the 32 bits as a float and then widens it: on a word row, words 0x0000 and
      // 0x3F80 join to 0x3F800000, which is 1.0.
      if (GetDword(values, p, &dword)) SetReal(value, std::bit_cast<float>(dword));
      break;
    case DataTypeString:
      DecodeText(values, p, item.textLength, value);
      break;
    default:
      break;
  }
}

}  // namespace velmo
