// The status codes that reach the host's status word, in one table with one function that gives
// each code's text. The codes of the driver-support library and of the network library stand in
// the same table, so that a host shows every code it can get back with its meaning. Constant
// data; thread-safe.
#ifndef VELMO_DRIVER_STATUS_CODES_H_
#define VELMO_DRIVER_STATUS_CODES_H_

#include <cstdint>

namespace velmo {

enum StatusCode : int32_t {
  kStatusOk = 0,
  kStatusBadReply = 5,          // Error reply of the controller, or not a complete good reply.
  kStatusNoReply = 6,           // UDP: nothing from the station within the time-out.
  kStatusUnreachable = 8,       // The transport gave no connection handle.
  kStatusTcpSendFailed = 9,     // TCP: the network library's send reported a failure.
  kStatusUdpNoGoodReply = -15,  // UDP: no accepted reply before the time-out, or a rejected one.
  kStatusStringLengthZero = -45,
  kStatusUnknownDevice = -46,
  kStatusUnconvertibleValue = -47,
  kStatusItemOutOfRange = -48,  // A bit number or string length beyond what the driver writes.
  kStatusUdpSendFailed = -57,
  kStatusDriverFault = -99,  // A call could not complete inside the driver (out of memory).
};

struct StatusEntry {
  int32_t code;
  const char* name;  // Short identifier, for machine-readable output.
  const char* text;  // What the code means to the person running the plant.
};

// Every code of the table: the driver's, the support library's, the network library's.
const StatusEntry* StatusTable(int* entryCount);

// The text of `code`, or "unknown status" for a code outside the table.
const char* StatusText(int32_t code);

}  // namespace velmo

#endif  // VELMO_DRIVER_STATUS_CODES_H_
