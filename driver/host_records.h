// The records that the host and its driver-support library share with the driver, laid out byte
// for byte as the host lays them out: the open record, the group descriptor, the item records and
// the value records, with the value kinds and the item data type codes. The host owns the value
// records; the support library owns the descriptor and the item records. Pointer fields take the
// native width at the same offset, so a 64-bit build differs only in those fields' sizes.
#ifndef VELMO_DRIVER_HOST_RECORDS_H_
#define VELMO_DRIVER_HOST_RECORDS_H_

#include <cstddef>
#include <cstdint>

#include "platform/abi.h"

// Value kinds of a ValueRecord.
enum ValueKind : int32_t {
  ValueKindNone = -1,
  ValueKindInteger = 1,
  ValueKindReal = 2,
  ValueKindText = 3,
  ValueKindTextRef = 4,
};

// Item data type codes of an ItemRecord.
enum DataType : int32_t {
  DataTypeBit = 0,
  DataTypeInt8 = 1,
  DataTypeUInt8 = 2,
  DataTypeInt16 = 3,
  DataTypeUInt16 = 5,
  DataTypeInt32 = 7,
  DataTypeUInt32 = 9,
  DataTypeFloat32 = 11,
  DataTypeString = 17,
};

// Int32, UInt32 and Float32 take two 16-bit words (one device of a 32-bit row).
inline constexpr bool IsTwoWordType(int32_t dataType) {
  return dataType == DataTypeInt32 || dataType == DataTypeUInt32 || dataType == DataTypeFloat32;
}

// Code units of the Text kind's value, NUL included: at most 81 characters.
inline constexpr int kValueTextUnits = 82;
// Units of the longest text handed to DrvSetLongText, NUL excluded.
inline constexpr int kLongTextUnits = 1024;

#pragma pack(push, 4)

struct OpenRecord {
  uint8_t reserved0[20];
  uint16_t parameter;  // Communication parameter, handed to the network library unchanged.
  uint8_t reserved1[350];
  HostChar transportName[70];  // "TCP" in any letter case selects TCP; anything else UDP.
};

struct ItemRecord {
  int32_t dataType;    // DataType code.
  int32_t offset;      // First device, as an offset to GroupDescriptor::baseNumber.
  int32_t lastOffset;  // Last device, as an offset to baseNumber.
  int32_t subAddress;  // Bit: bit number from the first word. String: length in bytes.
  int32_t textLength;  // String: number of text bytes.
  uint8_t reserved[44];
};

struct GroupDescriptor {
  HostChar deviceName[108];  // Device type text of the header, NUL-terminated.
  int32_t baseNumber;        // Base device number of the header.
  int32_t itemCount;         // Number of item records; 0 or less is an empty group.
  uint8_t reserved0[148];
  int32_t groupType;  // Data type code of the group as a whole; no result depends on it.
  uint8_t reserved1[4];
  ItemRecord* items;  // itemCount records back to back.
};

struct ValueRecord {
  int32_t kind;  // ValueKind.
  uint8_t reserved0[4];
  union {
    int32_t integer;                 // ValueKindInteger.
    double real;                     // ValueKindReal.
    HostChar text[kValueTextUnits];  // ValueKindText, NUL-terminated.
    const HostChar* textRef;         // ValueKindTextRef, NUL-terminated text outside the record.
    uint8_t bytes[164];
  } value;
  uint8_t reserved1[4];
};

#pragma pack(pop)

static_assert(offsetof(OpenRecord, parameter) == 20);
static_assert(offsetof(OpenRecord, transportName) == 372);
static_assert(sizeof(OpenRecord) == 512);

static_assert(offsetof(ItemRecord, dataType) == 0);
static_assert(offsetof(ItemRecord, offset) == 4);
static_assert(offsetof(ItemRecord, lastOffset) == 8);
static_assert(offsetof(ItemRecord, subAddress) == 12);
static_assert(offsetof(ItemRecord, textLength) == 16);
static_assert(sizeof(ItemRecord) == 64);

static_assert(offsetof(GroupDescriptor, deviceName) == 0);
static_assert(offsetof(GroupDescriptor, baseNumber) == 216);
static_assert(offsetof(GroupDescriptor, itemCount) == 220);
static_assert(offsetof(GroupDescriptor, groupType) == 372);
static_assert(offsetof(GroupDescriptor, items) == 380);
static_assert(sizeof(GroupDescriptor) == 380 + sizeof(void*));

static_assert(offsetof(ValueRecord, kind) == 0);
static_assert(offsetof(ValueRecord, value) == 8);
static_assert(sizeof(ValueRecord) == 176);

#endif  // VELMO_DRIVER_HOST_RECORDS_H_
