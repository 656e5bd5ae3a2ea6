/*
 * Judges replies and decoded values by its own reading of the protocol, driven by a table of facts
 * per device row. A reply's shape is checked first; only then may single elements be read from it
 * as numbers. Such numbers, gathered per device, are the candidates against which an item's value
 * is tested: the value passes if some choice of candidates produces it. Nothing is kept between
 * calls except the caller's position in the list of long texts.
 */
#include "tests/fuzz/reply_oracle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace velmofuzz {
namespace {

using velmo::HostString;

constexpr ElementForm kWord = ElementForm::kWord;
constexpr ElementForm kDouble = ElementForm::kDoubleWord;
constexpr ElementForm kContact = ElementForm::kContact;

// clang-format off
constexpr RowFacts kRows[kRowCount] = {
    {u"R",   "R",   kWord,    2, 10, 2, 9999,   1000},
    {u"B",   "B",   kWord,    2, 16, 1, 0xFFF,  1000},
    {u"MR",  "MR",  kWord,    2, 10, 2, 9999,   1000},
    {u"LR",  "LR",  kWord,    2, 10, 2, 9999,   1000},
    {u"CR",  "CR",  kWord,    2, 10, 2, 99,     1000},
    {u"VB",  "VB",  kWord,    2, 16, 1, 0xFFF,  1000},
    {u"T",   "T",   kContact, 1, 10, 0, 9999,   120},
    {u"C",   "C",   kContact, 1, 10, 0, 9999,   120},
    {u"CTC", "CTC", kDouble,  1, 10, 0, 9,      4},
    {u"TS",  "TS",  kDouble,  4, 10, 0, 9999,   120},
    {u"CS",  "CS",  kDouble,  4, 10, 0, 9999,   120},
    {u"TC",  "TC",  kDouble,  4, 10, 0, 9999,   120},
    {u"CC",  "CC",  kDouble,  4, 10, 0, 9999,   120},
    {u"DM",  "DM",  kWord,    2, 10, 0, 99999,  1000},
    {u"EM",  "EM",  kWord,    2, 10, 0, 99999,  1000},
    {u"FM",  "FM",  kWord,    2, 10, 0, 99999,  1000},
    {u"ZF",  "ZF",  kWord,    2, 10, 0, 999999, 1000},
    {u"TM",  "TM",  kWord,    2, 10, 0, 9999,   512},
    {u"CM",  "CM",  kWord,    2, 10, 0, 9999,   1000},
    {u"W",   "W",   kWord,    2, 16, 0, 0xFFFF, 1000},
    {u"VM",  "VM",  kWord,    2, 10, 0, 999999, 1000},
    {u"Z",   "Z",   kDouble,  4, 10, 0, 99,     12},
    {u"TRM", "AT",  kDouble,  4, 10, 0, 9,      8},
    {u"CTH", "CTH", kDouble,  4, 10, 0, 9,      2},
    {u"CTC", "CTC", kDouble,  4, 10, 0, 9,      4},
};
// clang-format on

constexpr size_t kMaxTextBytes = 1024;
// The longest declared text length that is returned inside the value record; from 82 on the value
// refers to a long text.
constexpr size_t kShortTextBytes = 81;
// Bounds the search in CheckItemValue; with more combinations than this the value is accepted
// untested.
constexpr size_t kMaxCombinations = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly `n` decimal digits whose value is at most `max`.
bool IsNumber(std::string_view text, size_t n, uint64_t max) {
  if (text.size() < n) return false;
  // 64 bits, because ten digits can exceed 32: 4294967296 must be seen as too large, not wrap to
  // 0.
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsDigit(text[i])) return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return value <= max;
}

// Expects a slice of full element width, as IsWellFormedData cuts it, since the contact case reads
// fixed positions without a size check. The separator at the end is left to that caller.
bool IsElement(ElementForm form, std::string_view element) {
  switch (form) {
    case ElementForm::kWord:
      return IsNumber(element, 5, 0xFFFF);
    case ElementForm::kDoubleWord:
      return IsNumber(element, 10, 0xFFFFFFFFu);
    case ElementForm::kContact:
      // The contact, then the timer's or counter's numbers, which the driver does not read.
      if (element[0] != '0' && element[0] != '1') return false;
      // Covers positions 1 to 22 of the 24; position 0 is the contact and 23 the separator. Where
      // the commas stand is not checked.
      return std::all_of(element.begin() + 1, element.begin() + 23,
                         [](char c) { return IsDigit(c) || c == ','; });
  }
  return false;
}

