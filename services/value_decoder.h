// The value decoder: turns the values that a read kept in a device block into one item's value
// record, by the item's own type at the item's own device. A block's data holds 1, 2 or 4 bytes
// per device by the row's unit, least significant first (String blocks: most significant first,
// so their bytes are the text in order). Stateless.
#ifndef VELMO_SERVICES_VALUE_DECODER_H_
#define VELMO_SERVICES_VALUE_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "driver/host_records.h"
#include "protocol/device_catalogue.h"
#include "services/device_block.h"

namespace velmo {

// Bytes of the longest text that a read hands over; longer texts are cut.
inline constexpr size_t kMaxTextBytes = 1024;
// Longest text kept in the value record itself; longer texts go to DrvSetLongText.
inline constexpr size_t kMaxShortTextBytes = kValueTextUnits - 1;

// The values of one block's own devices, as the extraction operations read them.
struct DeviceValues {
  const uint8_t* bytes = nullptr;
  size_t size = 0;     // Bytes that belong to the block's devices.
  uint32_t width = 0;  // Bytes per device: 1, 2 or 4.
};

// The values of `block`; empty when it has no data or its device text is unknown.
DeviceValues ValuesOf(const DeviceBlock& block);
// The same for a block of a device of `unit`, when the caller knows it.
DeviceValues ValuesOf(const DeviceBlock& block, DeviceUnit unit);

// Extraction at device position p of a block (0 is its first device). Each returns false, and
// leaves *out alone, when a byte it needs lies outside the values.
//
// Bit `bit` counted from device p's least significant bit and running on into the following
// devices (bit 17 of a word row is bit 1 of device p + 1). A contact is one bit: its own state,
// whatever `bit` says.
bool GetBit(const DeviceValues& values, int64_t p, int64_t bit, uint32_t* out);
// The low 8 or 16 bits of device p.
bool GetByte(const DeviceValues& values, int64_t p, uint8_t* out);
bool GetWord(const DeviceValues& values, int64_t p, uint16_t* out);
// On a word row words p and p + 1, the low word first; on other rows device p itself.
bool GetDword(const DeviceValues& values, int64_t p, uint32_t* out);

// The next character of the first `length` bytes as UTF-16, leniently: returns the bytes used
// (0 to stop: no bytes, or a sequence cut short) and stores one code unit, or the surrogate pair
// of a four-byte character, in `units` with their number in *unitCount. Continuation bytes are not
// checked; a byte that starts no sequence (0x80 to 0xBF) stands for the unit of its own value.
// REQUIRES: bytes is not null when length > 0; unitCount is not null.
size_t DecodeUtf8Unit(const uint8_t* bytes, size_t length, HostChar (&units)[2], size_t* unitCount);

// Fills `value` from `block`, which holds the item's device: Integer, Real, Text, or a text of
// more than 81 bytes handed to DrvSetLongText (cut to 1024 bytes, strictly converted, the empty
// text when it is not valid UTF-8). None when the block has no data, the item's type has no
// conversion, or the value needs bytes that the block's devices do not hold.
// REQUIRES: value is not null.
void DecodeItem(const DeviceBlock& block, int32_t baseNumber, const ItemRecord& item,
                ValueRecord* value);
// The same for the item at device position p of a block's values, ValuesOf(block), which the
// caller has found: the finish of a read finds each item's position and its block's values itself.
void DecodeItemAt(const DeviceValues& values, int64_t p, const ItemRecord& item,
                  ValueRecord* value);

}  // namespace velmo

#endif  // VELMO_SERVICES_VALUE_DECODER_H_
