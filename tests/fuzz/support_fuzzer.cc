// libFuzzer target: the header and item address syntax of the support library, through its
// exported operations. A record it fills must mean exactly what the texts say by the syntax that
// README.md documents (read here by the target's own parser), lie within the device's range, and
// every out text stay within its buffer; the operations must agree with each other.
//
// Input: a flags byte, the capacities of the split header and item buffers (one byte each; the
// item's counts eight units; 0 passes no buffer), then texts (fuzz_input.h): the station, the
// header, and the item addresses. The first two items are also the tag addresses A and B, the
// texts of two long text values, and the items of tags A and B for the compare.
// Flags: 0x01 no station, 0x02 no header, 0x04 no item list, 0x08 another driver's name, 0x30 the
// item count (0x10: -1, 0x20: 4097, else the items given), 0x40 no tag A, 0x80 no tag B.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/host_records.h"
#include "driver/host_text.h"
#include "driver/support_library.h"
#include "host/support/address_operations.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using velmo::HostString;
using velmo::HostStringView;

constexpr HostChar kDriver[] = u"VELMO";
// Lacks only the last letter of the registered name, so a comparison that stops at the shorter
// text would take it for ours.
constexpr HostChar kOtherDriver[] = u"VELM";
// Longest header, item or tag text that the model accepts. The station text is not measured
// against it.
constexpr size_t kMaxUnits = 1023;
constexpr size_t kMaxItems = 64;
// A failure is checked only for a code within this inclusive range, not for which code it is.
constexpr int32_t kFirstCode = 100;
constexpr int32_t kLastCode = 119;

// The devices of README.md's table: name, device code, unit bits, radix, largest number.
struct DeviceFacts {
  const char* name;
  int32_t code;
  // 1 marks a contact, which takes only Bit. On a 16-bit device a 32-bit type takes two devices,
  // on a 32-bit one it takes one.
  uint32_t unitBits;
  // Applies to the header's base and the item's offset. Bit numbers and text lengths are decimal
  // on every device.
  uint32_t radix;
  // Inclusive, and compared with the last device an item takes, not just its first.
  uint32_t maxNumber;
};

// The order does not matter as long as no name equals a shorter name plus a digit of that shorter
// name's radix. A new name that begins with B, VB or W and goes on with a hex digit would break
// this.
constexpr DeviceFacts kDevices[] = {
    {"R", 0x80, 16, 10, 9999},   {"B", 0x8B, 16, 16, 0xFFF},   {"MR", 0x82, 16, 10, 9999},
    {"LR", 0x84, 16, 10, 9999},  {"CR", 0x8A, 16, 10, 99},     {"VB", 0x8C, 16, 16, 0xFFF},
    {"T", 0xE0, 1, 10, 9999},    {"C", 0xE1, 1, 10, 9999},     {"CTC", 0xE2, 1, 10, 9},
    {"TS", 0x62, 32, 10, 9999},  {"CS", 0x63, 32, 10, 9999},   {"TC", 0x60, 32, 10, 9999},
    {"CC", 0x61, 32, 10, 9999},  {"DM", 0x00, 16, 10, 99999},  {"EM", 0x10, 16, 10, 99999},
    {"FM", 0x11, 16, 10, 99999}, {"ZF", 0x12, 16, 10, 999999}, {"TM", 0x01, 16, 10, 9999},
    {"CM", 0x02, 16, 10, 9999},  {"W", 0x13, 16, 16, 0xFFFF},  {"VM", 0x14, 16, 10, 999999},
    {"Z", 0x03, 32, 10, 99},     {"TRM", 0x64, 32, 10, 9},     {"CTH", 0x65, 32, 10, 9},
};

struct Header {
  const DeviceFacts* device;
  uint32_t base;
};

struct Item {
  ItemRecord record;
  uint32_t span;  // Devices the item takes.
};

// itemText is a view into the text given to ParseTag, so that text must outlive the Tag.
struct Tag {
  const DeviceFacts* device;
  Item item;
  HostStringView itemText;
};

