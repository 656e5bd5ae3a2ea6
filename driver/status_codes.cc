/*
 * Turns a numeric status code into a short name and a readable sentence, using one constant table.
 * The rows combine the driver's own enum values with constants taken from the support library and
 * the network library, which is why both of their headers are included. A caller can walk the rows
 * itself through a pointer and a count, or ask for the text of a single code. Both ways read the
 * same array, so a new row reaches them together.
 */
#include "driver/status_codes.h"

#include <iterator>

#include "host/net/hostnet.h"
#include "host/support/support_status.h"

namespace velmo {
namespace {

// StatusText returns the first row that matches, so a number must stand in one row only; a second
// row with the same code would never be shown by it. The array takes its size from the
// initialiser, so adding a row needs no other change here.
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
    {kStatusUnknownDevice, "unknown-device",
     "the header names a device type the driver does not know"},
    {kStatusUnconvertibleValue, "unconvertible-value",
     "a value cannot be converted to its item's data type"},
    {kStatusItemOutOfRange, "item-out-of-range",
     "an item's bit number or string length lies beyond what the driver can write"},
    {kStatusUdpSendFailed, "udp-send-failed", "UDP: the request could not be sent"},
    {kStatusDriverFault, "driver-fault",
     "the driver could not complete the call (out of memory or an internal fault)"},
    // The support library's refusals of headers, addresses and groups.
    {hostsupport::kSupportNullText, "null-text", "a station, header or address text is missing"},
    {hostsupport::kSupportEmptyText, "empty-text", "a header or address text is empty"},
    {hostsupport::kSupportTextTooLong, "text-too-long",
     "a header or address text is longer than 1023 characters"},
    {hostsupport::kSupportUnknownDevice, "no-such-device",
     "the header or address does not begin with a device name (upper case, such as DM)"},
    {hostsupport::kSupportBadNumber, "bad-number",
     "the device number or offset is missing or is not a number of the device's radix"},
    {hostsupport::kSupportNumberOverflow, "number-overflow", "a number does not fit 32 bits"},
    {hostsupport::kSupportBaseOutOfRange, "base-out-of-range",
     "the header's base number is beyond the range of its device type"},
    {hostsupport::kSupportDeviceOutOfRange, "device-out-of-range",
     "the address reaches beyond the range of its device type"},
    {hostsupport::kSupportBadBit, "bad-bit",
     "the bit number is missing or too large (0-15 for 16-bit, 0-31 for 32-bit devices)"},
    {hostsupport::kSupportBitNotAllowed, "bit-not-allowed",
     "a bit number on a contact device or with a data type other than Bit"},
    {hostsupport::kSupportBitMissing, "bit-missing",
     "a Bit address on a word or double-word device needs a bit number (DM100.3)"},
    {hostsupport::kSupportUnknownType, "unknown-type", "the data type name is not known"},
    {hostsupport::kSupportTypeNotAllowed, "type-not-allowed",
     "the data type does not apply to the device (contacts T, C and CTC are Bit only)"},
    {hostsupport::kSupportBadStringLength, "bad-string-length",
     "a String needs its length in bytes, 1 to 4096: String(20)"},
    {hostsupport::kSupportBadItemCount, "bad-item-count",
     "the group's item count is below 0 or above 4096"},
    {hostsupport::kSupportNullItemList, "null-item-list", "a group with items has no item list"},
    {hostsupport::kSupportUnknownDriver, "unknown-driver",
     "the support library serves only the driver VELMO"},
    {hostsupport::kSupportNullArgument, "null-argument", "a required record or slot is missing"},
    {hostsupport::kSupportBufferTooSmall, "buffer-too-small",
     "a header or address does not fit the buffer given for it"},
    {hostsupport::kSupportOutOfMemory, "no-memory",
     "the support library has no memory for the group's records"},
    // What the network library writes into the status word of a UDP receive.
    {kNetStatusUnknownSocket, "udp-unknown-socket", "UDP: the driver's socket is not open"},
    {kNetStatusBadArgument, "udp-bad-argument", "UDP: the receive was given no buffer"},
    {kNetStatusReceiveFailed, "udp-receive-failed",
     "UDP: the system failed the wait for or the read of a reply"},
};

}  // namespace

// Writes through entryCount without a check, so it must point to an int. The count comes from the
// array's type and therefore follows the table when rows are added. The rows have static storage:
// the caller must not free them.
const StatusEntry* StatusTable(int* entryCount) {
  *entryCount = static_cast<int>(std::size(kStatusTable));
  // There is no closing row to mark the end, so a reader has to stop at the count.
  return kStatusTable;
}

// The result is never null, so it can be joined to a string or printed directly.
const char* StatusText(int32_t code) {
  // The codes are not sorted (9 is followed by -15), so the search has to go row by row. For -15
  // it passes five rows and returns the text of the sixth.
  for (const StatusEntry& entry : kStatusTable) {
    if (entry.code == code) return entry.text;
  }
  // This literal also has static storage, so callers can treat it like a text from the table.
  return "unknown status";
}

}  // namespace velmo
