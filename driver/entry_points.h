// The fourteen entry points that the driver library exports under their plain names, and nothing
// else. The host calls one at a time, each start call followed by its finish call. Nothing is
// thrown across them.
#ifndef VELMO_DRIVER_ENTRY_POINTS_H_
#define VELMO_DRIVER_ENTRY_POINTS_H_

#include <cstdint>

#include "platform/abi.h"

extern "C" {

int32_t VELMO_CALL UDrvOpenW(int32_t reserved, const void* openRecord, HostChar* version,
                             int32_t* status);
int32_t VELMO_CALL UDrvClose(void);
int32_t VELMO_CALL UDrvReadGroupStartW(const HostChar* station, const HostChar* header,
                                       const intptr_t* items, int32_t itemCount, int32_t* status);
int32_t VELMO_CALL UDrvReadGroupFinishW(void* values, int32_t reserved, int32_t* status);
int32_t VELMO_CALL UDrvWriteGroupStartW(const HostChar* station, const HostChar* header,
                                        const intptr_t* items, void* values, int32_t itemCount,
                                        int32_t* status);
int32_t VELMO_CALL UDrvWriteGroupFinish(int32_t* status);
int32_t VELMO_CALL UDrvWriteItemStartW(const HostChar* station, const HostChar* header,
                                       intptr_t item, void* value, int32_t* status);
int32_t VELMO_CALL UDrvWriteItemFinish(int32_t* status);
int32_t VELMO_CALL UDrvValidHeaderW(intptr_t a);
int32_t VELMO_CALL UDrvValidAddressW(intptr_t a, intptr_t b);
int32_t VELMO_CALL UDrvValidAddressExW(intptr_t a);
int32_t VELMO_CALL UDrvCompareAddressW(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4);
int32_t VELMO_CALL UDrvGetHeaderAddressW(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4,
                                         intptr_t p5, intptr_t p6);
int32_t VELMO_CALL UDrvGetTypeW(int32_t reserved, const HostChar* text);

}  // extern "C"

#endif  // VELMO_DRIVER_ENTRY_POINTS_H_
