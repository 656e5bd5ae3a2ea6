/*
 * Stores long texts behind value records through DrvSetLongText and checks how long the storage
 * lasts. A stored record turns into a text reference whose pointer leads to storage kept by the
 * library, not by the caller. The tests cover reuse of that storage for one record, the length
 * limit and storing again after DrvRelease.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/host_records.h"
#include "driver/support_library.h"
#include "host/support/support_status.h"
#include "tests/host/support/support_test_texts.h"

namespace {

using namespace hostsupport;
using supporttest::Narrow;
using supporttest::Text;

ValueRecord NoneRecord() {
  ValueRecord record{};
  record.kind = ValueKindNone;
  return record;
}

// The inner scope destroys the caller's text before the record is read, so keeping the caller's
// pointer would not do. A null text is stored as an empty one, whereas a null record is refused.
TEST(LongTextTest, TextBecomesATextRefToStorageThatOutlivesTheCaller) {
  ValueRecord record = NoneRecord();
  {
    Text text("a text longer than the record could hold in place");
    ASSERT_EQ(DrvSetLongText(&record, text.get()), 0);
  }
  EXPECT_EQ(record.kind, ValueKindTextRef);
  EXPECT_EQ(Narrow(record.value.textRef), "a text longer than the record could hold in place");

  ValueRecord empty = NoneRecord();
  EXPECT_EQ(DrvSetLongText(&empty, nullptr), 0);
  EXPECT_EQ(empty.kind, ValueKindTextRef);
  EXPECT_EQ(Narrow(empty.value.textRef), "");
  EXPECT_EQ(DrvSetLongText(nullptr, Text("x").get()), kSupportNullArgument);
}

// The storage must not move even when a text of 5 units gives way to one of 1024. Even steps store
// the long text and odd ones "short", so step 99 leaves "short".
TEST(LongTextTest, StorageIsReusedPerRecordAndKeptApartBetweenRecords) {
  ValueRecord records[2] = {NoneRecord(), NoneRecord()};
  ASSERT_EQ(DrvSetLongText(&records[0], Text("first").get()), 0);
  const HostChar* firstStorage = records[0].value.textRef;
  ASSERT_EQ(DrvSetLongText(&records[1], Text("other").get()), 0);
  // A scan that reads the same records again and again must not grow the store.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(
        DrvSetLongText(&records[0], Text(i % 2 ? "short" : std::string(1024, 'x').c_str()).get()),
        0);
    EXPECT_EQ(records[0].value.textRef, firstStorage);
  }
  EXPECT_EQ(Narrow(records[0].value.textRef), "short");
  EXPECT_EQ(Narrow(records[1].value.textRef), "other");
  EXPECT_NE(records[1].value.textRef, firstStorage);
}

TEST(LongTextTest, TextsAreBoundedAt1024Units) {
  ValueRecord record = NoneRecord();
  std::vector<HostChar> longest(1024 + 1, u'y');
  longest[1024] = 0;
  ASSERT_EQ(DrvSetLongText(&record, longest.data()), 0);
  EXPECT_EQ(Narrow(record.value.textRef), std::string(1024, 'y'));

  ValueRecord untouched = NoneRecord();
  std::vector<HostChar> tooLong(1025 + 1, u'z');
  tooLong[1025] = 0;
  EXPECT_EQ(DrvSetLongText(&untouched, tooLong.data()), kSupportTextTooLong);
  // A refused text leaves the record as it was, both kind and value.
  EXPECT_EQ(untouched.kind, ValueKindNone);
  EXPECT_EQ(untouched.value.integer, 0);
}

TEST(LongTextTest, ReleaseDropsTheStorageAndTextsCanBeStoredAgain) {
  ValueRecord record = NoneRecord();
  ASSERT_EQ(DrvSetLongText(&record, Text("before").get()), 0);
  EXPECT_EQ(DrvRelease(), 0);
  ASSERT_EQ(DrvSetLongText(&record, Text("after").get()), 0);
  EXPECT_EQ(Narrow(record.value.textRef), "after");
}

}  // namespace
