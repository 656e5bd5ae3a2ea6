/*
 * Turns header, item and tag texts into device, number, type and span, and refuses bad ones with a
 * status code. ReadText bounds a raw host text into a view; ParseHeader, ParseItem and ParseTag
 * then walk that view with one position that ParseNumber advances past the digits. ParseItem
 * checks an item against its device's unit width but not its range, so a caller with a base must
 * call CheckRange before ToItemRecord. Nothing is copied or kept between calls: views point into
 * the caller's text.
 */
#include "host/support/address_syntax.h"

#include "host/support/support_status.h"

namespace hostsupport {
namespace {

using velmo::HostStringView;

// Sentinel of a type the text leaves open; the device's unit then chooses it.
constexpr int32_t kNoType = -1;

int DigitValue(HostChar c, int radix) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (radix == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (radix == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Reads the digits at *pos on; stops at the first other unit. `noDigits` is the code when there
// is no digit at all.
int32_t ParseNumber(HostStringView text, size_t* pos, int radix, int32_t noDigits,
                    uint32_t* value) {
  // 64 bits hold the largest step, UINT32_MAX * 16 + 15, so overflow is seen before it can wrap.
  // Digits after an overflow are still consumed, which leaves *pos at the end of the number.
  uint64_t number = 0;
  size_t start = *pos;
  bool overflow = false;
  for (; *pos < text.size(); ++*pos) {
    int digit = DigitValue(text[*pos], radix);
    if (digit < 0) break;
    number = number * radix + digit;
    if (number > UINT32_MAX) {
      overflow = true;
      number = UINT32_MAX;  // Keeps the product in range while the digits are consumed.
    }
  }
  if (*pos == start) return noDigits;
  if (overflow) return kSupportNumberOverflow;
  *value = static_cast<uint32_t>(number);
  return 0;
}

bool Equals(HostStringView text, const char* ascii) {
  size_t i = 0;
  for (; ascii[i] != 0; ++i) {
    if (i >= text.size() || text[i] != static_cast<HostChar>(ascii[i])) return false;
  }
  return i == text.size();
}

bool StartsWith(HostStringView text, const char* ascii) {
  for (size_t i = 0; ascii[i] != 0; ++i) {
    if (i >= text.size() || text[i] != static_cast<HostChar>(ascii[i])) return false;
  }
  return true;
}

// "String(n)", n the length in bytes from 1 to kMaxStringBytes.
int32_t ParseStringLength(HostStringView text, int32_t* length) {
  constexpr size_t kOpen = 7;  // "String("
  // The prefix test comes first because it also proves the text non-empty, which back() requires.
  // A bare "String" fails here, so a string must state its length.
  if (!StartsWith(text, "String(") || text.back() != u')') return kSupportBadStringLength;
  size_t pos = kOpen;
  uint32_t value = 0;
  // The number must end right before the closing parenthesis: "String(12)" stops at 9 of 10 units,
  // while "String(1x)" stops early and is refused.
  if (ParseNumber(text, &pos, 10, kSupportBadStringLength, &value) != 0 || pos + 1 != text.size() ||
      value < 1 || value > kMaxStringBytes) {
    return kSupportBadStringLength;
  }
  *length = static_cast<int32_t>(value);
  return 0;
}

int32_t ParseType(HostStringView text, int32_t* dataType, int32_t* stringLength) {
  static constexpr struct {
    const char* name;
    int32_t code;
  } kTypes[] = {
      {"Bit", DataTypeBit},       {"Int8", DataTypeInt8},       {"UInt8", DataTypeUInt8},
      {"Int16", DataTypeInt16},   {"UInt16", DataTypeUInt16},   {"Int32", DataTypeInt32},
      {"UInt32", DataTypeUInt32}, {"Float32", DataTypeFloat32},
  };
  for (const auto& type : kTypes) {
    if (Equals(text, type.name)) {
      *dataType = type.code;
      return 0;
    }
  }
  if (Equals(text, "String") || StartsWith(text, "String(")) {
    *dataType = DataTypeString;
    return ParseStringLength(text, stringLength);
  }
  return kSupportUnknownType;
}

int32_t DefaultType(const SupportDevice& device) {
  switch (device.unitBits) {
    case 1:
      return DataTypeBit;
    case 32:
      return DataTypeUInt32;
    default:
      return DataTypeUInt16;
  }
}

}  // namespace

int32_t ReadText(const HostChar* text, HostStringView* out) {
  if (text == nullptr) return kSupportNullText;
  size_t length = 0;
  while (text[length] != 0) {
    // Tested only on a unit that is not NUL, so a text of exactly kMaxTextUnits units passes and
    // one more is refused.
    if (length == kMaxTextUnits) return kSupportTextTooLong;
    ++length;
  }
  if (length == 0) return kSupportEmptyText;
  *out = HostStringView(text, length);
  return 0;
}

int32_t ParseHeader(HostStringView text, Header* out) {
  size_t pos = 0;
  const SupportDevice* device = FindDevicePrefix(text, &pos);
  if (device == nullptr) return kSupportUnknownDevice;
  uint32_t base = 0;
  if (int32_t code = ParseNumber(text, &pos, device->radix, kSupportBadNumber, &base)) {
    return code;
  }
  if (pos != text.size()) return kSupportBadNumber;
  // "DM99999" is accepted, "DM100000" is refused.
  if (base > device->maxNumber) return kSupportBaseOutOfRange;
  *out = Header{device, base};
  return 0;
}

int32_t ParseItem(const SupportDevice& device, HostStringView text, Item* out) {
  size_t pos = 0;
  uint32_t offset = 0;
  if (int32_t code = ParseNumber(text, &pos, device.radix, kSupportBadNumber, &offset)) {
    return code;
  }
  bool hasBit = false;
  uint32_t bit = 0;
  if (pos < text.size() && text[pos] == u'.') {
    ++pos;
    // The bit number is decimal even on a device numbered in hexadecimal, and "3." without digits
    // is refused.
    if (ParseNumber(text, &pos, 10, kSupportBadBit, &bit) != 0) return kSupportBadBit;
    if (pos < text.size() && text[pos] != u':') return kSupportBadBit;
    hasBit = true;
  }
  int32_t dataType = kNoType;
  int32_t stringLength = 0;
  if (pos < text.size()) {
    if (text[pos] != u':') return kSupportBadNumber;
    if (int32_t code = ParseType(text.substr(pos + 1), &dataType, &stringLength)) return code;
  }

  // Reconciles bit, type and unit width. On a 16-bit device "3.7" becomes a Bit, "3" takes the
  // default type, "3:Bit" lacks its bit and "3.7:Int16" contradicts itself. On a 1-bit device "3"
  // is already a Bit, and a bit number is refused.
  if (hasBit) {
    if (device.unitBits == 1 || (dataType != kNoType && dataType != DataTypeBit)) {
      return kSupportBitNotAllowed;
    }
    if (bit >= device.unitBits) return kSupportBadBit;
    dataType = DataTypeBit;
  } else if (dataType == kNoType) {
    dataType = DefaultType(device);
  } else if (dataType == DataTypeBit && device.unitBits != 1) {
    return kSupportBitMissing;
  }
  if (device.unitBits == 1 && dataType != DataTypeBit) return kSupportTypeNotAllowed;

  Item item{dataType, offset, 0, 1};
  if (dataType == DataTypeBit) {
    item.subAddress = static_cast<int32_t>(bit);
  } else if (dataType == DataTypeString) {
    item.subAddress = stringLength;
    // Rounds up, so an odd length gets a whole last device: 5 bytes span 3 devices.
    item.span = static_cast<uint32_t>(stringLength + 1) / 2;  // Two bytes per device.
  } else if (IsTwoWordType(dataType) && device.unitBits == 16) {
    item.span = 2;
  }
  *out = item;
  return 0;
}

int32_t CheckRange(const SupportDevice& device, uint32_t base, const Item& item) {
  // Summed in 64 bits so that a large offset cannot wrap into range. An Int32 at DM99999 spans 2,
  // ends at 100000 and is refused. The span is at least 1, so subtracting 1 is sound.
  uint64_t last = uint64_t{base} + item.offset + item.span - 1;
  return last <= device.maxNumber ? 0 : kSupportDeviceOutOfRange;
}

int32_t ParseTag(HostStringView text, Tag* out) {
  size_t nameLength = 0;
  const SupportDevice* device = FindDevicePrefix(text, &nameLength);
  if (device == nullptr) return kSupportUnknownDevice;
  HostStringView itemText = text.substr(nameLength);
  Item item{};
  if (int32_t code = ParseItem(*device, itemText, &item)) return code;
  // A tag has no separate base: its offset is the full device number, 103 for "DM103.7:Bit", hence
  // base 0.
  if (int32_t code = CheckRange(*device, 0, item)) return code;
  *out = Tag{device, item, itemText};
  return 0;
}

ItemRecord ToItemRecord(const SupportDevice& device, const Item& item) {
  ItemRecord record{};
  record.dataType = item.dataType;
  record.offset = static_cast<int32_t>(item.offset);
  // Strings are sized by the driver from their length, so their record covers one device.
  bool twoWords = IsTwoWordType(item.dataType) && device.unitBits == 16;
  // Inclusive: an Int32 at offset 3 of a 16-bit device ends at 4, an Int16 at 3.
  record.lastOffset = record.offset + (twoWords ? 1 : 0);
  record.subAddress = item.subAddress;
  record.textLength = item.dataType == DataTypeString ? item.subAddress : 0;
  return record;
}

// The item does not affect the key. 0 is a real key, that of "DM", and cannot serve as "no group".
int32_t GroupKey(const SupportDevice& device, const Item&) { return device.code; }

}  // namespace hostsupport
