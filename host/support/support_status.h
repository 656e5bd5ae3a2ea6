// The refusal codes of the driver-support library (hostsupport). Every refusal has its own code,
// from 100 up so that none meets a code of the driver; the driver hands them to the host in the
// status word unchanged. Their texts stand in the one status table of driver/status_codes.cc.
#ifndef VELMO_HOST_SUPPORT_SUPPORT_STATUS_H_
#define VELMO_HOST_SUPPORT_SUPPORT_STATUS_H_

#include <cstdint>

namespace hostsupport {

inline constexpr int32_t kSupportNullText = 100;          // A text argument is null.
inline constexpr int32_t kSupportEmptyText = 101;         // A header or address text is empty.
inline constexpr int32_t kSupportTextTooLong = 102;       // No NUL within the first 1024 units.
inline constexpr int32_t kSupportUnknownDevice = 103;     // No device name of the catalogue.
inline constexpr int32_t kSupportBadNumber = 104;         // Base or offset is not a number.
inline constexpr int32_t kSupportNumberOverflow = 105;    // A number does not fit 32 bits.
inline constexpr int32_t kSupportBaseOutOfRange = 106;    // Header base beyond the device range.
inline constexpr int32_t kSupportDeviceOutOfRange = 107;  // An item reaches beyond the range.
inline constexpr int32_t kSupportBadBit = 108;            // Bit number missing digits or too big.
inline constexpr int32_t kSupportBitNotAllowed = 109;     // A bit number where none applies.
inline constexpr int32_t kSupportBitMissing = 110;        // Bit type on a word without a bit.
inline constexpr int32_t kSupportUnknownType = 111;       // Not a data type name.
inline constexpr int32_t kSupportTypeNotAllowed = 112;    // Data type does not apply to device.
inline constexpr int32_t kSupportBadStringLength = 113;   // String length missing, 0 or too big.
inline constexpr int32_t kSupportBadItemCount = 114;      // Item count below 0 or above 4096.
inline constexpr int32_t kSupportNullItemList = 115;      // No item list for a non-empty group.
inline constexpr int32_t kSupportUnknownDriver = 116;     // Driver name other than "VELMO".
inline constexpr int32_t kSupportNullArgument = 117;      // A required record or slot is null.
inline constexpr int32_t kSupportBufferTooSmall = 118;    // An out text does not fit its buffer.
inline constexpr int32_t kSupportOutOfMemory = 119;       // No memory for the records.

}  // namespace hostsupport

#endif  // VELMO_HOST_SUPPORT_SUPPORT_STATUS_H_
