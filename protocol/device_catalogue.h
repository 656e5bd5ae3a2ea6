// The controller's device types: the name table searched in row order, the code map built once on
// first use, and the device rows with their wire names, units, number and count formats and read
// and write limits. Constant data plus two lookups; any thread may call them.
#ifndef VELMO_PROTOCOL_DEVICE_CATALOGUE_H_
#define VELMO_PROTOCOL_DEVICE_CATALOGUE_H_

#include <cstddef>
#include <cstdint>

#include "driver/host_text.h"

namespace velmo {

// The width in which the controller transfers a device.
enum DeviceUnit : uint8_t {
  UnitNone = 0,  // Only the NoDevice row.
  UnitBit = 1,
  UnitWord = 16,
  UnitDoubleWord = 32,
};

// Bytes that one device of `unit` takes in a block's data: 1 (a contact), 2 (a word) or 4 (a
// double word); 0 for UnitNone.
inline constexpr uint32_t BytesPerDevice(DeviceUnit unit) {
  switch (unit) {
    case UnitBit:
      return 1;
    case UnitWord:
      return 2;
    case UnitDoubleWord:
      return 4;
    case UnitNone:
      break;
  }
  return 0;
}

// Row number of a device type: 0 to 24, or NoDevice.
using DeviceIndex = uint8_t;
inline constexpr DeviceIndex NoDevice = 25;
// The timer and counter rows, whose contacts are set and reset one at a time.
inline constexpr DeviceIndex kRowT = 6;
inline constexpr DeviceIndex kRowC = 7;
inline constexpr int kDeviceRowCount = 25;

struct DeviceNameRow {
  HostChar name[5];  // At most four characters, NUL-terminated.
  uint8_t code;
};

struct DeviceRow {
  const char* name;
  const char* wireName;  // Written into requests; "AT" for "TRM".
  DeviceUnit unit;
  const char* numberFormat;  // printf format of the device number; nullptr for NoDevice.
  uint8_t numberWidth;       // Characters the number occupies in a request.
  // From wideThreshold on (0: never) the number is formatted with wideFormat in wideWidth.
  uint32_t wideThreshold;
  const char* wideFormat;
  uint8_t wideWidth;
  const char* channelSuffix;  // "" for rows without one.
  const char* countFormat;
  uint16_t readLimit;
  uint16_t writeLimit;
};

// The first name row whose name equals `name` exactly (case-sensitive, whole text), or nullptr.
const DeviceNameRow* FindDeviceName(HostStringView name);

// The row of a device code, or NoDevice when the code map does not hold it.
DeviceIndex DeviceIndexOfCode(uint16_t code);

// DeviceIndexOfCode(FindDeviceName(name)->code); NoDevice when the name is in no row.
DeviceIndex DeviceIndexOfName(HostStringView name);

// Row 0 to 24, or the NoDevice row for NoDevice (and for any larger index).
// REQUIRES: index <= NoDevice.
const DeviceRow& GetDeviceRow(DeviceIndex index);

// Room for the longest piece of a request text, its NUL included.
inline constexpr size_t kPieceSize = 12;

// Writes `value` as snprintf writes it with `format`, a format of the catalogue: "%0", a width
// digit from 1 to 9, then "d" or "X". Returns the characters written, or 0 (and the empty text)
// for any other format. The formats of every request take this way instead of snprintf's.
size_t FormatCatalogueNumber(const char* format, int32_t value, char (&out)[kPieceSize]);

// Writes `number` by the row's number rule into `out`: numberFormat in numberWidth characters, or
// wideFormat in wideWidth from wideThreshold on; a longer text is cut to that width. Returns the
// width (0 for NoDevice, which has no number format).
size_t FormatDeviceNumber(DeviceIndex index, uint32_t number, char (&out)[kPieceSize]);

// Whether `number` fits the width of its row's number text. A number that does not would be cut
// on the wire and name another device, so no request is built for it.
bool DeviceNumberFits(DeviceIndex index, uint32_t number);

}  // namespace velmo

#endif  // VELMO_PROTOCOL_DEVICE_CATALOGUE_H_
