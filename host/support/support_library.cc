// The exported operations of the support library. State (the registered descriptor, the long
// texts and the split records) lives in one static object; the host calls one operation at a
// time. Nothing is thrown out of an operation.
#include "driver/support_library.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "host/support/address_operations.h"
#include "host/support/address_syntax.h"
#include "host/support/group_filler.h"
#include "host/support/long_text_store.h"
#include "host/support/support_status.h"

namespace hostsupport {
namespace {

using velmo::HostStringView;

// The two split records serve the two tags of one DrvGetHeaderAddress call, which hands out
// pointers to them; the next call that splits a tag overwrites them.
struct SupportState {
  GroupFiller filler;
  LongTextStore longTexts;
  SplitRecord splits[2];
};

// The object is built on the first call and keeps its address until the process ends, which the
// descriptor and split pointers given to the host rely on.
SupportState& State() {
  static SupportState state;
  return state;
}

// The match is exact and case-sensitive. A name that ReadText refuses counts as a foreign driver,
// so callers lose the specific text code. kOurName has no NUL, so its size is the name length, 5.
bool IsOurDriver(const HostChar* name) {
  static constexpr HostChar kOurName[] = {u'V', u'E', u'L', u'M', u'O'};
  HostStringView text;
  return ReadText(name, &text) == 0 && text == HostStringView(kOurName, std::size(kOurName));
}

const HostChar* TextAt(intptr_t argument) { return reinterpret_cast<const HostChar*>(argument); }

// Returns the first nonzero code. The order matters: ParseItem needs the device that ParseHeader
// found, and CheckRange needs both the base and the item.
int32_t ParseHeaderItem(intptr_t headerText, intptr_t itemText, Header* header, Item* item) {
  HostStringView text;
  if (int32_t code = ReadText(TextAt(headerText), &text)) return code;
  if (int32_t code = ParseHeader(text, header)) return code;
  if (int32_t code = ReadText(TextAt(itemText), &text)) return code;
  if (int32_t code = ParseItem(*header->device, text, item)) return code;
  return CheckRange(*header->device, header->base, *item);
}

// Copies `text` with its NUL into `out` of `capacity` units; false when it does not fit.
bool CopyOut(HostStringView text, HostChar* out, int32_t capacity) {
  // The sign is tested first because a negative capacity would turn into a huge size_t. The >=
  // keeps one unit for the NUL: a capacity of 5 takes at most 4 units of text.
  if (capacity <= 0 || text.size() >= static_cast<size_t>(capacity)) return false;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return true;
}

// Leaves an empty text, so that the host never reads stale or half-delivered output after a
// failure.
void ClearOut(HostChar* out, int32_t capacity) {
  if (out != nullptr && capacity > 0) out[0] = 0;
}

// Splits one tag address into `record` and the host's two buffers (each may be null).
int32_t SplitTag(intptr_t tagText, SplitRecord* record, HostChar* headerOut, int32_t headerUnits,
                 HostChar* itemOut, int32_t itemUnits) {
  HostStringView text;
  Tag tag{};
  int32_t code = ReadText(TextAt(tagText), &text);
  if (code == 0) code = ParseTag(text, &tag);
  if (code == 0) {
    *record = SplitRecord{};
    // The header is the device name followed by base 0: for DM nameLength is 2, the text becomes
    // DM0, and the view made of it below has 3 units.
    size_t nameLength = velmo::WidenAscii(tag.device->name, record->header, kHeaderUnits);
    record->header[nameLength] = u'0';
    record->header[nameLength + 1] = 0;
    record->groupKey = GroupKey(*tag.device, tag.item);
    // The tag text is at most kMaxTextUnits long, so its item always fits the record.
    CopyOut(tag.itemText, record->item, kItemUnits);
    HostStringView header(record->header, nameLength + 1);
    // The record is already filled when this fails, so the caller must go by the returned code
    // before it hands the record out.
    if ((headerOut != nullptr && !CopyOut(header, headerOut, headerUnits)) ||
        (itemOut != nullptr && !CopyOut(tag.itemText, itemOut, itemUnits))) {
      code = kSupportBufferTooSmall;
    }
  }
  // A header that was copied before its item turned out too long is withdrawn here too.
  if (code != 0) {
    ClearOut(headerOut, headerUnits);
    ClearOut(itemOut, itemUnits);
  }
  return code;
}

}  // namespace
}  // namespace hostsupport

