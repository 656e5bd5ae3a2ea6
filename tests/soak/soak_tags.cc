/*
 * Builds one constant table of tag groups and the device units behind them, and converts values
 * between three forms: raw unit words, a typed HostValue, and the host's ValueRecord. A tag points
 * at its unit by index into Units(), so tags that share a word share one index. For a write,
 * RandomValue picks a value, RecordOf packs it for the driver, and Encode computes the unit that
 * the write should leave. For a read, Decode gives the value expected from a unit, and ValueOf
 * unpacks what the driver delivered for comparison with it.
 */
#include "tests/soak/soak_tags.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace soak {
namespace {

using velmosim::Device;

struct Table {
  std::vector<Unit> units;
  std::vector<TagGroup> groups;

  // Hands back an index, not a pointer: later push_backs may move the vector's elements, while an
  // index stays good.
  size_t AddUnit(Device device, uint32_t first, uint32_t count) {
    units.push_back({device, first, count});
    return units.size() - 1;
  }

  // A group of `count` UInt16 tags on consecutive words from `first`.
  void AddWords(const std::u16string& header, Device device, uint32_t first, uint32_t count) {
    TagGroup group{header, {}};
    // Gives every word a unit of its own, with its decimal offset as the item: AddWords(u"DM100",
    // Device::DM, 100, 10) makes items "0" to "9" on DM100 to DM109.
    for (uint32_t i = 0; i < count; ++i) {
      std::string item = std::to_string(i);
      // Decimal digits are ASCII, so widening them char by char yields valid UTF-16.
      group.tags.push_back({std::u16string(item.begin(), item.end()), TagKind::kUInt16,
                            AddUnit(device, first + i, 1)});
    }
    groups.push_back(group);
  }
};

// A new group must take device numbers outside the runs already listed, or a write to one group
// would change values expected of another. AddUnit calls inside braces run left to right, so unit
// indices follow the order of the tags.
Table BuildTable() {
  Table t;
  // Two groups of ten words and four of one word: requests of one form for different devices,
  // so that a reply taken for the wrong request shows up as another device's value.
  t.AddWords(u"DM100", Device::DM, 100, 10);
  t.AddWords(u"DM120", Device::DM, 120, 10);
  t.AddWords(u"DM700", Device::DM, 700, 1);
  t.AddWords(u"DM710", Device::DM, 710, 1);
  t.AddWords(u"EM50", Device::EM, 50, 1);
  // Groups that take more than one request: a read beyond the read limit of 1000 words, and 400
  // words that a group write sends in two requests over TCP (338 at most) and one over UDP.
  t.groups.push_back({u"DM1000",
                      {{u"0", TagKind::kUInt16, t.AddUnit(Device::DM, 1000, 1)},
                       {u"999", TagKind::kUInt16, t.AddUnit(Device::DM, 1999, 1)},
                       {u"1000", TagKind::kUInt16, t.AddUnit(Device::DM, 2000, 1)},
                       {u"1200", TagKind::kUInt16, t.AddUnit(Device::DM, 2200, 1)}}});
  t.AddWords(u"DM3000", Device::DM, 3000, 400);
  t.groups.push_back({u"DM200",
                      {{u"0:Int16", TagKind::kInt16, t.AddUnit(Device::DM, 200, 1)},
                       {u"1:Int16", TagKind::kInt16, t.AddUnit(Device::DM, 201, 1)},
                       {u"5:Int16", TagKind::kInt16, t.AddUnit(Device::DM, 205, 1)}}});
  // A 32-bit item covers two words, hence the offsets step by two: items 0, 2 and 4 own DM300 to
  // DM305.
  t.groups.push_back({u"DM300",
                      {{u"0:Int32", TagKind::kInt32, t.AddUnit(Device::DM, 300, 2)},
                       {u"2:Int32", TagKind::kInt32, t.AddUnit(Device::DM, 302, 2)},
                       {u"4:UInt32", TagKind::kUInt32, t.AddUnit(Device::DM, 304, 2)}}});
  t.groups.push_back({u"DM400",
                      {{u"0:Float32", TagKind::kFloat32, t.AddUnit(Device::DM, 400, 2)},
                       {u"2:Float32", TagKind::kFloat32, t.AddUnit(Device::DM, 402, 2)}}});
  // The last two numbers of each entry are bit and length. Seven bytes need four words, the low
  // byte of the fourth being padding, so the second string owns DM505 to DM508, right after the
  // five words of the first.
  t.groups.push_back({u"DM500",
                      {{u"0:String(10)", TagKind::kString, t.AddUnit(Device::DM, 500, 5), 0, 10},
                       {u"5:String(7)", TagKind::kString, t.AddUnit(Device::DM, 505, 4), 0, 7}}});
  // The unit is added once and its index used twice, because bits 3 and 7 live in the same word.
  // With two units, a write of one bit would leave the other tag's copy of the word out of date.
  size_t dm600 = t.AddUnit(Device::DM, 600, 1);
  t.groups.push_back({u"DM600",
                      {{u"0.3", TagKind::kWordBit, dm600, 3},
                       {u"0.7", TagKind::kWordBit, dm600, 7},
                       {u"1.15", TagKind::kWordBit, t.AddUnit(Device::DM, 601, 1), 15}}});
  // One word read for its bits: the read of a bit write has the form of the one-word groups.
  size_t dm720 = t.AddUnit(Device::DM, 720, 1);
  t.groups.push_back(
      {u"DM720", {{u"0.0", TagKind::kWordBit, dm720, 0}, {u"0.9", TagKind::kWordBit, dm720, 9}}});
  // Addresses on W are hexadecimal, items included: F is 0x1F0 + 0xF = 0x1FF, and 10 is 0x1F0 +
  // 0x10 = 0x200.
  t.groups.push_back({u"W1F0",
                      {{u"0", TagKind::kUInt16, t.AddUnit(Device::W, 0x1F0, 1)},
                       {u"F:Int16", TagKind::kInt16, t.AddUnit(Device::W, 0x1FF, 1)},
                       {u"10", TagKind::kUInt16, t.AddUnit(Device::W, 0x200, 1)}}});
  size_t r100 = t.AddUnit(Device::R, 100, 1);
  t.groups.push_back({u"R100",
                      {{u"0.0", TagKind::kRelayBit, r100, 0},
                       {u"0.5", TagKind::kRelayBit, r100, 5},
                       {u"1.15", TagKind::kRelayBit, t.AddUnit(Device::R, 101, 1), 15}}});
  // These are kUInt32 tags on units of one device, so their unit value has a single 32-bit element
  // and takes the one-element branch of TwoWords and SetTwoWords.
  t.groups.push_back({u"TS10",
                      {{u"0", TagKind::kUInt32, t.AddUnit(Device::TS, 10, 1)},
                       {u"1", TagKind::kUInt32, t.AddUnit(Device::TS, 11, 1)},
                       {u"2", TagKind::kUInt32, t.AddUnit(Device::TS, 12, 1)}}});
  // Items count on from T5 and skip one: 0, 1 and 3 are T5, T6 and T8.
  t.groups.push_back({u"T5",
                      {{u"0", TagKind::kContact, t.AddUnit(Device::T, 5, 1)},
                       {u"1", TagKind::kContact, t.AddUnit(Device::T, 6, 1)},
                       {u"3", TagKind::kContact, t.AddUnit(Device::T, 8, 1)}}});
  return t;
}

const Table& TheTable() {
  // A static local is initialised once, on first use, even when several threads arrive together.
  // The table is const from then on, so the references from Units() and Groups() can be kept and
  // indices do not shift.
  static const Table table = BuildTable();
  return table;
}

// Fields that the kind does not use stay at their defaults. HostValue's equality compares every
// field, so a leftover in an unused one would make equal values differ.
HostValue Integer(int32_t integer) {
  HostValue value;
  value.kind = ValueKindInteger;
  value.integer = integer;
  return value;
}

// The unit must hold at least one element. One element is the full 32-bit value; with two, the low
// word comes first, so {0x5678, 0x1234} gives 0x12345678.
uint32_t TwoWords(const UnitValue& unit) {
  return unit.size() == 1 ? unit[0] : (unit[0] & 0xFFFF) | (unit[1] << 16);
}

// Inverse of TwoWords. The unit's size selects the layout and is left as it is.
void SetTwoWords(UnitValue& unit, uint32_t value) {
  if (unit.size() == 1) {
    unit[0] = value;
  } else {
    unit[0] = value & 0xFFFF;
    unit[1] = value >> 16;
  }
}

// The bytes of a string unit, the first in the high byte of each word.
std::string StringBytes(const UnitValue& unit, uint32_t length) {
  std::string bytes;
  // Needs length to be at most twice the number of words. The word 0x4142 yields "AB"; with an odd
  // length the low byte of the last word is not read.
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t word = unit[i / 2];
    bytes.push_back(static_cast<char>(i % 2 == 0 ? (word >> 8) & 0xFF : word & 0xFF));
  }
  return bytes;
}

}  // namespace

