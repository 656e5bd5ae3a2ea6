// What this network library offers the host beyond the driver's call list
// (driver/network_library.h): the choice of the trace log's destination, and the codes that
// NetUdpReceiveFrom writes into the status word. Exported with the driver's calls; the host calls
// one operation at a time, NetTrace may come from any thread.
//
// Behaviour of the driver's calls here:
// - The communication parameter is the reply time-out in milliseconds; 0 selects 1000 ms.
// - NetTcpConnect keeps one connection per address text and port and gives it the same handle
//   until NetTcpStop; an unhealthy connection is opened again, within the time-out. It answers 0
//   before NetTcpStart, after NetTcpStop, and when the connection cannot be made.
// - NetTcpSend feeds every reply byte to the callback on the caller's thread until the callback
//   answers 1 (returns 0). It fails (returns 1) at a line feed while the callback still answers 0,
//   at the time-out, when the peer closes, and on any error; the connection is then closed.
//   Bytes that follow a complete reply are discarded before the next request is sent.
// - NetUdpSendTo sends every request from a new ephemeral port (the handle stays), so that a late
//   or duplicated answer to an earlier request is refused by the system instead of being taken
//   for the answer to a later request of the same form.
// - NetUdpReceiveFrom waits at most min(50 ms, time-out) for one datagram and answers its length,
//   reporting the source as numeric text ("127.0.0.1") and its port, or 0 when none came (a
//   refusal reported by the system and a datagram too long for the buffer count as none). It
//   writes into the status word only for the errors below, and then answers the same code.
// - Addresses are IPv4: a dotted quad or a host name.
#ifndef VELMO_HOST_NET_HOSTNET_H_
#define VELMO_HOST_NET_HOSTNET_H_

#include <cstdint>

#include "platform/abi.h"

// Codes of NetUdpReceiveFrom.
inline constexpr int32_t kNetStatusUnknownSocket = -701;  // The socket handle is not open.
inline constexpr int32_t kNetStatusBadArgument = -702;    // No buffer, or a capacity below 1.
inline constexpr int32_t kNetStatusReceiveFailed = -703;  // The system failed the wait or read.

extern "C" {

// Writes the trace log to the end of the file at `path` (UTF-8) from now on; null or empty selects
// standard error, the destination at load. Returns 0, or -1 when the file cannot be opened, in
// which case the log keeps its destination.
int32_t VELMO_CALL NetSetTraceFile(const char* path);

}  // extern "C"

#endif  // VELMO_HOST_NET_HOSTNET_H_
