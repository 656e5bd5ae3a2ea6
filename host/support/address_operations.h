// What the validation and address operations of the support library take and give for our
// host. The host calls the driver's entry points; the driver passes the host's arguments on in
// its own orders (p1, p3, p2, p4 for the two compare operations), so the parameters of
// driver/support_library.h carry the host's numbers, and the meanings below are by those numbers.
// Every operation that takes a driver name refuses any name but "VELMO".
//
// UDrvValidHeaderW(a) -> DrvValidHeader(name, a)
//   a: header text ("DM100"). Result 1 when it is a valid header, else 0.
//
// UDrvValidAddressW(a, b) -> DrvValidAddress(name, a, b)
//   a: header text, b: item address text ("3.7:Bit"). Result 1 when both are valid and every
//   device of the item lies within the device's range from the header's base, else 0.
//
// UDrvValidAddressExW(a) -> DrvValidAddressEx(name, a)
//   a: full tag address text ("DM103.7:Bit"). Result 1 when valid, else 0.
//
// UDrvCompareAddressW(p1, p2, p3, p4) -> DrvCompareAddress(name, p1, p3, p2, p4, o1, o2, o3, o4)
//   p1, p2: header and item address texts of tag A; p3, p4: those of tag B.
//   Result 1 when the two tags can share one group (same device and same base), 0 when they
//   cannot, or the refusal code of A, else of B.
//   Out-words (each may be null), written on a result of 0 or 1: o1, o2 the group keys of A and
//   B (GroupKey below), o3, o4 their first device numbers (base + offset). The driver ignores
//   them; they do not reach the host.
//
// UDrvGetHeaderAddressW(p1, ..., p6) -> DrvGetHeaderAddress(name, p1, p3, p2, p4, p5, p6,
//                                        80, 1024, record1, record2, error1, error2)
//   Splits full tag addresses into the header that groups them and the item address within it:
//   "DM103.7:Bit" gives the header "DM0" and the item "103.7:Bit". Every tag of one device thus
//   gets the same header, and base 0 gives the same device numbers in every mode of the driver.
//   p1: tag address A. p2: buffer for A's header (80 units). p3: buffer for A's item (1024).
//   p4: tag address B, or 0 to split A alone. p5, p6: B's header and item buffers.
//   A buffer may be 0 (not written); a refused tag's buffers get the empty text.
//   80, 1024 (shortUnits, longUnits): the capacities in units of the header and item buffers;
//   a text that does not fit is refused with kSupportBufferTooSmall.
//   record1, record2: the SplitRecord of A and of B, owned by the library and valid until the
//   next call; each stays null when its tag is refused or absent.
//   error1, error2: the refusal code of A and of B, 0 when split or absent.
//   Result: 1 when every given tag was split, else the refusal code of A, else of B.
//   What the host gets from the driver: 1 for A alone; for a pair 1 when the two can share one
//   group (equal group keys at byte 296), 0 when not; a refusal code.
#ifndef VELMO_HOST_SUPPORT_ADDRESS_OPERATIONS_H_
#define VELMO_HOST_SUPPORT_ADDRESS_OPERATIONS_H_

#include <cstddef>
#include <cstdint>

#include "platform/abi.h"

namespace hostsupport {

inline constexpr int kHeaderUnits = 80;
inline constexpr int kItemUnits = 1024;

// One split tag address, as DrvGetHeaderAddress hands it to the driver.
struct SplitRecord {
  HostChar header[kHeaderUnits];  // The group's header: device name and base 0.
  uint8_t reserved[136];
  int32_t groupKey;           // The device code.
  HostChar item[kItemUnits];  // The item address within the header.
};

static_assert(offsetof(SplitRecord, groupKey) == 296);

}  // namespace hostsupport

#endif  // VELMO_HOST_SUPPORT_ADDRESS_OPERATIONS_H_
