// The header and item address syntax of the support library: parsing of headers ("DM100"),
// item addresses ("3.7:Bit") and full tag addresses ("DM103.7:Bit"), the range check of an item
// against its device, and the item record an item fills. Pure functions over caller-owned texts;
// they allocate nothing and any thread may call them.
#ifndef VELMO_HOST_SUPPORT_ADDRESS_SYNTAX_H_
#define VELMO_HOST_SUPPORT_ADDRESS_SYNTAX_H_

#include <cstddef>
#include <cstdint>

#include "driver/host_records.h"
#include "driver/host_text.h"
#include "host/support/support_devices.h"

namespace hostsupport {

// Every text is read up to its NUL and at most this many units before it.
inline constexpr size_t kMaxTextUnits = 1023;
inline constexpr int32_t kMaxStringBytes = 4096;
inline constexpr int32_t kMaxItemCount = 4096;

struct Header {
  const SupportDevice* device;
  uint32_t base;
};

struct Item {
  int32_t dataType;    // DataType code.
  uint32_t offset;     // From the base, in device numbers.
  int32_t subAddress;  // Bit number of a Bit item, length in bytes of a String, else 0.
  uint32_t span;       // Device numbers the item covers from its offset on.
};

// A full tag address: the device, the item (its offset is the device number) and the item's
// text, which is the tag address after the device name.
struct Tag {
  const SupportDevice* device;
  Item item;
  velmo::HostStringView itemText;
};

// Bounds a host text: 0 and the text in *out, or the code of a null, empty or too long text.
// Reads no unit past the text's NUL.
int32_t ReadText(const HostChar* text, velmo::HostStringView* out);

// Each returns 0 and fills *out, or returns the code of the refusal.
int32_t ParseHeader(velmo::HostStringView text, Header* out);
int32_t ParseItem(const SupportDevice& device, velmo::HostStringView text, Item* out);
int32_t ParseTag(velmo::HostStringView text, Tag* out);  // Range-checked as well.

// 0 when every device of `item` lies within the range of `device` from `base` on, else
// kSupportDeviceOutOfRange.
int32_t CheckRange(const SupportDevice& device, uint32_t base, const Item& item);

// The record the driver reads for `item`.
// REQUIRES: CheckRange(device, base, item) == 0 for some base.
ItemRecord ToItemRecord(const SupportDevice& device, const Item& item);

// Equal for two items that the driver can read in one group: the device code. The driver reads
// and writes every item of a group by its own data type, so numbers, bits and strings mix.
int32_t GroupKey(const SupportDevice& device, const Item& item);

}  // namespace hostsupport

#endif  // VELMO_HOST_SUPPORT_ADDRESS_SYNTAX_H_
