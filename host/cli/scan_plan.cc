/*
 * Turns a tag list into groups that can each be read with one call. Each address is checked and
 * split by the driver, and the tag joins the first group that can take it or opens a new one. Tags
 * and groups refer to each other by index, so both lists may only grow while the plan is built.
 * The result is moved to the caller at the very end, so a failure leaves the caller's plan
 * untouched.
 */
#include "host/cli/scan_plan.h"

#include "host/cli/item_values.h"

namespace velmohost {

bool PlanScan(DriverSession& session, const std::vector<TagEntry>& entries,
              const std::string& defaultStation, const std::string& fileName, ScanPlan* plan,
              std::string* error) {
  ScanPlan result;
  // The full address of each group's first tag, which every later tag is compared with.
  std::vector<HostString> groupAddress;
  for (const TagEntry& entry : entries) {
    // Returns false so that each check can report and leave in one statement.
    auto fail = [&](const std::string& reason) {
      *error =
          fileName + ":" + std::to_string(entry.line) + ": tag '" + entry.name + "': " + reason;
      return false;
    };
    HostString address;
    HostString station;
    std::string stationText = entry.station.empty() ? defaultStation : entry.station;
    if (!Utf8ToHost(entry.address, &address)) return fail("the address is not valid UTF-8");
    if (!Utf8ToHost(stationText, &station)) return fail("the station is not valid UTF-8");
    HostString header;
    HostString item;
    if (!session.ValidTagAddress(address)) {
      // Called here only for its code, which tells why the address was refused. Code 1 means that
      // the split itself worked, so there is no status to describe.
      int32_t code = session.SplitTagAddress(address, &header, &item);
      return fail("'" + entry.address + "' is not a valid tag address: " +
                  (code == 1 ? std::string("refused by the driver") : DescribeStatus(code)));
    }
    int32_t split = session.SplitTagAddress(address, &header, &item);
    if (split != 1)
      return fail("'" + entry.address + "' cannot be split: " + DescribeStatus(split));

    size_t group = 0;
    // The size limit and the text comparisons come before the call into the driver. A full group
    // is passed over, so 5000 tags that could all share end up in groups of 4096 and 904.
    while (group < result.groups.size()) {
      const ScanGroup& candidate = result.groups[group];
      if (candidate.stationText == station && candidate.headerText == header &&
          candidate.items.size() < kMaxGroupItems &&
          session.ShareGroup(groupAddress[group], address)) {
        break;
      }
      ++group;
    }
    if (group == result.groups.size()) {
      ScanGroup fresh;
      fresh.station = stationText;
      fresh.header = HostToUtf8(header);
      fresh.stationText = station;
      fresh.headerText = header;
      result.groups.push_back(std::move(fresh));
      // Grows in step with result.groups, so one index serves both.
      groupAddress.push_back(address);
    }
    ScanTag tag;
    tag.entry = entry;
    tag.station = stationText;
    tag.header = HostToUtf8(header);
    tag.item = HostToUtf8(item);
    tag.dataType = DataTypeOf(tag.header, tag.item);
    tag.group = group;
    // Moves `item` away, so its UTF-8 text and data type must be taken before this.
    result.groups[group].items.push_back(std::move(item));
    // The size is this tag's index only because the tag is appended after it.
    result.groups[group].tags.push_back(result.tags.size());
    result.tags.push_back(std::move(tag));
  }
  *plan = std::move(result);
  return true;
}

}  // namespace velmohost