int DigitOf(HostChar c, uint32_t radix) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (radix == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (radix == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The digits of `radix` from *pos on, at least one, as a 32-bit number.
bool ReadNumber(HostStringView text, size_t* pos, uint32_t radix, uint32_t* value) {
  // Held at 2^32 once exceeded, so a long run of digits cannot wrap back into range: "4294967295"
  // is accepted, "4294967296" and anything longer in value is not. The digits are still consumed.
  uint64_t v = 0;
  size_t start = *pos;
  for (; *pos < text.size() && DigitOf(text[*pos], radix) >= 0; ++*pos) {
    v = std::min<uint64_t>(v * radix + DigitOf(text[*pos], radix), uint64_t{UINT32_MAX} + 1);
  }
  *value = static_cast<uint32_t>(v);
  // On failure *value may hold a truncated number, so callers must test the result before using
  // it.
  return *pos > start && v <= UINT32_MAX;
}

bool Is(HostStringView text, const char* ascii) { return text == velmo::WidenAscii(ascii); }

// The device whose name `text` begins with and whose digits follow at once.
const DeviceFacts* DeviceOf(HostStringView text, size_t* nameLength) {
  for (const DeviceFacts& device : kDevices) {
    HostString name = velmo::WidenAscii(device.name);
    // A name counts only when a digit of its own radix follows. For "TS5" the entry T fails
    // because S is no decimal digit, and the search goes on to TS; a bare "DM" matches nothing.
    if (text.substr(0, name.size()) == name && text.size() > name.size() &&
        DigitOf(text[name.size()], device.radix) >= 0) {
      *nameLength = name.size();
      return &device;
    }
  }
  return nullptr;
}

// Null, empty and overlong texts all come out as no text. The view returned points into *text.
std::optional<HostStringView> Bounded(const HostString* text) {
  if (text == nullptr || text->empty() || text->size() > kMaxUnits) return std::nullopt;
  return HostStringView(*text);
}

std::optional<Header> ParseHeader(const HostString* text) {
  std::optional<HostStringView> view = Bounded(text);
  size_t pos = 0;
  const DeviceFacts* device = view ? DeviceOf(*view, &pos) : nullptr;
  uint32_t base;
  // pos stands just after the device name here, so "DM100" gives base 100. base is set only once
  // ReadNumber has run, hence the order of the two tests.
  if (device == nullptr || !ReadNumber(*view, &pos, device->radix, &base)) return std::nullopt;
  // The number must end the text: "DM100.3" is a tag but no header.
  if (pos != view->size() || base > device->maxNumber) return std::nullopt;
  return Header{device, base};
}

// offset[.bit][:type], by README.md's rules, not yet range-checked.
std::optional<Item> ParseItem(const DeviceFacts& device, HostStringView text) {
  size_t pos = 0;
  uint32_t offset;
  if (!ReadNumber(text, &pos, device.radix, &offset)) return std::nullopt;
  // Kept optional because bit 0 and no bit mean different things below.
  std::optional<uint32_t> bit;
  if (pos < text.size() && text[pos] == u'.') {
    uint32_t b;
    // Steps over the dot first. The bit is decimal even where the offset is hexadecimal, so
    // "1F.10" on B is offset 31, bit 10.
    if (!ReadNumber(text, &++pos, 10, &b)) return std::nullopt;
    bit = b;
  }
  std::optional<int32_t> type;
  uint32_t length = 0;
  if (pos < text.size()) {
    if (text[pos] != u':') return std::nullopt;
    HostStringView name = text.substr(pos + 1);
    static constexpr struct {
      const char* name;
      int32_t code;
    } kTypes[] = {{"Bit", DataTypeBit},       {"Int8", DataTypeInt8},      {"UInt8", DataTypeUInt8},
                  {"Int16", DataTypeInt16},   {"UInt16", DataTypeUInt16},  {"Int32", DataTypeInt32},
                  {"UInt32", DataTypeUInt32}, {"Float32", DataTypeFloat32}};
    for (const auto& t : kTypes) {
      if (Is(name, t.name)) type = t.code;
    }
    // "String(" and ")" make eight units, so a longer name has something between the parentheses.
    if (!type && name.size() > 8 && Is(name.substr(0, 7), "String(") && name.back() == u')') {
      size_t at = 7;
      // The number must stop right at the closing parenthesis. In "String(12)" at goes from 7 to
      // 9, and 9 + 1 is the name's size of 10.
      if (!ReadNumber(name, &at, 10, &length) || at + 1 != name.size()) return std::nullopt;
      if (length < 1 || length > 4096) return std::nullopt;
      type = DataTypeString;
    }
    if (!type) return std::nullopt;
  }
  bool contact = device.unitBits == 1;
  if (bit) {
    // A bit goes only with a word or double word, with no type or the type Bit, and must lie
    // within the unit: 0 to 15 or 0 to 31.
    if (contact || (type && *type != DataTypeBit) || *bit >= device.unitBits) return std::nullopt;
    type = DataTypeBit;
  } else if (!type) {
    // Without a type the device decides: Bit for a contact, otherwise an unsigned number of the
    // unit's width.
    type = contact ? DataTypeBit : device.unitBits == 32 ? DataTypeUInt32 : DataTypeUInt16;
  } else if (*type == DataTypeBit && !contact) {
    return std::nullopt;  // A word's Bit names its bit.
  }
  if (contact && *type != DataTypeBit) return std::nullopt;
  bool twoWords = device.unitBits == 16 &&
                  (*type == DataTypeInt32 || *type == DataTypeUInt32 || *type == DataTypeFloat32);
  Item item{};
  item.record.dataType = *type;
  item.record.offset = static_cast<int32_t>(offset);
  // "5:Int32" on DM gives 5 and 6. A text keeps its first offset here although it may take more
  // devices, which is why SameRecord treats texts apart.
  item.record.lastOffset = static_cast<int32_t>(offset + (twoWords ? 1 : 0));
  // One field with two uses: the bit number when a bit is given, else the text length, which is 0
  // for every type but String.
  item.record.subAddress = static_cast<int32_t>(bit ? *bit : length);
  item.record.textLength = static_cast<int32_t>(length);
  // A text packs two characters into a device and rounds up, so String(5) takes 3.
  item.span = *type == DataTypeString ? (length + 1) / 2 : twoWords ? 2 : 1;
  // The record's offset is signed, so a larger number has no valid form there and the item built
  // above is dropped.
  if (offset > INT32_MAX) return std::nullopt;
  return item;
}

bool InRange(const DeviceFacts& device, uint32_t base, const Item& item) {
  // Summed in 64 bits so that a large offset cannot wrap into range. The span counts the first
  // device, hence the minus one: DM99999 passes as UInt16, but as Int32 it would reach 100000 and
  // fails.
  return uint64_t{base} + static_cast<uint32_t>(item.record.offset) + item.span - 1 <=
         device.maxNumber;
}

// An item has no meaning without its header, whose device sets the radix, the default type and the
// limit, so a bad header makes every item invalid.
std::optional<Item> ParseHeaderItem(const HostString* header, const HostString* itemText) {
  std::optional<Header> h = ParseHeader(header);
  std::optional<HostStringView> text = Bounded(itemText);
  if (!h || !text) return std::nullopt;
  std::optional<Item> item = ParseItem(*h->device, *text);
  if (!item || !InRange(*h->device, h->base, *item)) return std::nullopt;
  return item;
}

std::optional<Tag> ParseTag(const HostString* text) {
  std::optional<HostStringView> view = Bounded(text);
  size_t nameLength = 0;
  const DeviceFacts* device = view ? DeviceOf(*view, &nameLength) : nullptr;
  if (device == nullptr) return std::nullopt;
  // The rest of the tag is read as an item on base 0: "DM100.3" leaves "100.3", offset 100 and bit
  // 3.
  HostStringView itemText = view->substr(nameLength);
  std::optional<Item> item = ParseItem(*device, itemText);
  if (!item || !InRange(*device, 0, *item)) return std::nullopt;
  return Tag{device, *item, itemText};
}

// Tags of one device and base share a group whatever their data types.
int32_t KeyOf(const DeviceFacts& device) { return device.code; }

bool IsCode(int32_t r) { return r >= kFirstCode && r <= kLastCode; }

// A null text becomes 0, while an empty one becomes the address of a terminator, so the library
// sees the two cases apart.
intptr_t Arg(const HostString* text) {
  return reinterpret_cast<intptr_t>(text ? text->c_str() : nullptr);
}

HostStringView Within(const HostChar* text, size_t units) {
  // The search ends at the buffer's capacity, so a missing terminator fails the check instead of
  // reading on.
  const HostChar* end = std::find(text, text + units, HostChar(0));
  FUZZ_CHECK(end != text + units);  // NUL-terminated within its buffer.
  return HostStringView(text, static_cast<size_t>(end - text));
}

// a is the library's record and b the model's. For a text the last offset may be any within the
// span: String(5) at offset 10 allows 10 to 12.
bool SameRecord(const ItemRecord& a, const ItemRecord& b, uint32_t span) {
  bool last = b.dataType == DataTypeString
                  ? a.lastOffset >= a.offset && a.lastOffset <= a.offset + int32_t(span) - 1
                  : a.lastOffset == b.lastOffset;
  return a.dataType == b.dataType && a.offset == b.offset && last && a.subAddress == b.subAddress &&
         a.textLength == b.textLength;
}

void CheckFill(const HostString* station, const HostString* header,
               const std::vector<const HostString*>& items, bool listGiven, int32_t count,
               const GroupDescriptor& descriptor) {
  std::vector<intptr_t> list;
  for (const HostString* item : items) list.push_back(Arg(item));
  // For the count of 4097 the list is filled up with the first item, so that the announced count
  // never exceeds the array.
  if (count > static_cast<int32_t>(list.size()))
    list.resize(count, Arg(items.empty() ? nullptr : items[0]));
  int32_t r = DrvFillGroup(station ? station->c_str() : nullptr, header ? header->c_str() : nullptr,
                           listGiven ? list.data() : nullptr, count);
  std::optional<Header> h = ParseHeader(header);
  // The station only has to be present; its content plays no part in the verdict.
  bool valid = station != nullptr && h && count >= 0 && count <= 4096 && (listGiven || count == 0);
  std::vector<Item> expected;
  // A count of -1 or 4097 has already made valid false, so items is not indexed past its end.
  for (int32_t i = 0; valid && i < count; ++i) {
    std::optional<Item> item = ParseHeaderItem(header, items[i]);
    valid = item.has_value();
    if (item) expected.push_back(*item);
  }
  FUZZ_CHECK((r == 0) == valid);
  if (r != 0) {
    FUZZ_CHECK(IsCode(r));
    // A refused fill must leave an empty descriptor, with nothing of a partial or earlier group in
    // it.
    FUZZ_CHECK(descriptor.itemCount == 0 && descriptor.deviceName[0] == 0);
    return;
  }
  FUZZ_CHECK(Within(descriptor.deviceName, std::size(descriptor.deviceName)) ==
             velmo::WidenAscii(h->device->name));
  FUZZ_CHECK(descriptor.baseNumber == static_cast<int32_t>(h->base));
  FUZZ_CHECK(descriptor.itemCount == count && (count == 0 || descriptor.items != nullptr));
  for (int32_t i = 0; i < count; ++i) {
    FUZZ_CHECK(SameRecord(descriptor.items[i], expected[i].record, expected[i].span));
  }
}

void CheckSplit(const HostChar* driver, bool ours, const HostString* tagA, const HostString* tagB,
                int32_t headerUnits, int32_t itemUnits) {
  // Buffers of exactly the announced capacity, so that a write past one is caught.
  std::vector<HostChar> buffers[4];
  // Header and item buffer of tag A, then of tag B. A capacity of 0 leaves the pointer null.
  HostChar* out[4] = {};
  int32_t units[4] = {headerUnits, itemUnits, headerUnits, itemUnits};
  for (int b = 0; b < 4; ++b) {
    if (units[b] == 0) continue;
    // The filler is not NUL, so a terminator found later must have been written by the library.
    buffers[b].assign(units[b], u'#');
    out[b] = buffers[b].data();
  }
  // Neither these pointers nor the -1 below is a legal result, so an output left unwritten fails
  // the checks.
  void* records[2] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(1)};
  int32_t errors[2] = {-1, -1};
  auto ptr = [](HostChar* p) { return reinterpret_cast<intptr_t>(p); };
  // The buffer order differs between the tags: A's item comes before its header, B's header before
  // its item.
  int32_t r = DrvGetHeaderAddress(driver, Arg(tagA), ptr(out[1]), ptr(out[0]), Arg(tagB),
                                  ptr(out[2]), ptr(out[3]), headerUnits, itemUnits, &records[0],
                                  &records[1], &errors[0], &errors[1]);
  if (!ours) {
    // For another driver's name the code is reported as tag A's error, and B's stays 0.
    FUZZ_CHECK(IsCode(r) && r == errors[0] && errors[1] == 0);
    FUZZ_CHECK(records[0] == nullptr && records[1] == nullptr);
    return;
  }
  const HostString* tags[2] = {tagA, tagB};
  int32_t codes[2] = {0, 0};
  for (int t = 0; t < 2; ++t) {
    // Tag B may be absent without error. An absent tag A is not excused: ParseTag finds no tag and
    // an error is required.
    if (t == 1 && tagB == nullptr) {
      FUZZ_CHECK(records[1] == nullptr && errors[1] == 0);
      continue;
    }
    std::optional<Tag> tag = ParseTag(tags[t]);
    HostChar* headerOut = out[2 * t];
    HostChar* itemOut = out[2 * t + 1];
    HostString header;
    bool fits = false;
    if (tag) {
      header = velmo::WidenAscii(tag->device->name) + u"0";
      // Strictly less leaves room for the terminator: "DM0" needs a capacity of 4. A null buffer
      // cannot be too small.
      fits = (headerOut == nullptr || header.size() < static_cast<size_t>(headerUnits)) &&
             (itemOut == nullptr || tag->itemText.size() < static_cast<size_t>(itemUnits));
    }
    codes[t] = errors[t];
    FUZZ_CHECK((errors[t] == 0) == (tag && fits));
    // Each tag is judged by itself, so one may fail with emptied buffers while the other still
    // gets its record.
    if (errors[t] != 0) {
      FUZZ_CHECK(IsCode(errors[t]) && records[t] == nullptr);
      if (headerOut != nullptr) FUZZ_CHECK(headerOut[0] == 0);
      if (itemOut != nullptr) FUZZ_CHECK(itemOut[0] == 0);
      continue;
    }
    const auto* record = static_cast<const hostsupport::SplitRecord*>(records[t]);
    FUZZ_CHECK(record != nullptr);
    FUZZ_CHECK(Within(record->header, hostsupport::kHeaderUnits) == header);
    FUZZ_CHECK(Within(record->item, hostsupport::kItemUnits) == tag->itemText);
    FUZZ_CHECK(record->groupKey == KeyOf(*tag->device));
    if (headerOut != nullptr) FUZZ_CHECK(Within(headerOut, headerUnits) == header);
    if (itemOut != nullptr) FUZZ_CHECK(Within(itemOut, itemUnits) == tag->itemText);
    // The split header and item name the same device as the tag.
    HostString item(tag->itemText);
    // The split header has base 0, so the item's offset must equal the tag's.
    std::optional<Item> split = ParseHeaderItem(&header, &item);
    FUZZ_CHECK(split && split->record.offset == tag->item.record.offset);
    FUZZ_CHECK(DrvValidAddress(kDriver, Arg(&header), Arg(&item)) == 1);
    FUZZ_CHECK(DrvValidAddressEx(kDriver, Arg(tags[t])) == 1);
  }
  // Tag A's error takes precedence over B's, and success is 1 here, not 0 as for DrvFillGroup.
  FUZZ_CHECK(r == (codes[0] != 0 ? codes[0] : codes[1] != 0 ? codes[1] : 1));
}

void CheckCompare(const HostChar* driver, bool ours, const HostString* header,
                  const HostString* itemA, const HostString* itemB) {
  // Keys and device numbers are never negative, so an output that was not written cannot match.
  int32_t out[4] = {-7, -7, -7, -7};
  int32_t r = DrvCompareAddress(driver, Arg(header), Arg(header), Arg(itemA), Arg(itemB), &out[0],
                                &out[1], &out[2], &out[3]);
  std::optional<Header> h = ParseHeader(header);
  std::optional<Item> a = ParseHeaderItem(header, itemA);
  std::optional<Item> b = ParseHeaderItem(header, itemB);
  if (!ours || !a || !b) {
    FUZZ_CHECK(IsCode(r));
    return;
  }
  FUZZ_CHECK(r == 1);  // One header: one device and one base.
  FUZZ_CHECK(out[0] == KeyOf(*h->device) && out[1] == KeyOf(*h->device));
  // The number is absolute: header DM100 with item 5 gives 105.
  FUZZ_CHECK(out[2] == static_cast<int32_t>(h->base) + a->record.offset);
  FUZZ_CHECK(out[3] == static_cast<int32_t>(h->base) + b->record.offset);
}

void CheckLongTexts(const HostString* first, const HostString* second) {
  static ValueRecord records[2];
  const HostString* texts[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    records[i] = ValueRecord{};
    // Starts as another kind, so that a refused text can be seen to have left the record's kind
    // alone.
    records[i].kind = ValueKindInteger;
    int32_t r = DrvSetLongText(&records[i], texts[i] ? texts[i]->c_str() : nullptr);
    // Null is accepted and reads back as an empty text. A text of exactly kLongTextUnits still
    // fits, its terminator coming on top.
    bool fits = texts[i] == nullptr || texts[i]->size() <= static_cast<size_t>(kLongTextUnits);
    FUZZ_CHECK((r == 0) == fits);
    FUZZ_CHECK(records[i].kind == (fits ? ValueKindTextRef : ValueKindInteger));
  }
  // Each text stays as it was set while the other record gets its own.
  for (int i = 0; i < 2; ++i) {
    if (records[i].kind != ValueKindTextRef) continue;
    HostStringView expected = texts[i] ? HostStringView(*texts[i]) : HostStringView();
    FUZZ_CHECK(Within(records[i].value.textRef, kLongTextUnits + 1) == expected);
  }
}

}  // namespace

