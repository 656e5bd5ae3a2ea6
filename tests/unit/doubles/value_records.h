// The host's value records of each kind, as the tests hand them to the driver's writers.
#ifndef VELMO_TESTS_UNIT_DOUBLES_VALUE_RECORDS_H_
#define VELMO_TESTS_UNIT_DOUBLES_VALUE_RECORDS_H_

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "driver/host_records.h"

namespace velmo::testing {

inline ValueRecord IntegerValue(int32_t integer) {
  ValueRecord value{};
  value.kind = ValueKindInteger;
  value.value.integer = integer;
  return value;
}

inline ValueRecord RealValue(double real) {
  ValueRecord value{};
  value.kind = ValueKindReal;
  value.value.real = real;
  return value;
}

// A text of 82 units fills the record without a NUL, as a careless host may leave it.
inline ValueRecord TextValue(std::u16string_view text) {
  ValueRecord value{};
  value.kind = ValueKindText;
  std::copy_n(text.data(), std::min<size_t>(text.size(), kValueTextUnits), value.value.text);
  return value;
}

inline ValueRecord TextRefValue(const HostChar* text) {
  ValueRecord value{};
  value.kind = ValueKindTextRef;
  value.value.textRef = text;
  return value;
}

inline ValueRecord NoValue() {
  ValueRecord value{};
  value.kind = ValueKindNone;
  return value;
}

}  // namespace velmo::testing

#endif  // VELMO_TESTS_UNIT_DOUBLES_VALUE_RECORDS_H_
