// Every data type written through the write entry points and read back through the read entry
// points, on a word row and on a double-word row, against a device memory over TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/driver_instance.h"
#include "driver/entry_points.h"
#include "driver/status_codes.h"
#include "tests/unit/services/service_fixture.h"

namespace velmo {
namespace {

using testing::IntegerValue;
using testing::Item;
using testing::RealOf;
using testing::RealValue;
using testing::TextValue;
using testing::Untouched;

constexpr HostChar kHeader[] = u"header";

// One list serves both as the input of the writes and as the expected result of the read, so each
// value has to survive the trip unchanged.
struct Tag {
  ItemRecord item;
  ValueRecord value;
};

// Its characters take one, two or three bytes in UTF-8, so a byte length mistaken for a character
// count changes the text read back.
const std::u16string kText = u"Gr\u00FC\u00DFe \u20AC";  // 12 bytes of UTF-8

// One tag of every data type, laid out on a word row and on a double-word row.
std::vector<Tag> TagsOf(bool doubleWords) {
  // On a word row `two` shifts whatever follows a two-word value: Int32 takes offsets 5-6, UInt32
  // 7-8, Float32 9-10 and the text starts at 11. On a double-word row they take 5, 6, 7 and 8.
  int32_t two = doubleWords ? 0 : 1;  // The second word of a two-word value.
  // Bit 20 exists only in a double word. 200 and 54321 exceed the signed range of their width, and
  // 3.25 is exact in 32 bits, so sign or rounding errors show. The text stays last because its
  // bytes run past the single offset its item names.
  std::vector<Tag> tags = {
      {Item(DataTypeBit, 0, 0, doubleWords ? 20 : 5), IntegerValue(1)},
      {Item(DataTypeInt8, 1, 1), IntegerValue(-5)},
      {Item(DataTypeUInt8, 2, 2), IntegerValue(200)},
      {Item(DataTypeInt16, 3, 3), IntegerValue(-12345)},
      {Item(DataTypeUInt16, 4, 4), IntegerValue(54321)},
      {Item(DataTypeInt32, 5, 5 + two), IntegerValue(-123456789)},
      {Item(DataTypeUInt32, 6 + two, 6 + 2 * two), IntegerValue(2000000000)},
      {Item(DataTypeFloat32, 7 + 2 * two, 7 + 3 * two), RealValue(3.25)},
      {Item(DataTypeString, 8 + 3 * two, 8 + 3 * two, 12, 12), TextValue(kText)},
  };
  return tags;
}

class RoundTripTest : public testing::ServiceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    testing::ServiceTest::SetUp();
    OpenDriverTcp();
    // `DeviceMemory` takes only ".U" with five-digit values for DM and only ".D" with ten-digit
    // values for TS. It refuses ST and RS on both, so the bit tag has to be written as part of a
    // whole element.
    fake::Support().nextDevice = GetParam() ? u"TS" : u"DM";
    fake::Support().nextBase = GetParam() ? 10 : 100;
    tags = TagsOf(GetParam());
  }

  // Needs the tags written beforehand. A failed ASSERT leaves only this helper, so callers make it
  // their last step.
  void ReadBackAndCheck() {
    fake::Support().nextItems.clear();
    for (const Tag& tag : tags) fake::Support().nextItems.push_back(tag.item);
    std::vector<ValueRecord> read(tags.size(), Untouched());
    ASSERT_EQ(UDrvReadGroupStartW(testing::kStation, kHeader, entries.data(),
                                  static_cast<int32_t>(tags.size()), &status),
              1);
    ASSERT_EQ(UDrvReadGroupFinishW(read.data(), 0, &status), 1);
    EXPECT_EQ(status, kStatusOk);
    for (size_t i = 0; i < tags.size(); ++i) {
      const ValueRecord& expected = tags[i].value;
      // A wrong kind stops here, before a member of `value` that doesn't belong to it is read.
      ASSERT_EQ(read[i].kind, expected.kind) << i;
      if (expected.kind == ValueKindReal) {
        EXPECT_DOUBLE_EQ(RealOf(read[i]), RealOf(expected)) << i;
      } else if (expected.kind == ValueKindText) {
        // Building strings compares the characters rather than the addresses.
        EXPECT_EQ(std::u16string(read[i].value.text), std::u16string(expected.value.text)) << i;
      } else {
        EXPECT_EQ(read[i].value.integer, expected.value.integer) << i;
      }
    }
    // Catches requests that the device memory could not parse and answered with "E1".
    EXPECT_TRUE(memory.errors.empty());
  }

  std::vector<Tag> tags;
  // Must hold at least as many entries as the largest group; the nine tags fit in 16.
  std::vector<intptr_t> entries = std::vector<intptr_t>(16, 0);
};

// Reading back only after the last write also exposes a write that spills over an earlier tag.
TEST_P(RoundTripTest, ItemWritesReadBack) {
  for (Tag& tag : tags) {
    fake::Support().nextItems = {tag.item};
    ASSERT_EQ(UDrvWriteItemStartW(testing::kStation, kHeader, 0, &tag.value, &status), 1);
    ASSERT_EQ(UDrvWriteItemFinish(&status), 1);
    ASSERT_EQ(status, kStatusOk);
  }
  ReadBackAndCheck();
}

// Items and values are filled in the same loop because the group call pairs them by index.
TEST_P(RoundTripTest, GroupWritesReadBack) {
  fake::Support().nextItems.clear();
  std::vector<ValueRecord> values;
  for (const Tag& tag : tags) {
    fake::Support().nextItems.push_back(tag.item);
    values.push_back(tag.value);
  }
  ASSERT_EQ(UDrvWriteGroupStartW(testing::kStation, kHeader, entries.data(), values.data(),
                                 static_cast<int32_t>(values.size()), &status),
            1);
  ASSERT_EQ(UDrvWriteGroupFinish(&status), 1);
  ASSERT_EQ(status, kStatusOk);
  ReadBackAndCheck();
}

TEST_P(RoundTripTest, LongTextsGoThroughTheSupportLibrary) {
  // Whole six-character pieces are added, ending at 34 * 6 = 204 characters, or 238 bytes of
  // UTF-8, within the item's 400.
  std::u16string text;
  while (text.size() < 200) text += u"\u00C4rger-";
  ItemRecord item = Item(DataTypeString, 0, 0, 400, 400);
  ValueRecord value = testing::TextRefValue(text.c_str());
  fake::Support().nextItems = {item};
  ASSERT_EQ(UDrvWriteItemStartW(testing::kStation, kHeader, 0, &value, &status), 1);
  ValueRecord read = Untouched();
  ASSERT_EQ(UDrvReadGroupStartW(testing::kStation, kHeader, entries.data(), 1, &status), 1);
  ASSERT_EQ(UDrvReadGroupFinishW(&read, 0, &status), 1);
  // Exactly one long text is expected after both the write and the read; the size is asserted
  // before indexing.
  ASSERT_EQ(fake::Support().longTexts.size(), 1u);
  EXPECT_EQ(fake::Support().longTexts[0], text);
}

// Runs every test twice, false on DM and true on TS.
INSTANTIATE_TEST_SUITE_P(Services, RoundTripTest, ::testing::Values(false, true),
                         [](const auto& param) {
                           return std::string(param.param ? "DoubleWordRow" : "WordRow");
                         });

}  // namespace
}  // namespace velmo
