// The call list of the host's driver-support library, which knows the header and item address
// syntax, validates headers and addresses, fills the group descriptor and stores long texts. The
// driver imports these functions; it never contains them. Texts are NUL-terminated UTF-16.
#ifndef VELMO_DRIVER_SUPPORT_LIBRARY_H_
#define VELMO_DRIVER_SUPPORT_LIBRARY_H_

#include <cstdint>

#include "platform/abi.h"

extern "C" {

// Stores the address of the library's GroupDescriptor into *descriptorSlot.
int32_t VELMO_CALL DrvRegister(const HostChar* driverName, void** descriptorSlot);
int32_t VELMO_CALL DrvRelease(void);

int32_t VELMO_CALL DrvValidHeader(const HostChar* driverName, intptr_t a);
int32_t VELMO_CALL DrvValidAddress(const HostChar* driverName, intptr_t a, intptr_t b);
int32_t VELMO_CALL DrvValidAddressEx(const HostChar* driverName, intptr_t a);
int32_t VELMO_CALL DrvCompareAddress(const HostChar* driverName, intptr_t p1, intptr_t p3,
                                     intptr_t p2, intptr_t p4, int32_t* out1, int32_t* out2,
                                     int32_t* out3, int32_t* out4);
int32_t VELMO_CALL DrvGetHeaderAddress(const HostChar* driverName, intptr_t p1, intptr_t p3,
                                       intptr_t p2, intptr_t p4, intptr_t p5, intptr_t p6,
                                       int32_t shortUnits, int32_t longUnits, void** record1,
                                       void** record2, int32_t* error1, int32_t* error2);

// 0: the registered GroupDescriptor now describes the group; anything else is a status code.
int32_t VELMO_CALL DrvFillGroup(const HostChar* station, const HostChar* header,
                                const intptr_t* items, int32_t itemCount);
// Stores `text` (at most 1024 units) as the value of the ValueRecord at `valueRecord`.
int32_t VELMO_CALL DrvSetLongText(void* valueRecord, const HostChar* text);

}  // extern "C"

#endif  // VELMO_DRIVER_SUPPORT_LIBRARY_H_