// Decodes the input into flags, capacities and texts, registers the driver, then runs each check
// on the same texts. The fill comes first, using the descriptor that registration hands out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmofuzz::InputCursor in(data, size);
  uint8_t flags = in.Byte();
  int32_t headerUnits = in.Byte();
  int32_t itemUnits = in.Byte() * 8;
  std::vector<HostString> texts;
  while (!in.AtEnd() && texts.size() < kMaxItems + 2) texts.push_back(in.Text());
  // Padding with empty texts guarantees a station, a header and two items for any input. It must
  // precede the pointers taken below, which a later resize could leave dangling.
  texts.resize(std::max<size_t>(texts.size(), 4));
  const HostString* station = (flags & 0x01) ? nullptr : &texts[0];
  const HostString* header = (flags & 0x02) ? nullptr : &texts[1];
  std::vector<const HostString*> items;
  for (size_t i = 2; i < texts.size(); ++i) items.push_back(&texts[i]);
  bool ours = (flags & 0x08) == 0;
  const HostChar* driver = ours ? kDriver : kOtherDriver;
  int32_t count = static_cast<int32_t>(items.size());
  // With both count bits set neither case applies, and the real count is used.
  if ((flags & 0x30) == 0x10) count = -1;
  if ((flags & 0x30) == 0x20) count = 4097;
  const HostString* tagA = (flags & 0x40) ? nullptr : items[0];
  const HostString* tagB = (flags & 0x80) ? nullptr : items[1];

  DrvRelease();
  void* slot = nullptr;
  FUZZ_CHECK(DrvRegister(kDriver, &slot) == 0 && slot != nullptr);
  CheckFill(station, header, items, (flags & 0x04) == 0, count,
            *static_cast<const GroupDescriptor*>(slot));

  FUZZ_CHECK(DrvValidHeader(driver, Arg(header)) == (ours && ParseHeader(header) ? 1 : 0));
  FUZZ_CHECK(DrvValidAddress(driver, Arg(header), Arg(items[0])) ==
             (ours && ParseHeaderItem(header, items[0]) ? 1 : 0));
  FUZZ_CHECK(DrvValidAddressEx(driver, Arg(tagA)) == (ours && ParseTag(tagA) ? 1 : 0));
  CheckCompare(driver, ours, header, items[0], items[1]);
  CheckSplit(driver, ours, tagA, tagB, headerUnits, itemUnits);
  CheckLongTexts(tagA, tagB);
  return 0;
}
