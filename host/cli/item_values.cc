/*
 * Converts between the driver's value records and the texts that people and JSON readers see, and
 * works out data type names from addresses. For a write, ParseWriteValue checks the text against
 * the wanted kind and keeps the result in a WriteValue, from which FillRecord builds the record.
 * For a read, ShowValue picks the form by the record's kind. A long text is not copied into the
 * record but pointed at, so its WriteValue must stay alive and unchanged until the driver is done
 * with the record.
 */
#include "host/cli/item_values.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmohost {
namespace {

// The devices whose units are contacts or 32-bit values; every other device has 16-bit units.
constexpr std::string_view kContactDevices[] = {"T", "C", "CTC"};
constexpr std::string_view kDoubleWordDevices[] = {"TS", "CS", "TC", "CC", "Z", "TRM", "CTH"};

// Compares whole names, so "T" does not match "TC" or "TRM".
template <size_t N>
bool Contains(const std::string_view (&names)[N], std::string_view name) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

// Takes the leading capital letters: "DM103" gives "DM". A header that starts otherwise gives an
// empty name, which is in neither device table. The result points into `header`.
std::string_view DeviceOf(std::string_view header) {
  size_t n = 0;
  while (n < header.size() && header[n] >= 'A' && header[n] <= 'Z') ++n;
  return header.substr(0, n);
}

// The shortest text that reads back as the same single-precision value; the driver widens
// singles to doubles, so a double that is not a single gets all its digits.
std::string RealText(double value) {
  char text[40];
  // 17 significant digits are enough to read back any double exactly.
  if (static_cast<double>(static_cast<float>(value)) != value) {
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
  }
  // Nine digits suffice for any single, so the loop ends with a text that reads back. 21.5 is done
  // at six digits, while 16777216 needs eight, since six give 1.67772e+07, which is another
  // number.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtof(text, nullptr) == static_cast<float>(value)) break;
  }
  return text;
}

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An optional sign, then decimal digits or 0x and hexadecimal digits; nothing else. Leading
// zeros are decimal, never octal.
bool ParseInteger(std::string_view text, int64_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  // Needs at least one character after the prefix. A bare "0x" is therefore taken as decimal and
  // refused at the 'x'.
  if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses the empty text and a sign on its own.
  if (i == text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    // Checked after every digit so that the magnitude cannot overflow 64 bits, however long the
    // text is. The limit is only a coarse one; the caller checks the exact range.
    if (magnitude > int64_t{UINT32_MAX} + 1) return false;
  }
  *out = negative ? -magnitude : magnitude;
  return true;
}

// Stops at the first NUL or at `capacity`, so a text that fills its array without a terminator is
// not read past its end. The result points into the record's text and must not outlive it.
HostStringView BoundedText(const HostChar* text, size_t capacity) {
  if (text == nullptr) return HostStringView();
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return HostStringView(text, n);
}

}  // namespace

std::string_view TypeNameOf(std::string_view item) {
  size_t colon = item.rfind(':');
  return colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
}

// A named type wins and is returned unchecked. Without one, a '.' in the item is tested before the
// device's width, so item "103.7" under "DM" is a Bit, while "TC" with item "0" gives UInt32.
std::string DataTypeOf(std::string_view header, std::string_view item) {
  std::string_view named = TypeNameOf(item);
  if (!named.empty()) return std::string(named);
  std::string_view device = DeviceOf(header);
  if (item.find('.') != std::string_view::npos || Contains(kContactDevices, device)) return "Bit";
  return Contains(kDoubleWordDevices, device) ? "UInt32" : "UInt16";
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters; they pass
    // through unchanged.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

ShownValue ShowValue(const ValueRecord& record) {
  switch (record.kind) {
    case ValueKindNone:
      return {"none", "(none)", "null"};
    case ValueKindInteger: {
      std::string text = std::to_string(record.value.integer);
      return {"integer", text, text};
    }
    case ValueKindReal: {
      double real = record.value.real;
      // JSON has no literal for NaN or the infinities, so they are written as strings.
      if (std::isnan(real)) return {"real", "NaN", "\"NaN\""};
      if (std::isinf(real)) {
        std::string text = real > 0 ? "Infinity" : "-Infinity";
        return {"real", text, "\"" + text + "\""};
      }
      std::string text = RealText(real);
      return {"real", text, text};
    }
    case ValueKindText:
    case ValueKindTextRef: {
      const HostChar* units =
          record.kind == ValueKindText ? record.value.text : record.value.textRef;
      // The referenced text gets one unit more, which leaves room for the terminator after a text
      // of full length.
      size_t capacity = record.kind == ValueKindText ? kValueTextUnits : kLongTextUnits + 1;
      std::string json = JsonString(HostToUtf8(BoundedText(units, capacity)));
      return {"text", json, json};
    }
    // A kind outside the known ones is still shown, with its number, and is null in JSON.
    default:
      return {"unknown", "(value kind " + std::to_string(record.kind) + ")", "null"};
  }
}

// Sets the kind before parsing, so after a false return `value` is already partly changed. Any
// kind other than text and real is parsed as an integer.
bool ParseWriteValue(int32_t kind, std::string_view text, WriteValue* value, std::string* error) {
  value->kind = kind;
  if (kind == ValueKindText) {
    if (!Utf8ToHost(text, &value->text)) {
      *error = "the text is not valid UTF-8 or holds a NUL";
      return false;
    }
    return true;
  }
  if (kind == ValueKindReal) {
    std::string number(text);
    char* end = nullptr;
    errno = 0;
    // strtod would skip leading white space, so such texts, like empty ones, become NAN here and
    // are refused below.
    double real = number.empty() || std::isspace(static_cast<unsigned char>(number[0]))
                      ? NAN
                      : std::strtod(number.c_str(), &end);
    // isfinite must come first: `end` is still null when strtod was not called, and the NAN stops
    // the test before `end` is read. ERANGE also refuses numbers too small for a double, such as
    // 1e-400.
    if (!std::isfinite(real) || *end != '\0' || errno == ERANGE) {
      *error = "'" + number + "' is not a finite number";
      return false;
    }
    value->real = real;
    return true;
  }
  int64_t integer = 0;
  if (!ParseInteger(text, &integer) || integer < INT32_MIN || integer > int64_t{UINT32_MAX}) {
    *error = "'" + std::string(text) +
             "' is not an integer from -2147483648 to 4294967295 (decimal or 0x hexadecimal)";
    return false;
  }
  // Keeps the low 32 bits, so 4294967295 and -1 both give the pattern 0xFFFFFFFF.
  value->integer = static_cast<int32_t>(static_cast<uint32_t>(integer));
  return true;
}

void FillRecord(const WriteValue& value, ValueRecord* record) {
  std::memset(record, 0, sizeof *record);
  switch (value.kind) {
    case ValueKindReal:
      record->kind = ValueKindReal;
      record->value.real = value.real;
      break;
    case ValueKindText:
      // Strictly less, so that at least one zero unit from the memset remains as terminator. A
      // text of exactly kValueTextUnits units goes by reference.
      if (value.text.size() < static_cast<size_t>(kValueTextUnits)) {
        record->kind = ValueKindText;
        std::memcpy(record->value.text, value.text.data(), value.text.size() * sizeof(HostChar));
      } else {
        record->kind = ValueKindTextRef;
        // Borrowed from `value`: changing or destroying its text leaves the record with a dangling
        // pointer.
        record->value.textRef = value.text.c_str();
      }
      break;
    default:
      record->kind = ValueKindInteger;
      record->value.integer = value.integer;
      break;
  }
}

}  // namespace velmohost
