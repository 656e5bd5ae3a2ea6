// One open session of the driver, as the supervisory runtime drives it: UDrvOpenW at the start,
// every read and write as a start call followed by its finish call, UDrvClose at the end (in the
// destructor). Builds the host's records (open record, value records) and zeroes the value
// records before each call. Borrows the DriverLibrary, which must outlive it. Not thread-safe.
#ifndef VELMO_HOST_CLI_DRIVER_SESSION_H_
#define VELMO_HOST_CLI_DRIVER_SESSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/host_records.h"
#include "host/cli/driver_library.h"
#include "host/cli/text_conversion.h"

namespace velmohost {

// The outcome of a start call and its finish call.
struct CallResult {
  bool ok = false;     // The start succeeded and the finish reported status 0.
  int32_t status = 0;  // The start's status when it failed, otherwise the finish's.
  // What the finish reported; after a failed start it tells why the last reply was bad (5: an
  // error reply of the controller, 6: none came).
  int32_t finishStatus = 0;
};

// The short name of a status in the one status table ("unreachable"); "unknown" outside it.
std::string StatusName(int32_t status);
// "status 8 (unreachable: the station is unreachable: no connection)", from the one status table.
std::string DescribeStatus(int32_t status);
// What a failed call reports: its status, or that it failed without one, and the finish's status
// when that adds to it.
std::string DescribeFailure(const CallResult& result);

class DriverSession {
 public:
  explicit DriverSession(const DriverLibrary& driver) : api_(driver.api()) {}
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;
  ~DriverSession();

  // Opens the driver for TCP or UDP with the reply time-out in milliseconds (the communication
  // parameter) and returns the driver's version text.
  std::string Open(bool tcp, uint16_t timeoutMs);

  // The value records are resized to one per item and zeroed before the call; their contents
  // are meaningful only when the result is ok.
  CallResult ReadGroup(const HostString& station, const HostString& header,
                       const std::vector<HostString>& items, std::vector<ValueRecord>* values);
  CallResult WriteItem(const HostString& station, const HostString& header, const HostString& item,
                       ValueRecord* value);
  // REQUIRES: values->size() == items.size().
  CallResult WriteGroup(const HostString& station, const HostString& header,
                        const std::vector<HostString>& items, std::vector<ValueRecord>* values);

  // The driver's address operations on full tag addresses ("DM103.7:Bit").
  bool ValidTagAddress(const HostString& tag);
  // 1 with the group's header and the item address within it, or the support library's code.
  int32_t SplitTagAddress(const HostString& tag, HostString* header, HostString* item);
  // Whether two full tag addresses can be read in one group.
  bool ShareGroup(const HostString& tagA, const HostString& tagB);
  // The value kind that the driver gives a data type name: 1 integer, 2 real, 3 text.
  int32_t ValueKindOfType(const HostString& typeName);

 private:
  const EntryPoints& api_;
  bool open_ = false;
};

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_DRIVER_SESSION_H_
