// The call list of the host's network library, which owns the sockets, the waiting and the trace
// log. The driver imports these functions; it never contains them. Texts are NUL-terminated UTF-16.
#ifndef VELMO_DRIVER_NETWORK_LIBRARY_H_
#define VELMO_DRIVER_NETWORK_LIBRARY_H_

#include <cstdint>

#include "platform/abi.h"

// Called once per TCP reply byte (the byte in the low 8 bits of `value`); answers 1 when the reply
// is complete and good, else 0.
using NetReceiveCallback = int32_t(VELMO_CALL*)(int32_t ignored, int32_t value);

extern "C" {

void VELMO_CALL NetTrace(const HostChar* line);
void VELMO_CALL NetSetReceiveCallback(NetReceiveCallback callback);

void VELMO_CALL NetTcpStart(void);
void VELMO_CALL NetTcpSetParameter(uint16_t parameter);
int32_t VELMO_CALL NetTcpConnect(const HostChar* address, int32_t port);
int32_t VELMO_CALL NetTcpSend(int32_t handle, const uint8_t* bytes, uint16_t length,
                              int32_t* result);
void VELMO_CALL NetTcpStop(void);

int32_t VELMO_CALL NetUdpOpen(int32_t* unused);
void VELMO_CALL NetUdpSetParameter(int32_t socket, uint16_t parameter);
int32_t VELMO_CALL NetUdpSendTo(int32_t socket, const HostChar* address, int32_t port,
                                const uint8_t* bytes, uint16_t length);
int32_t VELMO_CALL NetUdpReceiveFrom(int32_t socket, HostChar* sourceAddress, int32_t* sourcePort,
                                     uint8_t* buffer, int32_t capacity, int32_t* status);
uint32_t VELMO_CALL NetUdpTimeout(int32_t socket);
void VELMO_CALL NetUdpClose(int32_t socket);

}  // extern "C"

#endif  // VELMO_DRIVER_NETWORK_LIBRARY_H_
