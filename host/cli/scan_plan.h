// The groups that a scan reads: the tags of a tag list split by the driver's own address
// operations into header and item, and gathered into groups of one station and one header whose
// tags the driver can read together. Built once before the first cycle; not thread-safe.
#ifndef VELMO_HOST_CLI_SCAN_PLAN_H_
#define VELMO_HOST_CLI_SCAN_PLAN_H_

#include <cstddef>
#include <string>
#include <vector>

#include "host/cli/driver_session.h"
#include "host/cli/tag_list.h"

namespace velmohost {

// The support library's largest group.
inline constexpr size_t kMaxGroupItems = 4096;

struct ScanTag {
  TagEntry entry;
  std::string station;  // The entry's station, or the default.
  std::string header;   // As the driver split the address.
  std::string item;
  std::string dataType;
  size_t group = 0;  // Index into ScanPlan::groups.
};

struct ScanGroup {
  std::string station;
  std::string header;
  HostString stationText;
  HostString headerText;
  std::vector<HostString> items;  // One per tag, in the order of `tags`.
  std::vector<size_t> tags;       // Indices into ScanPlan::tags.
};

struct ScanPlan {
  std::vector<ScanTag> tags;  // In the order of the tag list.
  std::vector<ScanGroup> groups;
};

// Splits and groups `entries`; tags without a station take `defaultStation`. False with
// "FILE:LINE: reason" in *error for the first tag the driver refuses.
bool PlanScan(DriverSession& session, const std::vector<TagEntry>& entries,
              const std::string& defaultStation, const std::string& fileName, ScanPlan* plan,
              std::string* error);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_SCAN_PLAN_H_