// Digits of `radix` (upper-case hexadecimal), at least one and at most ten.
bool ParseDigits(std::string_view text, int radix, uint64_t* value) {
  // Ten digits stay below 2^40 even in hexadecimal, so the sum cannot overflow; the caller checks
  // for 32 bits.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    int digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

// A standard strict UTF-8 decoder: no overlong forms, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(const std::vector<uint8_t>& bytes, HostString* out) {
  out->clear();
  for (size_t i = 0; i < bytes.size();) {
    uint8_t b = bytes[i];
    uint32_t c;
    size_t n;
    // The lead byte fixes the length. 0xC0 and 0xC1 could only start overlong forms and 0xF5
    // upwards only values above U+10FFFF, so they fall through to the refusal, as does a stray
    // continuation byte.
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1Fu;
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0Fu;
      n = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07u;
      n = 4;
    } else {
      return false;
    }
    if (i + n > bytes.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      c = c << 6 | (bytes[i + k] & 0x3Fu);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Catches what the lead byte alone cannot: E0 80 80 gives 0, below the 0x800 of a three-byte
    // form, and ED A0 80 gives the surrogate 0xD800.
    if (c < kSmallest[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    // Host units are 16 bits wide, so a larger value becomes a surrogate pair: U+1F527 leaves
    // 0xF527, which gives 0xD83D and 0xDD27.
    if (c >= 0x10000) {
      c -= 0x10000;
      out->push_back(static_cast<HostChar>(0xD800 + (c >> 10)));
      out->push_back(static_cast<HostChar>(0xDC00 + (c & 0x3FF)));
    } else {
      out->push_back(static_cast<HostChar>(c));
    }
    i += n;
  }
  return true;
}

// The text an item must read from its bytes; false when the bytes leave it open (invalid UTF-8
// that the lenient short-text decoding, or the cut of a long text, turns into some text).
bool ExpectedText(std::vector<uint8_t> bytes, size_t textLength, HostString* text) {
  // The bytes arrive already limited to 1024, so the declared length is what tells whether
  // something was cut off. If a zero byte came earlier, the cut lies behind the end of the text
  // and cannot have split a character.
  bool cut = textLength > kMaxTextBytes;
  auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  bool ended = nul != bytes.end();
  bytes.erase(nul, bytes.end());
  if (DecodeUtf8(bytes, text)) return true;
  if (textLength <= kShortTextBytes) return false;
  text->clear();         // A long text the strict conversion refuses is the empty text...
  return !cut || ended;  // ...unless the cut split a character, which may be dropped.
}

int64_t IntegerOf(const RowFacts& row, const ItemRecord& item, const uint32_t* v) {
  // The first word is the low half: words 1 and 2 give 0x00020001. This reads v[1] for any item on
  // a word row, so v must hold two values even when the item needs one.
  uint32_t dword = row.deviceBytes == 2 ? (v[0] & 0xFFFF) | (v[1] << 16) : v[0];
  switch (item.dataType) {
    case DataTypeBit: {
      if (row.deviceBytes == 1) return v[0] != 0 ? 1 : 0;
      uint32_t bits = 8u * row.deviceBytes;
      uint32_t sub = static_cast<uint32_t>(item.subAddress);
      // Bit numbers may run past the first device: on a word row, bit 37 is bit 5 of the third
      // word.
      return (v[sub / bits] >> (sub % bits)) & 1;
    }
    case DataTypeInt8:
      return static_cast<int8_t>(v[0] & 0xFF);
    case DataTypeUInt8:
      return v[0] & 0xFF;
    case DataTypeInt16:
      return static_cast<int16_t>(v[0] & 0xFFFF);
    case DataTypeUInt16:
      return v[0] & 0xFFFF;
    case DataTypeInt32:
      return static_cast<int32_t>(dword);
    case DataTypeUInt32:
      // A value above 2147483647 is expected as 2147483647, not as a negative number.
      return dword > INT32_MAX ? INT32_MAX : dword;
    default:
      break;
  }
  return dword;  // Float32: the bits of the single.
}

std::vector<uint8_t> TextBytes(const RowFacts& row, const uint32_t* v, uint32_t units, size_t n) {
  std::vector<uint8_t> bytes;
  for (uint32_t u = 0; u < units; ++u) {
    for (int b = row.deviceBytes - 1; b >= 0; --b) {
      bytes.push_back(static_cast<uint8_t>(v[u] >> (8 * b)));  // The highest byte first.
    }
  }
  // Drops the spare bytes of the last device, such as the fourth byte of two words for a length of
  // 3; the minimum keeps resize from adding zeros.
  bytes.resize(std::min(bytes.size(), n));
  return bytes;
}

// Whether `value` is the value of one choice of device values `v`.
bool Matches(const RowFacts& row, const ItemRecord& item, const uint32_t* v, uint32_t units,
             const ValueRecord& value, const HostString* longText) {
  if (item.dataType == DataTypeString) {
    size_t n = static_cast<size_t>(std::max(item.textLength, 0));
    HostString expected;
    if (!ExpectedText(TextBytes(row, v, units, std::min(n, kMaxTextBytes)), n, &expected)) {
      // Bytes that leave the text open cannot refute the value, so it counts as a match.
      return true;
    }
    if (longText != nullptr) return *longText == expected;
    return velmo::HostStringView(value.value.text) == expected;
  }
  int64_t expected = IntegerOf(row, item, v);
  if (item.dataType == DataTypeFloat32) {
    double real = std::bit_cast<float>(static_cast<uint32_t>(expected));
    if (std::isnan(real)) return std::isnan(value.value.real);
    // Compares the bits of the widened number, so 0.0 and -0.0 differ. NaN is handled before, as
    // its payload does not matter.
    return std::memcmp(&real, &value.value.real, sizeof real) == 0;
  }
  return value.value.integer == expected;
}

int32_t ExpectedKind(const ItemRecord& item) {
  if (item.dataType == DataTypeFloat32) return ValueKindReal;
  if (item.dataType != DataTypeString) return ValueKindInteger;
  return item.textLength > static_cast<int32_t>(kShortTextBytes) ? ValueKindTextRef : ValueKindText;
}

}  // namespace

// The row is not checked and must be below kRowCount. The name and the wire name may differ, as
// for TRM, which is sent as AT.
const RowFacts& Facts(int row) { return kRows[row]; }

// The width includes the separator after the element: five digits and one, ten digits and one, or
// 23 characters and one.
size_t ElementWidth(ElementForm form) {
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

bool IsWellFormedData(ElementForm form, uint32_t count, std::string_view reply) {
  size_t width = ElementWidth(form);
  // Each element brings its separator, the last one being '\r', and the 1 is for '\n': three words
  // take 19 bytes. With the size settled here, every slice below has its full width.
  if (count == 0 || reply.size() != count * width + 1) return false;
  for (uint32_t k = 0; k < count; ++k) {
    std::string_view element = reply.substr(k * width, width);
    if (!IsElement(form, element)) return false;
    if (element[width - 1] != (k + 1 < count ? ' ' : '\r')) return false;
  }
  return reply.back() == '\n';
}

bool IsAcknowledgement(std::string_view reply) { return reply == "OK\r\n"; }

// Codes without a line of their own, '5' among them, share the generic one.
std::string ErrorTraceLine(char code) {
  switch (code) {
    case '0':
      return "[VELMO Error]: Abnormal device number: 1000";
    case '1':
      return "[VELMO Error]: Abnormal command: 1001";
    case '4':
      return "[VELMO Error]: Write disabled: 1004";
    case '6':
      return "[VELMO Error]: No Comments: 1006";
    default:
      break;
  }
  return "[VELMO Error]: Generic error: 5";
}

// Takes a request apart from both ends of its number: "RDS R10000.U 0006\r" has the digits "100",
// the two-zero suffix of the R row and the count 6. The outputs are written only on success.
bool ParseReadRequest(const RowFacts& row, std::string_view request, uint32_t* number,
                      uint32_t* count) {
  std::string head = std::string("RDS ") + row.wireName;
  if (request.substr(0, head.size()) != head || request.empty() || request.back() != '\r') {
    return false;
  }
  // The head contains no '\r', so a request that passed both tests is longer than the head and
  // this length cannot wrap.
  std::string_view rest = request.substr(head.size(), request.size() - head.size() - 1);
  size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot <= row.suffixLength) return false;
  std::string_view digits = rest.substr(0, dot - row.suffixLength);
  std::string_view suffix = rest.substr(dot - row.suffixLength, row.suffixLength);
  if (suffix.find_first_not_of('0') != std::string_view::npos) return false;
  std::string_view tail = rest.substr(dot);
  std::string_view unit = row.form == ElementForm::kWord ? ".U " : ".D ";
  if (tail.substr(0, 3) != unit) return false;
  uint64_t n;
  uint64_t c;
  if (!ParseDigits(digits, row.radix, &n) || !ParseDigits(tail.substr(3), 10, &c)) return false;
  if (n > UINT32_MAX || c > UINT32_MAX) return false;
  *number = static_cast<uint32_t>(n);
  *count = static_cast<uint32_t>(c);
  return true;
}

// Needs a reply that passed IsWellFormedData and a k below its count, because digits are converted
// without being checked.
uint32_t ElementValue(const RowFacts& row, std::string_view reply, uint32_t k) {
  std::string_view element = reply.substr(k * ElementWidth(row.form));
  if (row.form == ElementForm::kContact) return element[0] == '1' ? 1 : 0;
  size_t digits = row.form == ElementForm::kWord ? 5 : 10;
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<uint64_t>(element[i] - '0');
  if (row.deviceBytes == 1) return value != 0 ? 1 : 0;  // A contact sent as a number.
  return static_cast<uint32_t>(value);
}

bool HasValue(const RowFacts& row, const ItemRecord& item) {
  switch (item.dataType) {
    case DataTypeBit:
      return row.deviceBytes == 1 || item.subAddress >= 0;  // A contact has no bit number.
    case DataTypeInt8:
    case DataTypeUInt8:
    case DataTypeInt16:
    case DataTypeUInt16:
    case DataTypeInt32:
    case DataTypeUInt32:
    case DataTypeFloat32:
    case DataTypeString:
      return true;
    default:
      break;
  }
  return false;
}

// How many devices from the item's first one its value depends on. On a word row bit 37 needs 3, a
// text of 81 bytes needs 41, and a text of any length above 1024 needs 512. An empty text needs
// none.
uint32_t NeededUnits(const RowFacts& row, const ItemRecord& item) {
  if (!HasValue(row, item)) return 0;
  uint32_t width = row.deviceBytes;
  switch (item.dataType) {
    case DataTypeBit:
      return width == 1 ? 1 : static_cast<uint32_t>(item.subAddress) / (8 * width) + 1;
    case DataTypeInt32:
    case DataTypeUInt32:
    case DataTypeFloat32:
      return width == 2 ? 2 : 1;
    case DataTypeString: {
      size_t n = std::min<size_t>(std::max(item.textLength, 0), kMaxTextBytes);
      return static_cast<uint32_t>((n + width - 1) / width);
    }
    default:
      break;
  }
  return 1;
}

// Here `first` is the item's first device, and `candidates` gives the values that replies carried
// for a device. Items must be checked in the order in which their long texts were stored, because
// each text reference uses up the next entry of longTexts, even if the comparison then fails. The
// reason is set only when the result is false.
bool CheckItemValue(const RowFacts& row, const ItemRecord& item, uint32_t first,
                    const DeviceCandidates& candidates, const ValueRecord& value,
                    const std::vector<HostString>& longTexts, size_t* nextLongText,
                    std::string* reason) {
  // None passes for every item, whatever the replies carried, as long as its integer is zero.
  if (value.kind == ValueKindNone) {
    if (value.value.integer != 0) *reason = "a None value whose first four bytes are not zero";
    return value.value.integer == 0;
  }
  if (!HasValue(row, item)) {
    *reason = "a value for a data type that has none";
    return false;
  }
  if (value.kind != ExpectedKind(item)) {
    *reason = "a value of the wrong kind";
    return false;
  }
  const HostString* longText = nullptr;
  if (value.kind == ValueKindTextRef) {
    if (*nextLongText >= longTexts.size()) {
      *reason = "a long text that never went to DrvSetLongText";
      return false;
    }
    longText = &longTexts[(*nextLongText)++];
    if (longText->size() > kMaxTextBytes) {
      *reason = "a long text of more than 1024 units";
      return false;
    }
  }
  if (value.kind == ValueKindText) {
    const HostChar* text = value.value.text;
    if (std::find(text, text + kValueTextUnits, HostChar(0)) == text + kValueTextUnits) {
      *reason = "a text without its NUL within the record";
      return false;
    }
  }
  uint32_t units = NeededUnits(row, item);
  std::vector<const std::vector<uint32_t>*> lists;
  size_t combinations = 1;
  for (uint32_t u = 0; u < units; ++u) {
    const std::vector<uint32_t>* list = candidates(first + u);
    if (list == nullptr || list->empty()) {
      *reason = "a value from a device that no good reply carried";
      return false;
    }
    lists.push_back(list);
    combinations *= list->size();
    if (combinations > kMaxCombinations) return true;  // Too many replies to tell which one.
  }
  // At least two entries, zero when unused, because IntegerOf reads the second one on word rows.
  std::vector<uint32_t> v(std::max<uint32_t>(units, 2), 0);
  std::vector<size_t> choice(units, 0);
  // Counts through the choices like an odometer, the first device turning fastest: lists of 2 and
  // 3 values give six rounds. When every position has rolled over, u reaches units and the search
  // ends. With no units it runs once, which tests the empty text.
  while (true) {
    for (uint32_t u = 0; u < units; ++u) v[u] = (*lists[u])[choice[u]];
    if (Matches(row, item, v.data(), units, value, longText)) return true;
    uint32_t u = 0;
    while (u < units && ++choice[u] == lists[u]->size()) choice[u++] = 0;
    if (u == units) break;
  }
  *reason = "a value that differs from what the reply carried";
  return false;
}

}  // namespace velmofuzz
