// A device block: one run of consecutive devices of one device type, the unit that one request
// reads or writes. The reader and the writers build one per item and merge neighbours; a block
// owns its device text and its data buffer, which only the reply parser fills. Not thread-safe.
#ifndef VELMO_SERVICES_DEVICE_BLOCK_H_
#define VELMO_SERVICES_DEVICE_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/host_records.h"
#include "driver/host_text.h"

namespace velmo {

// The highest device number that ResolveDeviceNumber gives: 2^28 - 1.
inline constexpr uint32_t kDeviceNumberLimit = 268435455;

// ResolveDeviceNumber with the conversion on.
uint32_t ResolveConvertedDeviceNumber(HostStringView device, int32_t base, int32_t offset,
                                      int32_t* cache);

// The device number of an item: base + offset, or, with `convert` on for the hexadecimally
// numbered device texts, the leading decimal digits of the base written in hexadecimal (kept in
// *cache for the group) + offset; limited to 0..268435455 taken as unsigned. A hexadecimal text
// that begins with a letter converts to 0, which leaves the cache at 0. Without the conversion,
// the way of every item that the services plan, it is a sum made here in line.
// REQUIRES: cache is not null.
inline uint32_t ResolveDeviceNumber(HostStringView device, int32_t base, int32_t offset,
                                    bool convert, int32_t* cache) {
  if (convert) return ResolveConvertedDeviceNumber(device, base, offset, cache);
  // Two's-complement sum taken as unsigned: a negative number lands on the limit, not on 0.
  uint32_t raw = static_cast<uint32_t>(base) + static_cast<uint32_t>(offset);
  return raw < kDeviceNumberLimit ? raw : kDeviceNumberLimit;
}

class DeviceBlock {
 public:
  // start = ResolveDeviceNumber(device, baseNumber, item.offset, convert, cache).
  DeviceBlock(HostStringView device, int32_t dataType, int32_t baseNumber, const ItemRecord& item,
              bool convert, int32_t* cache);
  DeviceBlock(const DeviceBlock&) = delete;
  DeviceBlock& operator=(const DeviceBlock&) = delete;

  // start + count - 1, wrapping as a 32-bit two's-complement sum.
  int32_t LastDevice() const {
    return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(count) - 1u);
  }

  // Grows the block to reach device `last`; never shrinks it, and stops at INT32_MAX units.
  void ExtendTo(int32_t last) {
    int64_t needed = int64_t{last} - start + 1;
    if (needed > INT32_MAX) needed = INT32_MAX;
    if (needed > count) count = static_cast<int32_t>(needed);
  }

  // True for the data type codes 0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 17, 26, 27.
  bool IsSupportedType() const;

  // n, as unsigned, within the row's writeLimit (338 at most when tcpCapped); false for a device
  // text the catalogue does not hold.
  bool FitsWriteLimit(int32_t n) const;

  int32_t start;
  int32_t count = 0;
  int32_t subAddress;
  bool tcpCapped = false;
  HostString device;
  int32_t dataType;
  std::unique_ptr<uint8_t[]> data;  // Null until the reply parser stores the block's values.
  size_t dataSize = 0;              // Bytes of data.
};

}  // namespace velmo

#endif  // VELMO_SERVICES_DEVICE_BLOCK_H_
