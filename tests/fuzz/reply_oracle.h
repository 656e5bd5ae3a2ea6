// The reply target's own knowledge of the host link protocol, kept apart from the driver's code so
// that the target can judge the driver: the device rows as the controller numbers and answers
// them, whether reply bytes are exactly the well-formed reply to a request, the device values a
// good reply carries, and the value an item must read from them. Constant data and pure functions.
#ifndef VELMO_TESTS_FUZZ_REPLY_ORACLE_H_
#define VELMO_TESTS_FUZZ_REPLY_ORACLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/host_records.h"
#include "driver/host_text.h"

namespace velmofuzz {

inline constexpr int kRowCount = 25;            // Rows 0 to 24 of the device catalogue.
inline constexpr size_t kReplyCapacity = 6001;  // What the driver's reply buffer holds.

// The element of a "RDS" reply.
enum class ElementForm {
  kWord,        // Five digits, a 16-bit value.
  kDoubleWord,  // Ten digits, a 32-bit value.
  kContact,     // 23 characters, the first "1" when the contact is on.
};

struct RowFacts {
  const char16_t* name;  // As the header names the device.
  const char* wireName;  // As requests name it.
  ElementForm form;
  uint8_t deviceBytes;   // 2 a word, 4 a double word, 1 a contact.
  uint8_t radix;         // Of the device number in a request.
  uint8_t suffixLength;  // Digits of the channel suffix after the number (relays).
  uint32_t maxNumber;    // Largest device number a request carries in full.
  uint32_t readLimit;    // Points of one "RDS".
};

const RowFacts& Facts(int row);

// Characters per element with its separator: 6, 11 or 24.
size_t ElementWidth(ElementForm form);

// Exactly the data reply of `count` elements of `form`: each element of its form, a space after
// every element but the last, CR after the last, then LF.
bool IsWellFormedData(ElementForm form, uint32_t count, std::string_view reply);

// Exactly "OK" CR LF.
bool IsAcknowledgement(std::string_view reply);

// The trace line of a reply that begins with "E" and this character.
std::string ErrorTraceLine(char code);

// A "RDS" request for `row`, read back: the first device number and the count of points.
bool ParseReadRequest(const RowFacts& row, std::string_view request, uint32_t* number,
                      uint32_t* count);

// The value of element k of a well-formed data reply: the number of a word or double word, or
// 1/0 for a contact (a timer's or counter's first character; a number not 0 on the contact row
// of ten-digit elements).
uint32_t ElementValue(const RowFacts& row, std::string_view reply, uint32_t k);

// Device units from the item's first device on that its value needs; 0 for a type without a
// value.
uint32_t NeededUnits(const RowFacts& row, const ItemRecord& item);

// The values that a device may hold after the exchanges: every value a good reply gave it.
using DeviceCandidates = std::function<const std::vector<uint32_t>*(uint32_t device)>;

// Checks `value`, as the driver filled it for `item` at device `first`, against what the
// controller's replies gave. A kind that carries a value needs every device it reads to have
// been read and must equal the value built from one choice of candidates. `longTexts` are the
// texts the driver handed to DrvSetLongText, taken in order by TextRef values. Returns false
// with a reason when the value is wrong.
bool CheckItemValue(const RowFacts& row, const ItemRecord& item, uint32_t first,
                    const DeviceCandidates& candidates, const ValueRecord& value,
                    const std::vector<velmo::HostString>& longTexts, size_t* nextLongText,
                    std::string* reason);

// Whether `item` must come back with a value once all its devices were read.
bool HasValue(const RowFacts& row, const ItemRecord& item);

}  // namespace velmofuzz

#endif  // VELMO_TESTS_FUZZ_REPLY_ORACLE_H_