const std::vector<Unit>& Units() { return TheTable().units; }
const std::vector<TagGroup>& Groups() { return TheTable().groups; }

HostValue Decode(const Tag& tag, const UnitValue& unit) {
  switch (tag.kind) {
    case TagKind::kUInt16:
      return Integer(static_cast<int32_t>(unit[0] & 0xFFFF));
    case TagKind::kInt16:
      // The cast to int16_t restores the sign: 0xFFFF becomes -1, where the UInt16 case gives
      // 65535.
      return Integer(static_cast<int16_t>(unit[0] & 0xFFFF));
    case TagKind::kInt32:
      return Integer(static_cast<int32_t>(TwoWords(unit)));
    case TagKind::kUInt32: {
      uint32_t value = TwoWords(unit);
      // The host's integer is signed, so larger values stop at its maximum: 0x80000000 gives
      // 2147483647.
      return Integer(value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value));
    }
    case TagKind::kFloat32: {
      HostValue value;
      value.kind = ValueKindReal;
      // The bits are kept instead of a float, so that equality is exact to the bit.
      value.singleBits = TwoWords(unit);
      return value;
    }
    case TagKind::kString: {
      HostValue value;
      value.kind = ValueKindText;
      std::string bytes = StringBytes(unit, tag.length);
      for (char c : bytes) {
        // A zero byte ends the text. Encode pads short texts with zeros, so this recovers the text
        // that was written.
        if (c == 0) break;
        // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would
        // widen to 0xFFE9.
        value.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
      }
      return value;
    }
    case TagKind::kWordBit:
    case TagKind::kRelayBit:
      return Integer(static_cast<int32_t>((unit[0] >> tag.bit) & 1));
    case TagKind::kContact:
      return Integer(unit[0] != 0 ? 1 : 0);
  }
  return HostValue{};
}

