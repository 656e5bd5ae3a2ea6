// The tags of the fault soak: the groups it reads and writes (one header and its item addresses
// each), the controller devices behind every tag, and how a tag's value is made from those
// devices and changes them when it is written. Units are the runs of devices that one tag owns
// (bit tags of one word share it); no unit belongs to two groups, so the groups are independent.
// Constant data and pure functions; any thread may use them.
#ifndef VELMO_TESTS_SOAK_SOAK_TAGS_H_
#define VELMO_TESTS_SOAK_SOAK_TAGS_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "driver/host_records.h"
#include "sim/devices.h"

namespace soak {

// How a tag's value sits in its unit.
enum class TagKind {
  kUInt16,    // One word.
  kInt16,     // One word, signed.
  kInt32,     // Two words, low word first.
  kUInt32,    // Two words, or one 32-bit device; 2^31 and more read as 2147483647.
  kFloat32,   // Two words holding a single.
  kString,    // `length` bytes, two to a word, the first in the high byte.
  kWordBit,   // Bit `bit` of a data word; written by a read of the word and a write of it.
  kRelayBit,  // Relay `bit` of a relay channel; written by "ST"/"RS".
  kContact,   // The contact of a timer or counter.
};

// Devices that one tag (or the bit tags of one word) owns: `count` consecutive device numbers.
struct Unit {
  velmosim::Device device;
  uint32_t first;
  uint32_t count;
};

// The contents of a unit: one value per device (a word, a 32-bit value, or a contact 0 or 1).
using UnitValue = std::vector<uint32_t>;

struct Tag {
  std::u16string item;  // Item address within its group's header.
  TagKind kind;
  size_t unit;          // Index into Units().
  uint32_t bit = 0;     // kWordBit, kRelayBit.
  uint32_t length = 0;  // kString: bytes.
};

struct TagGroup {
  std::u16string header;
  std::vector<Tag> tags;
};

// A value as the host sees it in a value record.
struct HostValue {
  int32_t kind = ValueKindNone;
  int32_t integer = 0;
  uint32_t singleBits = 0;  // kFloat32: the single that the Real holds.
  std::u16string text;

  bool operator==(const HostValue&) const = default;
};

const std::vector<Unit>& Units();
const std::vector<TagGroup>& Groups();

// The value a read of `tag` gives when its unit holds `unit`.
HostValue Decode(const Tag& tag, const UnitValue& unit);
// The unit after a write of `value` to `tag` that landed on a unit holding `unit`.
UnitValue Encode(const Tag& tag, const HostValue& value, UnitValue unit);

// A value that the soak writes to `tag`: random, within what the tag's type holds.
HostValue RandomValue(const Tag& tag, std::mt19937_64& random);

// The value record of `value` for a write; a String's text lies in the record itself.
ValueRecord RecordOf(const HostValue& value);
// What the read finish left in `record`; kind None for anything that is not a value.
HostValue ValueOf(const ValueRecord& record);

// Readable text of a value, for the report of a mismatch.
std::string Describe(const HostValue& value);
std::string Narrow(const std::u16string& text);

}  // namespace soak

#endif  // VELMO_TESTS_SOAK_SOAK_TAGS_H_