extern "C" {

// A refusal leaves *descriptorSlot untouched. Each success yields the descriptor of the one shared
// filler, so registering again empties the group filled before.
int32_t VELMO_CALL DrvRegister(const HostChar* driverName, void** descriptorSlot) {
  using namespace hostsupport;
  if (descriptorSlot == nullptr) return kSupportNullArgument;
  if (!IsOurDriver(driverName)) return kSupportUnknownDriver;
  State().filler.Clear();
  *descriptorSlot = State().filler.descriptor();
  return 0;
}

// The split records stay as they are. The call returns 0 even when nothing was registered.
int32_t VELMO_CALL DrvRelease(void) {
  using namespace hostsupport;
  State().filler.Clear();
  State().longTexts.Clear();
  return 0;
}

// Answers 1 or 0, never a support code; the && chain parses the text only after ReadText has
// accepted it.
int32_t VELMO_CALL DrvValidHeader(const HostChar* driverName, intptr_t a) {
  using namespace hostsupport;
  velmo::HostStringView text;
  Header header{};
  return IsOurDriver(driverName) && ReadText(TextAt(a), &text) == 0 &&
                 ParseHeader(text, &header) == 0
             ? 1
             : 0;
}

// Includes the range check at the end of ParseHeaderItem, so a well-formed item beyond its device
// range gives 0.
int32_t VELMO_CALL DrvValidAddress(const HostChar* driverName, intptr_t a, intptr_t b) {
  using namespace hostsupport;
  Header header{};
  Item item{};
  return IsOurDriver(driverName) && ParseHeaderItem(a, b, &header, &item) == 0 ? 1 : 0;
}

int32_t VELMO_CALL DrvValidAddressEx(const HostChar* driverName, intptr_t a) {
  using namespace hostsupport;
  velmo::HostStringView text;
  Tag tag{};
  return IsOurDriver(driverName) && ReadText(TextAt(a), &text) == 0 && ParseTag(text, &tag) == 0
             ? 1
             : 0;
}

// The headers come first and the items second: p1 belongs with p2, and p3 with p4. The result is 1
// for a match, 0 for a difference, or a refusal code from 100 up. The out values, each optional,
// are written only after both addresses have parsed.
int32_t VELMO_CALL DrvCompareAddress(const HostChar* driverName, intptr_t p1, intptr_t p3,
                                     intptr_t p2, intptr_t p4, int32_t* out1, int32_t* out2,
                                     int32_t* out3, int32_t* out4) {
  using namespace hostsupport;
  if (!IsOurDriver(driverName)) return kSupportUnknownDriver;
  Header headers[2]{};
  Item items[2]{};
  if (int32_t code = ParseHeaderItem(p1, p2, &headers[0], &items[0])) return code;
  if (int32_t code = ParseHeaderItem(p3, p4, &headers[1], &items[1])) return code;
  int32_t keys[2] = {GroupKey(*headers[0].device, items[0]),
                     GroupKey(*headers[1].device, items[1])};
  int32_t* keyOut[2] = {out1, out2};
  int32_t* numberOut[2] = {out3, out4};
  for (int i = 0; i < 2; ++i) {
    if (keyOut[i] != nullptr) *keyOut[i] = keys[i];
    // Range-checked, so the sum is a device number of at most six digits.
    if (numberOut[i] != nullptr) {
      *numberOut[i] = static_cast<int32_t>(headers[i].base + items[i].offset);
    }
  }
  // Only the group keys and header bases decide, not the sums reported above: base 100 with offset
  // 5 and base 105 with offset 0 both report 105 yet do not match.
  return keys[0] == keys[1] && headers[0].base == headers[1].base ? 1 : 0;
}

// The first tag p1 fills p2 and p3, the optional second tag p4 fills p5 and p6; shortUnits sizes
// the header buffers and longUnits the item buffers. An unknown driver name leaves the text
// buffers untouched, but the records and errors are still reported.
int32_t VELMO_CALL DrvGetHeaderAddress(const HostChar* driverName, intptr_t p1, intptr_t p3,
                                       intptr_t p2, intptr_t p4, intptr_t p5, intptr_t p6,
                                       int32_t shortUnits, int32_t longUnits, void** record1,
                                       void** record2, int32_t* error1, int32_t* error2) {
  using namespace hostsupport;
  auto buffer = [](intptr_t argument) { return reinterpret_cast<HostChar*>(argument); };
  int32_t codes[2] = {0, 0};
  void* records[2] = {nullptr, nullptr};
  if (!IsOurDriver(driverName)) {
    codes[0] = kSupportUnknownDriver;
  } else {
    SplitRecord* splits = State().splits;
    codes[0] = SplitTag(p1, &splits[0], buffer(p2), shortUnits, buffer(p3), longUnits);
    if (codes[0] == 0) records[0] = &splits[0];
    // The second tag is split even if the first failed, so each gets its own error. Without a
    // second tag its record stays null and its error 0.
    if (p4 != 0) {
      codes[1] = SplitTag(p4, &splits[1], buffer(p5), shortUnits, buffer(p6), longUnits);
      if (codes[1] == 0) records[1] = &splits[1];
    }
  }
  if (record1 != nullptr) *record1 = records[0];
  if (record2 != nullptr) *record2 = records[1];
  if (error1 != nullptr) *error1 = codes[0];
  if (error2 != nullptr) *error2 = codes[1];
  // The first tag's error takes precedence; success is 1, although the error slots then hold 0.
  return codes[0] != 0 ? codes[0] : codes[1] != 0 ? codes[1] : 1;
}

int32_t VELMO_CALL DrvFillGroup(const HostChar* station, const HostChar* header,
                                const intptr_t* items, int32_t itemCount) {
  using namespace hostsupport;
  try {
    return State().filler.Fill(station, header, items, itemCount);
  } catch (const std::bad_alloc&) {
    // A fill cut short by lack of memory may leave a partial group, so it is dropped before the
    // code is returned.
    State().filler.Clear();
    return kSupportOutOfMemory;
  }
}

// The exception must not cross the extern "C" boundary. Unlike DrvFillGroup, this does not clear
// its store on failure.
int32_t VELMO_CALL DrvSetLongText(void* valueRecord, const HostChar* text) {
  using namespace hostsupport;
  try {
    return State().longTexts.Set(static_cast<ValueRecord*>(valueRecord), text);
  } catch (const std::bad_alloc&) {
    return kSupportOutOfMemory;
  }
}

}  // extern "C"