// Works on its own copy of the unit. The old contents matter for the bit kinds, which change one
// bit and keep the other fifteen; for the rest, the unit supplies its size.
UnitValue Encode(const Tag& tag, const HostValue& value, UnitValue unit) {
  switch (tag.kind) {
    case TagKind::kUInt16:
    case TagKind::kInt16:
      unit[0] = static_cast<uint32_t>(value.integer) & 0xFFFF;
      break;
    case TagKind::kInt32:
    case TagKind::kUInt32:
      SetTwoWords(unit, static_cast<uint32_t>(value.integer));
      break;
    case TagKind::kFloat32:
      SetTwoWords(unit, value.singleBits);
      break;
    case TagKind::kString: {
      std::string bytes(tag.length, '\0');
      // A longer text is cut at the tag's length and a shorter one leaves the zero bytes of the
      // buffer behind it, so remains of an earlier, longer text disappear.
      for (size_t i = 0; i < value.text.size() && i < tag.length; ++i) {
        bytes[i] = static_cast<char>(value.text[i]);
      }
      for (size_t w = 0; w < unit.size(); ++w) {
        uint32_t high = static_cast<unsigned char>(bytes[2 * w]);
        // An odd length has no byte for the last low half, which becomes 0: with length 7, word 3
        // is byte 6 in the high half and 0 in the low. The unit must have no more words than the
        // length needs, as bytes[2 * w] is read unchecked.
        uint32_t low = 2 * w + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * w + 1]) : 0;
        unit[w] = high << 8 | low;
      }
      break;
    }
    case TagKind::kWordBit:
    case TagKind::kRelayBit:
      unit[0] = value.integer != 0 ? unit[0] | (1u << tag.bit) : unit[0] & ~(1u << tag.bit);
      break;
    case TagKind::kContact:
      // Just the low byte decides, and it must equal 1: 257 (0x101) sets the contact, 2 clears it.
      unit[0] = (value.integer & 0xFF) == 1 ? 1 : 0;
      break;
  }
  return unit;
}

