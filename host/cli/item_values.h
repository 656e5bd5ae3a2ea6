// The values of items as velmo-host shows and takes them: the data type an item address names,
// a value record shown as text and as JSON, and a value text from the command line turned into
// the value record that a write hands the driver. Pure functions; thread-safe.
#ifndef VELMO_HOST_CLI_ITEM_VALUES_H_
#define VELMO_HOST_CLI_ITEM_VALUES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/host_records.h"
#include "host/cli/text_conversion.h"

namespace velmohost {

// The data type name after the last ':' of an item address ("String(20)" of "8:String(20)"), or
// the empty text when the address names none.
std::string_view TypeNameOf(std::string_view item);

// The item's data type as the support library reads it: the named type, or the default of the
// device ("Bit" with a bit number and on contacts, "UInt32" on 32-bit devices, else "UInt16").
// `header` is the group's header, which begins with the device name.
std::string DataTypeOf(std::string_view header, std::string_view item);

struct ShownValue {
  std::string kind;  // "integer", "real", "text" or "none".
  std::string text;  // For people: texts in double quotes, "(none)" for no value.
  std::string json;  // A JSON value: number, string or null.
};

ShownValue ShowValue(const ValueRecord& record);

// A value to write, parsed for its value kind. Owns its text; FillRecord points a record at it.
struct WriteValue {
  int32_t kind = ValueKindInteger;
  int32_t integer = 0;
  double real = 0;
  HostString text;
};

// Integers in decimal or 0x hexadecimal, -2147483648 to 4294967295 (the 32 bits the driver
// writes); finite reals; texts as UTF-8. False with the reason in *error.
bool ParseWriteValue(int32_t kind, std::string_view text, WriteValue* value, std::string* error);

// Zeroes `record` and fills it from `value`: Integer, Real, Text when it fits the record, else
// TextRef pointing into value.text.
// REQUIRES: value outlives every use of the record.
void FillRecord(const WriteValue& value, ValueRecord* record);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_ITEM_VALUES_H_
