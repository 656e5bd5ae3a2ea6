/*
 * Wraps the driver's paired start and finish entry points so that one method call performs a whole
 * read or write. Each of these methods calls start, then finish even if start failed, and lets
 * Outcome merge the two statuses into a CallResult. Open passes the transport and time-out to the
 * driver, and the destructor closes the driver if Open has run. The remaining functions put
 * statuses into words and pass tag address questions to the driver.
 */
#include "host/cli/driver_session.h"

#include <cstring>
#include <iterator>

#include "driver/status_codes.h"
#include "host/support/address_operations.h"

namespace velmohost {
namespace {

// The number is the address of the string's own characters, so the string must outlive its use and
// must not be changed meanwhile.
intptr_t Argument(const HostString& text) { return reinterpret_cast<intptr_t>(text.c_str()); }

// Keeps the order of `items` and borrows their characters; the list is valid only as long as they
// are.
std::vector<intptr_t> AddressList(const std::vector<HostString>& items) {
  std::vector<intptr_t> list;
  list.reserve(items.size());
  for (const HostString& item : items) list.push_back(Argument(item));
  return list;
}

void Zero(std::vector<ValueRecord>* values) {
  // An empty vector may have a null data pointer, which memset must not be given.
  if (!values->empty()) std::memset(values->data(), 0, values->size() * sizeof(ValueRecord));
}

// Only a start result of 1 lets the finish status decide. Started 1 with finish 5 gives a failure
// with status 5; started 0 with start status 8 and finish 0 gives a failure with status 8.
CallResult Outcome(int32_t started, int32_t startStatus, int32_t finishStatus) {
  if (started != 1) return {false, startStatus, finishStatus};
  return {finishStatus == 0, finishStatus, finishStatus};
}

int32_t Count(size_t n) { return static_cast<int32_t>(n); }

}  // namespace

std::string StatusName(int32_t status) {
  int count = 0;
  const velmo::StatusEntry* table = velmo::StatusTable(&count);
  for (int i = 0; i < count; ++i) {
    if (table[i].code == status) return table[i].name;
  }
  return "unknown";
}

std::string DescribeStatus(int32_t status) {
  return "status " + std::to_string(status) + " (" + StatusName(status) + ": " +
         velmo::StatusText(status) + ")";
}

// Status 0 can come with a failure when start refuses without setting a code. The finish is added
// only after a failed start, since otherwise both fields hold the same number.
std::string DescribeFailure(const CallResult& result) {
  std::string text =
      result.status != 0
          ? DescribeStatus(result.status)
          : "the driver reported a failure without a status code (see the trace log)";
  if (result.finishStatus != 0 && result.finishStatus != result.status) {
    text += "; the finish reported " + DescribeStatus(result.finishStatus);
  }
  return text;
}

DriverSession::~DriverSession() {
  if (open_) api_.close();
}

std::string DriverSession::Open(bool tcp, uint16_t timeoutMs) {
  OpenRecord record{};
  record.parameter = timeoutMs;
  const char* transport = tcp ? "TCP" : "UDP";
  velmo::WidenAscii(transport, record.transportName, std::size(record.transportName));
  // Zeroed first, so that it reads as an empty text if the driver writes nothing.
  HostChar version[16]{};
  int32_t status = 0;
  api_.open(0, &record, version, &status);
  open_ = true;
  return HostToUtf8(velmo::ViewOf(version));
}

CallResult DriverSession::ReadGroup(const HostString& station, const HostString& header,
                                    const std::vector<HostString>& items,
                                    std::vector<ValueRecord>* values) {
  std::vector<intptr_t> list = AddressList(items);
  values->resize(items.size());
  // A reused vector keeps its old records through resize; clearing them prevents earlier values
  // from passing for new ones.
  Zero(values);
  int32_t startStatus = 0;
  int32_t started = api_.readGroupStart(station.c_str(), header.c_str(), list.data(),
                                        Count(items.size()), &startStatus);
  int32_t finishStatus = 0;
  api_.readGroupFinish(values->data(), 0, &finishStatus);
  return Outcome(started, startStatus, finishStatus);
}

CallResult DriverSession::WriteItem(const HostString& station, const HostString& header,
                                    const HostString& item, ValueRecord* value) {
  int32_t startStatus = 0;
  int32_t started =
      api_.writeItemStart(station.c_str(), header.c_str(), Argument(item), value, &startStatus);
  int32_t finishStatus = 0;
  api_.writeItemFinish(&finishStatus);
  return Outcome(started, startStatus, finishStatus);
}

CallResult DriverSession::WriteGroup(const HostString& station, const HostString& header,
                                     const std::vector<HostString>& items,
                                     std::vector<ValueRecord>* values) {
  std::vector<intptr_t> list = AddressList(items);
  int32_t startStatus = 0;
  // The count comes from `items` alone, so `values` must hold at least as many records, in the
  // same order.
  int32_t started = api_.writeGroupStart(station.c_str(), header.c_str(), list.data(),
                                         values->data(), Count(items.size()), &startStatus);
  int32_t finishStatus = 0;
  api_.writeGroupFinish(&finishStatus);
  return Outcome(started, startStatus, finishStatus);
}

bool DriverSession::ValidTagAddress(const HostString& tag) {
  return api_.validAddressEx(Argument(tag)) == 1;
}

// Returns the driver's result unchanged; `header` and `item` are written only when it is 1.
int32_t DriverSession::SplitTagAddress(const HostString& tag, HostString* header,
                                       HostString* item) {
  HostChar headerText[hostsupport::kHeaderUnits]{};
  HostChar itemText[hostsupport::kItemUnits]{};
  int32_t result = api_.getHeaderAddress(Argument(tag), reinterpret_cast<intptr_t>(headerText),
                                         reinterpret_cast<intptr_t>(itemText), 0, 0, 0);
  if (result == 1) {
    // The buffers are the library's to fill; never read past them.
    headerText[hostsupport::kHeaderUnits - 1] = 0;
    // Ending both buffers by force keeps the conversions below inside them, even if the driver
    // filled them to the last unit.
    itemText[hostsupport::kItemUnits - 1] = 0;
    *header = HostString(velmo::ViewOf(headerText));
    *item = HostString(velmo::ViewOf(itemText));
  }
  return result;
}

// Uses the same entry point as SplitTagAddress, but with a second tag and zeros in place of the
// output buffers, so only the yes or no answer comes back.
bool DriverSession::ShareGroup(const HostString& tagA, const HostString& tagB) {
  return api_.getHeaderAddress(Argument(tagA), 0, 0, Argument(tagB), 0, 0) == 1;
}

int32_t DriverSession::ValueKindOfType(const HostString& typeName) {
  return api_.getType(0, typeName.c_str());
}

}  // namespace velmohost
