#include "driver/status_codes.h"

#include <iterator>

namespace velmo {
namespace {

constexpr StatusEntry kStatusTable[] = {
    {kStatusOk, "ok", "success"},
    {kStatusBadReply, "bad-reply",
     "the controller answered with an error reply, or the reply was not a complete good reply"},
    {kStatusNoReply, "no-reply", "no reply from the station within the time-out (UDP)"},
    {kStatusUnreachable, "unreachable", "the station is unreachable: no connection"},
    {kStatusTcpSendFailed, "tcp-send-failed",
     "TCP: the request could not be sent or no complete reply arrived"},
    {kStatusUdpNoGoodReply, "udp-no-good-reply",
     "UDP: no accepted reply before the time-out, or the reply was rejected"},
    {kStatusStringLengthZero, "string-length-zero", "a string item declares a length of zero"},
    {kStatusUnknownDevice, "unknown-device", "the header names a device type the driver does not know"},
    {kStatusUnconvertibleValue, "unconvertible-value",
     "a value cannot be converted to its item's data type"},
    {kStatusUdpSendFailed, "udp-send-failed", "UDP: the request could not be sent"},
    {kStatusDriverFault, "driver-fault",
     "the driver could not complete the call (out of memory or an internal fault)"},
};

}  // namespace

const StatusEntry* StatusTable(int* entryCount) {
  *entryCount = static_cast<int>(std::size(kStatusTable));
  return kStatusTable;
}

const char* StatusText(int32_t code) {
  for (const StatusEntry& entry : kStatusTable) {
    if (entry.code == code) return entry.text;
  }
  return "unknown status";
}

}  // namespace velmo
