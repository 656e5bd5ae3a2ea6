#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/status_codes.h"
#include "host/support/support_status.h"

namespace {

using namespace hostsupport;

// A code missing from the table reaches the host as "unknown status"; two entries of one code
// or one name would show the wrong meaning.
TEST(SupportStatusTest, EveryRefusalHasItsOwnEntryInTheStatusTable) {
  const int32_t codes[] = {
      kSupportNullText,       kSupportEmptyText,        kSupportTextTooLong,
      kSupportUnknownDevice,  kSupportBadNumber,        kSupportNumberOverflow,
      kSupportBaseOutOfRange, kSupportDeviceOutOfRange, kSupportBadBit,
      kSupportBitNotAllowed,  kSupportBitMissing,       kSupportUnknownType,
      kSupportTypeNotAllowed, kSupportBadStringLength,  kSupportBadItemCount,
      kSupportNullItemList,   kSupportUnknownDriver,    kSupportNullArgument,
      kSupportBufferTooSmall, kSupportOutOfMemory,
  };
  int count = 0;
  const velmo::StatusEntry* table = velmo::StatusTable(&count);
  std::set<int32_t> tableCodes;
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(tableCodes.insert(table[i].code).second) << table[i].code;
    EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
  }
  for (int32_t code : codes) {
    EXPECT_GE(code, 100);
    EXPECT_EQ(tableCodes.count(code), 1u) << code;
    EXPECT_STRNE(velmo::StatusText(code), "unknown status") << code;
  }
}

}  // namespace