HostValue RandomValue(const Tag& tag, std::mt19937_64& random) {
  // Draws in 64 bits so that one lambda serves every range here. All bounds passed in fit int32_t,
  // so the narrowing loses nothing.
  auto between = [&](int64_t low, int64_t high) {
    return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(low, high)(random));
  };
  switch (tag.kind) {
    case TagKind::kUInt16:
      return Integer(between(0, 65535));
    case TagKind::kInt16:
      return Integer(between(INT16_MIN, INT16_MAX));
    case TagKind::kInt32:
    case TagKind::kUInt32:
      // UInt32 shares the signed range because the value travels as a signed integer. A drawn -1
      // is stored as 0xFFFFFFFF and reads back as 2147483647, so the expected read must come from
      // Decode, not from the value written.
      return Integer(between(INT32_MIN, INT32_MAX));
    case TagKind::kFloat32: {
      HostValue value;
      value.kind = ValueKindReal;
      // The numerator stays below 2^24 and 64 is a power of two, so every quotient is exact in a
      // float; a numerator of 1 gives 0.015625.
      float single = static_cast<float>(between(-1000000, 1000000)) / 64.0f;
      value.singleBits = std::bit_cast<uint32_t>(single);
      return value;
    }
    case TagKind::kString: {
      static constexpr char kLetters[] =
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
      HostValue value;
      value.kind = ValueKindText;
      int32_t length = between(0, tag.length);
      for (int32_t i = 0; i < length; ++i) {
        // sizeof counts the closing NUL: 62 characters make 63, and subtracting 2 gives the last
        // valid index, 61.
        value.text.push_back(static_cast<char16_t>(kLetters[between(0, sizeof kLetters - 2)]));
      }
      return value;
    }
    case TagKind::kWordBit:
    case TagKind::kRelayBit:
    case TagKind::kContact:
      return Integer(between(0, 1));
  }
  return HostValue{};
}

ValueRecord RecordOf(const HostValue& value) {
  ValueRecord record{};
  record.kind = value.kind;
  if (value.kind == ValueKindInteger) {
    record.value.integer = value.integer;
  } else if (value.kind == ValueKindReal) {
    record.value.real = std::bit_cast<float>(value.singleBits);
  } else if (value.kind == ValueKindText) {
    // The copy stops one unit short of the array, and the record starts zeroed, so a NUL always
    // follows the text.
    std::copy_n(value.text.begin(), std::min<size_t>(value.text.size(), kValueTextUnits - 1),
                record.value.text);
  }
  return record;
}

HostValue ValueOf(const ValueRecord& record) {
  HostValue value;
  value.kind = record.kind;
  switch (record.kind) {
    case ValueKindInteger:
      value.integer = record.value.integer;
      break;
    case ValueKindReal:
      // Narrowed to float first, so that the bits compare with those that Decode takes from the
      // two words.
      value.singleBits = std::bit_cast<uint32_t>(static_cast<float>(record.value.real));
      break;
    case ValueKindText: {
      const HostChar* text = record.value.text;
      // The search is bounded by the array, so a text that fills the record without a NUL ends at
      // its last unit.
      value.text.assign(text, std::find(text, text + kValueTextUnits, HostChar(0)));
      break;
    }
    case ValueKindTextRef:
      // A long text: the same text as far as the host is concerned.
      value.kind = ValueKindText;
      // A null reference leaves the text empty, and the result still has kind Text.
      if (record.value.textRef != nullptr) value.text = record.value.textRef;
      break;
    default:
      break;
  }
  return value;
}

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  // Each UTF-16 unit gives one char, so positions match the original; a surrogate pair shows as
  // two question marks.
  for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

std::string Describe(const HostValue& value) {
  switch (value.kind) {
    case ValueKindInteger:
      return "Integer " + std::to_string(value.integer);
    case ValueKindReal:
      // std::to_string prints six decimals, enough to show the multiples of 1/64 from RandomValue
      // in full.
      return "Real " + std::to_string(std::bit_cast<float>(value.singleBits));
    case ValueKindText:
    case ValueKindTextRef:
      return "Text \"" + Narrow(value.text) + "\"";
    default:
      return "kind " + std::to_string(value.kind);
  }
}

}  // namespace soak
