/*
 * Fills a group descriptor from a station text, a header text and a list of item address texts,
 * and checks the records that result. The fixture registers with the support library and keeps the
 * descriptor pointer that registration hands out. Fills return just a status, so the tests read
 * the outcome through that pointer. Tables drive the accepted, refused and refilled cases, while
 * separate tests cover item counts, text lengths, rewritten buffers and registration. Since one
 * descriptor serves successive fills, many checks depend on what the fill before left in it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/host_records.h"
#include "driver/support_library.h"
#include "host/support/support_status.h"
#include "tests/host/support/support_test_texts.h"

namespace {

using namespace hostsupport;
using supporttest::ItemList;
using supporttest::Narrow;
using supporttest::Text;

// SetUp registers anew for each test and no TearDown releases, so a test must not count on
// starting with an empty group. Tests that care about leftovers make a known fill first.
class GroupFillTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use descriptor_
  // without checking it for null.
  void SetUp() override {
    void* slot = nullptr;
    ASSERT_EQ(DrvRegister(Text("VELMO").get(), &slot), 0);
    descriptor_ = static_cast<GroupDescriptor*>(slot);
    ASSERT_NE(descriptor_, nullptr);
  }

  // The temporary Text objects live until the end of the return statement, so their pointers hold
  // for the whole call but not after it. The list's texts belong to the caller's ItemList in the
  // same way.
  int32_t Fill(const char* header, const ItemList& items) {
    return DrvFillGroup(Text("10.0.0.5:8501").get(), Text(header).get(), items.data(),
                        items.size());
  }

  // A group counts as empty when its name starts with NUL and both base number and item count are
  // 0. The item records are left out, because with a count of 0 none of them belongs to the group.
  void ExpectEmptyGroup() const {
    EXPECT_EQ(descriptor_->deviceName[0], 0);
    EXPECT_EQ(descriptor_->baseNumber, 0);
    EXPECT_EQ(descriptor_->itemCount, 0);
  }

  // Borrowed from the library through DrvRegister; the fixture does not free it.
  GroupDescriptor* descriptor_ = nullptr;
};

// One header and one item with the record they must produce. Numbers are expected by value, so the
// hexadecimal "B1A0" gives base 0x1A0. subAddress holds the bit number ("5.15" gives 15) or the
// string length ("8:String(20)" gives 20). A string keeps lastOffset equal to offset, although it
// takes more words: 4096 characters from DM97952 fill 2048 words at two to a word and end exactly
// at DM99999.
struct GoodCase {
  const char* header;
  const char* item;
  const char* device;
  int32_t base;
  int32_t dataType;
  int32_t offset;
  int32_t lastOffset;
  int32_t subAddress;  // textLength is the same for strings and 0 otherwise.
};

// Every device type and every data type, the defaults of each unit, the span of two-word types
// on word devices (and not on double-word devices), bits and string lengths at their limits.
const GoodCase kGoodCases[] = {
    {"R100", "5", "R", 100, DataTypeUInt16, 5, 5, 0},
    {"R100", "5.15", "R", 100, DataTypeBit, 5, 5, 15},
    {"R0", "9999:Int16", "R", 0, DataTypeInt16, 9999, 9999, 0},
    {"B1A0", "1F.3", "B", 0x1A0, DataTypeBit, 0x1F, 0x1F, 3},
    {"B1a0", "0:Int32", "B", 0x1A0, DataTypeInt32, 0, 1, 0},
    {"BA0", "a", "B", 0xA0, DataTypeUInt16, 10, 10, 0},
    {"MR20", "3:Int16", "MR", 20, DataTypeInt16, 3, 3, 0},
    {"LR0", "0.7", "LR", 0, DataTypeBit, 0, 0, 7},
    {"CR10", "2:UInt8", "CR", 10, DataTypeUInt8, 2, 2, 0},
    {"VBF0", "A:Int8", "VB", 0xF0, DataTypeInt8, 10, 10, 0},
    {"T5", "0", "T", 5, DataTypeBit, 0, 0, 0},
    {"C12", "1:Bit", "C", 12, DataTypeBit, 1, 1, 0},
    {"CTC3", "0", "CTC", 3, DataTypeBit, 0, 0, 0},
    {"TS10", "2", "TS", 10, DataTypeUInt32, 2, 2, 0},
    {"CS0", "0:Int32", "CS", 0, DataTypeInt32, 0, 0, 0},
    {"TC7", "0:Float32", "TC", 7, DataTypeFloat32, 0, 0, 0},
    {"CC1", "0.31", "CC", 1, DataTypeBit, 0, 0, 31},
    {"DM00100", "0", "DM", 100, DataTypeUInt16, 0, 0, 0},
    {"DM100", "2:Int32", "DM", 100, DataTypeInt32, 2, 3, 0},
    {"DM100", "4:UInt32", "DM", 100, DataTypeUInt32, 4, 5, 0},
    {"DM100", "6:Float32", "DM", 100, DataTypeFloat32, 6, 7, 0},
    {"DM100", "8:String(20)", "DM", 100, DataTypeString, 8, 8, 20},
    {"DM0", "0:String(1)", "DM", 0, DataTypeString, 0, 0, 1},
    {"DM0", "97952:String(4096)", "DM", 0, DataTypeString, 97952, 97952, 4096},
    {"DM99998", "0:Int32", "DM", 99998, DataTypeInt32, 0, 1, 0},
    {"EM99999", "0", "EM", 99999, DataTypeUInt16, 0, 0, 0},
    {"FM0", "1:UInt8", "FM", 0, DataTypeUInt8, 1, 1, 0},
    {"ZF999999", "0", "ZF", 999999, DataTypeUInt16, 0, 0, 0},
    {"TM0", "9999", "TM", 0, DataTypeUInt16, 9999, 9999, 0},
    {"CM10", "0.15", "CM", 10, DataTypeBit, 0, 0, 15},
    {"W1F0", "F:Int32", "W", 0x1F0, DataTypeInt32, 15, 16, 0},
    {"VM123456", "0:Int16", "VM", 123456, DataTypeInt16, 0, 0, 0},
    {"Z12", "0:Int32", "Z", 12, DataTypeInt32, 0, 0, 0},
    {"TRM0", "7", "TRM", 0, DataTypeUInt32, 7, 7, 0},
    {"CTH1", "0:UInt32", "CTH", 1, DataTypeUInt32, 0, 0, 0},
    {"TS9999", "0:Float32", "TS", 9999, DataTypeFloat32, 0, 0, 0},
};

// The rows share one descriptor, so a row also shows up leftovers of the row before. After the
// 4096-character string, for example, the next row "0:Int32" must read a textLength of 0 again.
TEST_F(GroupFillTest, GoodAddressesFillTheRecordsTheDriverReads) {
  for (const GoodCase& c : kGoodCases) {
    SCOPED_TRACE(std::string(c.header) + " " + c.item);
    // Fatal, because after a refused fill the checks below would compare a record that does not
    // come from this row.
    ASSERT_EQ(Fill(c.header, ItemList{c.item}), 0);
    EXPECT_EQ(Narrow(descriptor_->deviceName), c.device);
    EXPECT_EQ(descriptor_->baseNumber, c.base);
    EXPECT_EQ(descriptor_->itemCount, 1);
    EXPECT_EQ(descriptor_->groupType, c.dataType);
    const ItemRecord& item = descriptor_->items[0];
    EXPECT_EQ(item.dataType, c.dataType);
    EXPECT_EQ(item.offset, c.offset);
    EXPECT_EQ(item.lastOffset, c.lastOffset);
    EXPECT_EQ(item.subAddress, c.subAddress);
    // A string's length is expected in both fields, while a bit number stays in subAddress alone:
    // "0:String(1)" gives 1 and 1, "5.15" gives 15 and 0.
    EXPECT_EQ(item.textLength, c.dataType == DataTypeString ? c.subAddress : 0);
    // Compared as vectors so that a failure prints the bytes instead of a pointer.
    EXPECT_EQ(std::vector<uint8_t>(item.reserved, item.reserved + sizeof(item.reserved)),
              std::vector<uint8_t>(sizeof(item.reserved), 0));
    // The address check must agree with the fill: 1 for the texts accepted here, 0 for those in
    // kBadCases. It takes header and item as integers that hold pointers, hence arg() in place of
    // get().
    EXPECT_EQ(DrvValidAddress(Text("VELMO").get(), Text(c.header).arg(), Text(c.item).arg()), 1);
  }
}

// A header and item that must be refused with exactly this code, so a row also fixes which of
// several possible complaints is reported.
struct BadCase {
  const char* header;  // nullptr: a null text.
  const char* item;
  int32_t code;
};

// Some rows sit one step past a limit. "4294967295" still fits 32 unsigned bits and is merely out
// of range, while "4294967296" overflows. "0:Int32" on DM99999 needs a second word at 100000.
// "0:String(21)" on DM99990 needs 11 words, the last again at 100000. The number base follows the
// device: "1A" is bad on DM, although B takes "1F".
const BadCase kBadCases[] = {
    {nullptr, "0", kSupportNullText},
    {"", "0", kSupportEmptyText},
    {"DM0", nullptr, kSupportNullText},
    {"DM0", "", kSupportEmptyText},
    {"dm100", "0", kSupportUnknownDevice},
    {"XY1", "0", kSupportUnknownDevice},
    {"CT5", "0", kSupportUnknownDevice},
    {"DMA0", "0", kSupportUnknownDevice},
    {"100", "0", kSupportUnknownDevice},
    {" DM100", "0", kSupportUnknownDevice},
    {"DM", "0", kSupportBadNumber},
    {"DM10A", "0", kSupportBadNumber},
    {"DM-1", "0", kSupportBadNumber},
    {"DM100 ", "0", kSupportBadNumber},
    {"DM4294967296", "0", kSupportNumberOverflow},
    {"DM100000", "0", kSupportBaseOutOfRange},
    {"CR100", "0", kSupportBaseOutOfRange},
    {"B1000", "0", kSupportBaseOutOfRange},
    {"DM99999", "1", kSupportDeviceOutOfRange},
    {"DM99999", "0:Int32", kSupportDeviceOutOfRange},
    {"DM99990", "0:String(21)", kSupportDeviceOutOfRange},
    {"W0", "10000", kSupportDeviceOutOfRange},
    {"DM0", "4294967295", kSupportDeviceOutOfRange},
    {"DM0", "4294967296", kSupportNumberOverflow},
    {"DM0", "x", kSupportBadNumber},
    {"DM0", "1x", kSupportBadNumber},
    {"DM0", "-1", kSupportBadNumber},
    {"DM0", "1A", kSupportBadNumber},
    {"B0", "G", kSupportBadNumber},
    {"DM0", "1.", kSupportBadBit},
    {"DM0", "1.16", kSupportBadBit},
    {"TS0", "0.32", kSupportBadBit},
    {"DM0", "1.3x", kSupportBadBit},
    {"T0", "0.0", kSupportBitNotAllowed},
    {"DM0", "1.3:Int16", kSupportBitNotAllowed},
    {"DM0", "1:Bit", kSupportBitMissing},
    {"DM0", "1:int16", kSupportUnknownType},
    {"DM0", "1:", kSupportUnknownType},
    {"DM0", "1:Double", kSupportUnknownType},
    {"T0", "0:Int16", kSupportTypeNotAllowed},
    {"CTC0", "0:String(2)", kSupportTypeNotAllowed},
    {"DM0", "1:String", kSupportBadStringLength},
    {"DM0", "1:String(0)", kSupportBadStringLength},
    {"DM0", "1:String(4097)", kSupportBadStringLength},
    {"DM0", "1:String(20", kSupportBadStringLength},
    {"DM0", "1:String(2x)", kSupportBadStringLength},
};

TEST_F(GroupFillTest, BadTextsAreRefusedWithTheirCodeAndLeaveAnEmptyGroup) {
  for (const BadCase& c : kBadCases) {
    // Building a std::string from a null pointer is undefined, so null texts get a printable name
    // here.
    SCOPED_TRACE(std::string(c.header ? c.header : "(null)") + " " + (c.item ? c.item : "(null)"));
    // Gives the group two items first, so that an empty group afterwards proves that the refusal
    // cleared it.
    ASSERT_EQ(Fill("DM100", ItemList{"0", "1"}), 0);
    // The item under test comes second, after a valid "0", so a refusal must also discard an item
    // that was already good. A null item becomes an entry of 0 in the list.
    EXPECT_EQ(Fill(c.header, ItemList{"0", c.item}), c.code);
    ExpectEmptyGroup();
    EXPECT_EQ(DrvValidAddress(Text("VELMO").get(), Text(c.header).arg(), Text(c.item).arg()), 0);
  }
}

// Four different data types share the group, yet groupType must equal that of item 0.
TEST_F(GroupFillTest, GroupOfSeveralItemsTakesItsTypeFromItemZero) {
  ASSERT_EQ(Fill("DM100", ItemList{"0:Float32", "2", "3.4", "10:String(5)"}), 0);
  ASSERT_EQ(descriptor_->itemCount, 4);
  EXPECT_EQ(descriptor_->groupType, DataTypeFloat32);
  // Data type, offset and last offset of each item. "0:Float32" covers words 0 and 1, so its last
  // offset is 1.
  const int32_t expected[][3] = {{DataTypeFloat32, 0, 1},
                                 {DataTypeUInt16, 2, 2},
                                 {DataTypeBit, 3, 3},
                                 {DataTypeString, 10, 10}};
  for (int i = 0; i < 4; ++i) {
    const ItemRecord& item = descriptor_->items[i];
    EXPECT_EQ(item.dataType, expected[i][0]) << i;
    EXPECT_EQ(item.offset, expected[i][1]) << i;
    EXPECT_EQ(item.lastOffset, expected[i][2]) << i;
  }
}

// A count of 0 needs no list and still fills in the header. A null list is refused once the count
// is 1, and counts are accepted up to 4096.
TEST_F(GroupFillTest, ItemCountsAndListsAtTheirLimits) {
  Text station("st");
  Text header("DM7");
  // Leaves base number 0 and one item behind, so that the 7 and the 0 expected next must come from
  // the new fill.
  ASSERT_EQ(Fill("DM0", ItemList{"1"}), 0);
  EXPECT_EQ(DrvFillGroup(station.get(), header.get(), nullptr, 0), 0);
  EXPECT_EQ(Narrow(descriptor_->deviceName), "DM");
  EXPECT_EQ(descriptor_->baseNumber, 7);
  EXPECT_EQ(descriptor_->itemCount, 0);

  EXPECT_EQ(DrvFillGroup(station.get(), header.get(), nullptr, 1), kSupportNullItemList);
  ItemList one{"1"};
  EXPECT_EQ(DrvFillGroup(station.get(), header.get(), one.data(), -1), kSupportBadItemCount);

  Text zero("0");
  // The entries all point at the one text "0", so zero has to stay alive as long as the list is in
  // use.
  std::vector<intptr_t> many(4097, zero.arg());
  EXPECT_EQ(DrvFillGroup(station.get(), header.get(), many.data(), 4097), kSupportBadItemCount);
  // The same list passes with the count lowered by one, so the limit applies to the count
  // argument. Index 4095 below is the last record in use.
  ASSERT_EQ(DrvFillGroup(station.get(), header.get(), many.data(), 4096), 0);
  EXPECT_EQ(descriptor_->itemCount, 4096);
  EXPECT_EQ(descriptor_->items[4095].offset, 0);
}

// The station is refused for being null but not for being empty or unfamiliar, unlike header and
// item, where an empty text gives kSupportEmptyText.
TEST_F(GroupFillTest, OnlyANullStationIsRefused) {
  ItemList items{"0"};
  EXPECT_EQ(DrvFillGroup(nullptr, Text("DM0").get(), items.data(), 1), kSupportNullText);
  ExpectEmptyGroup();
  EXPECT_EQ(DrvFillGroup(Text("").get(), Text("DM0").get(), items.data(), 1), 0);
  EXPECT_EQ(DrvFillGroup(Text("no station at all").get(), Text("DM0").get(), items.data(), 1), 0);
}

TEST_F(GroupFillTest, TextsAreBoundedAndNeverReadPastTheirEnd) {
  // Exactly sized buffers, so that a read past the NUL is caught by the address sanitizer.
  auto textOf = [](size_t units, char fill) {
    // One element more than the text has units, for the NUL and nothing after it.
    std::vector<HostChar> text(units + 1, static_cast<HostChar>(fill));
    text[0] = u'D';
    text[1] = u'M';
    text[units] = 0;
    return text;
  };
  ItemList items{"0"};
  // "DM" and 1021 zeros make 1023 units. Leading zeros count towards the length but not the value,
  // so this is a valid address; one more zero is refused for its length alone.
  std::vector<HostChar> longest = textOf(1023, '0');
  EXPECT_EQ(DrvFillGroup(Text("st").get(), longest.data(), items.data(), 1), 0);
  std::vector<HostChar> tooLong = textOf(1024, '0');
  EXPECT_EQ(DrvFillGroup(Text("st").get(), tooLong.data(), items.data(), 1), kSupportTextTooLong);

  std::vector<HostChar> longItem(1024 + 1, u'0');
  longItem[1024] = 0;
  // The entry holds just the address, so longItem must outlive the call.
  intptr_t entry = reinterpret_cast<intptr_t>(longItem.data());
  EXPECT_EQ(DrvFillGroup(Text("st").get(), Text("DM0").get(), &entry, 1), kSupportTextTooLong);
}

// A second fill and the records it must leave. Rows with fewer than three items leave the rest of
// expected zero, and the test does not read it.
struct RefillCase {
  const char* name;
  const char* header;
  ItemList items;
  const char* device;
  int32_t expected[3][4];  // dataType, offset, lastOffset, subAddress of each item.
};

// A group is first filled from "DM0" with {"0", "2:Int32", "5.3"}; every refill must describe its
// own texts, whatever the records kept from the first fill.
const RefillCase kRefillCases[] = {
    {"same texts",
     "DM0",
     {"0", "2:Int32", "5.3"},
     "DM",
     {{DataTypeUInt16, 0, 0, 0}, {DataTypeInt32, 2, 3, 0}, {DataTypeBit, 5, 5, 3}}},
    {"one item changed",
     "DM0",
     {"0", "2:Float32", "5.3"},
     "DM",
     {{DataTypeUInt16, 0, 0, 0}, {DataTypeFloat32, 2, 3, 0}, {DataTypeBit, 5, 5, 3}}},
    {"header of a double-word device",
     "TS0",
     {"0", "2:Int32", "5.3"},
     "TS",
     {{DataTypeUInt32, 0, 0, 0}, {DataTypeInt32, 2, 2, 0}, {DataTypeBit, 5, 5, 3}}},
    {"items swapped",
     "DM0",
     {"5.3", "2:Int32", "0"},
     "DM",
     {{DataTypeBit, 5, 5, 3}, {DataTypeInt32, 2, 3, 0}, {DataTypeUInt16, 0, 0, 0}}},
    {"a longer text that starts with the kept one",
     "DM0",
     {"01", "2:Int32", "5.3"},
     "DM",
     {{DataTypeUInt16, 1, 1, 0}, {DataTypeInt32, 2, 3, 0}, {DataTypeBit, 5, 5, 3}}},
    {"fewer items",
     "DM0",
     {"0", "7"},
     "DM",
     {{DataTypeUInt16, 0, 0, 0}, {DataTypeUInt16, 7, 7, 0}}},
};

// Each row starts from the same first fill, so what could be wrongly kept is known. The row with
// "TS0" repeats the item texts, but "0" must turn from UInt16 into UInt32 and "2:Int32" must end
// at 2 instead of 3, so a record depends on the header as well as on its own text.
TEST_F(GroupFillTest, RefilledGroupDescribesItsOwnTexts) {
  for (const RefillCase& c : kRefillCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Fill("DM0", ItemList{"0", "2:Int32", "5.3"}), 0);
    ASSERT_EQ(Fill(c.header, c.items), 0);
    EXPECT_EQ(Narrow(descriptor_->deviceName), c.device);
    // Fatal, because the loop below reads as many records as the row has items.
    ASSERT_EQ(descriptor_->itemCount, c.items.size());
    EXPECT_EQ(descriptor_->groupType, c.expected[0][0]);
    for (int32_t i = 0; i < c.items.size(); ++i) {
      const ItemRecord& item = descriptor_->items[i];
      EXPECT_EQ(item.dataType, c.expected[i][0]) << i;
      EXPECT_EQ(item.offset, c.expected[i][1]) << i;
      EXPECT_EQ(item.lastOffset, c.expected[i][2]) << i;
      EXPECT_EQ(item.subAddress, c.expected[i][3]) << i;
    }
  }
}

// The buffers keep their addresses while their contents change, so a fill that compared pointers
// instead of characters would return the old record: offset 4 where 6 is due.
TEST_F(GroupFillTest, RefillReadsTextsRewrittenInTheSameBuffers) {
  HostChar header[] = u"DM0";
  HostChar item[] = u"4";
  intptr_t entry = reinterpret_cast<intptr_t>(item);
  Text station("st");
  ASSERT_EQ(DrvFillGroup(station.get(), header, &entry, 1), 0);
  item[0] = u'6';
  ASSERT_EQ(DrvFillGroup(station.get(), header, &entry, 1), 0);
  EXPECT_EQ(descriptor_->items[0].offset, 6);
  header[2] = u'9';
  ASSERT_EQ(DrvFillGroup(station.get(), header, &entry, 1), 0);
  EXPECT_EQ(descriptor_->baseNumber, 9);
  // A refused item empties the group; the same texts again are parsed, not taken as kept.
  item[0] = u'?';
  // The kind of refusal does not matter here, just that it empties the group.
  EXPECT_NE(DrvFillGroup(station.get(), header, &entry, 1), 0);
  ExpectEmptyGroup();
  item[0] = u'6';
  ASSERT_EQ(DrvFillGroup(station.get(), header, &entry, 1), 0);
  // A NUL in the first unit turns the item into an empty text at the same address.
  item[0] = 0;
  EXPECT_EQ(DrvFillGroup(station.get(), header, &entry, 1), kSupportEmptyText);
  item[0] = u'6';
  ASSERT_EQ(DrvFillGroup(station.get(), header, &entry, 1), 0);
  EXPECT_EQ(descriptor_->itemCount, 1);
  EXPECT_EQ(descriptor_->items[0].offset, 6);
}

// A null driver name counts as an unknown driver, not as a null argument, and failed registrations
// leave the slot as it was. DrvRelease empties the group, but descriptor_ is still read
// afterwards, so the descriptor's memory has to remain valid.
TEST_F(GroupFillTest, RegistrationChecksItsArguments) {
  void* slot = nullptr;
  EXPECT_EQ(DrvRegister(Text("VELMO").get(), nullptr), kSupportNullArgument);
  EXPECT_EQ(DrvRegister(Text("OTHER").get(), &slot), kSupportUnknownDriver);
  EXPECT_EQ(DrvRegister(nullptr, &slot), kSupportUnknownDriver);
  EXPECT_EQ(slot, nullptr);
  ASSERT_EQ(Fill("DM5", ItemList{"1"}), 0);
  EXPECT_EQ(DrvRelease(), 0);
  ExpectEmptyGroup();
}

}  // namespace
