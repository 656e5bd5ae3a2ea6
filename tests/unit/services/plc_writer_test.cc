/*
 * Checks that PLCWriter turns one item and its value into the right requests, and that it refuses
 * bad items without sending one. Write wraps the item in a group of its own and passes it to
 * WriteItem; the tests then compare the shared status, the recorded requests and the words in the
 * fake memory. Bits of data words need a read before the write, so some tests set up memory or let
 * that read fail. One test sends texts through the writer and back through a PLCReader on the same
 * connection object.
 */
#include "services/plc_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/status_codes.h"
#include "services/plc_reader.h"
#include "tests/unit/services/service_fixture.h"

namespace velmo {
namespace {

using testing::Group;
using testing::IntegerValue;
using testing::Item;
using testing::NoValue;
using testing::RealValue;
using testing::TextRefValue;
using testing::TextValue;

class WriterTest : public testing::ServiceTest {
 protected:
  // Item and value are taken by value, so the address given to WriteItem is that of a local copy
  // and the const test cases stay as they are.
  bool Write(const char16_t* device, int32_t base, ItemRecord item, ValueRecord value) {
    Group group(device, base, {item});
    return writer.WriteItem(testing::kStation, group.get(), &value, &status);
  }

  PLCWriter writer{&plc};
};

struct WriteCase {
  const char* name;
  const char16_t* device;
  // For relays this is the channel, and the item's bit number follows it: R 12 with bit 3 gives
  // R01203. Bits past 15 go on into the next channel, so MR 12 with bit 17 is MR01301.
  int32_t base;
  ItemRecord item;
  ValueRecord value;
  // Small signed numbers are sign-extended to the width of the device: Int8 -2 is 65534 on DM, and
  // Int16 -1 is 4294967295 on TS. A string is filled with zeros up to its length: "HEL" with
  // length 5 takes three words, 0x4845 = 18501, 0x4C00 = 19456 and 0.
  std::vector<std::string> requests;
};

class WriteItemTest : public WriterTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteItemTest, WritesTheItemWithTheseRequests) {
  const WriteCase& c = GetParam();
  OpenTcp();
  EXPECT_TRUE(Write(c.device, c.base, c.item, c.value));
  EXPECT_EQ(status, kStatusOk);
  EXPECT_EQ(Requests(), c.requests);
  EXPECT_TRUE(memory.errors.empty());
}

// The device decides the command, not only the type: an Int16 written to the counter C100 goes out
// as a reset. A bit of a data word has no command of its own, so its word is read, changed and
// written back. On TS a device has 32 bits, so bit 33 is bit 1 of TS1 and is written as 2.
INSTANTIATE_TEST_SUITE_P(
    Writer, WriteItemTest,
    ::testing::Values(
        WriteCase("Int16", u"DM", 200, Item(DataTypeInt16, 0, 0), IntegerValue(-1),
                  {"WRS DM00200.U 0001 65535"}),
        WriteCase("UInt16", u"DM", 200, Item(DataTypeUInt16, 0, 0), IntegerValue(1234),
                  {"WRS DM00200.U 0001 01234"}),
        WriteCase("Int8", u"DM", 200, Item(DataTypeInt8, 0, 0), IntegerValue(-2),
                  {"WRS DM00200.U 0001 65534"}),
        WriteCase("UInt8", u"DM", 200, Item(DataTypeUInt8, 0, 0), IntegerValue(200),
                  {"WRS DM00200.U 0001 00200"}),
        WriteCase("Int32TakesTwoWords", u"DM", 300, Item(DataTypeInt32, 0, 0), IntegerValue(74565),
                  {"WRS DM00300.U 0002 09029 00001"}),
        WriteCase("UInt32TakesTwoWords", u"DM", 300, Item(DataTypeUInt32, 0, 1), IntegerValue(-1),
                  {"WRS DM00300.U 0002 65535 65535"}),
        WriteCase("Float32TakesTwoWords", u"DM", 400, Item(DataTypeFloat32, 0, 1), RealValue(1.5),
                  {"WRS DM00400.U 0002 00000 16320"}),
        WriteCase("Int16OnADoubleWordRow", u"TS", 3, Item(DataTypeInt16, 0, 0), IntegerValue(-1),
                  {"WRS TS0003.D 001 4294967295"}),
        WriteCase("Int32OnADoubleWordRow", u"TS", 3, Item(DataTypeInt32, 0, 0), IntegerValue(500),
                  {"WRS TS0003.D 001 0000000500"}),
        WriteCase("Float32OnADoubleWordRow", u"TS", 3, Item(DataTypeFloat32, 0, 0), RealValue(1.5),
                  {"WRS TS0003.D 001 1069547520"}),
        WriteCase("StringFilledToItsLength", u"DM", 100, Item(DataTypeString, 0, 0, 5, 5),
                  TextValue(u"HEL"), {"WRS DM00100.U 0003 18501 19456 00000"}),
        WriteCase("StringCountOfADoubleWordRow", u"TS", 0, Item(DataTypeString, 0, 0, 8, 8),
                  TextValue(u"ABCDEFGH"), {"WRS TS0000.D 002 1094861636 1162233672"}),
        WriteCase("SetContact", u"T", 12, Item(DataTypeBit, 0, 0), IntegerValue(1), {"ST T0012"}),
        WriteCase("ResetCounter", u"C", 100, Item(DataTypeInt16, 0, 0), IntegerValue(0),
                  {"RS C0100"}),
        WriteCase("SetRelay", u"R", 12, Item(DataTypeBit, 0, 0, 3), IntegerValue(1), {"ST R01203"}),
        WriteCase("ResetRelayOfAHexChannel", u"B", 0x1A, Item(DataTypeBit, 0, 0, 11),
                  IntegerValue(0), {"RS B01AB"}),
        WriteCase("RelayBitCountsOnIntoTheNextChannel", u"MR", 12, Item(DataTypeBit, 0, 0, 17),
                  RealValue(1.0), {"ST MR01301"}),
        WriteCase("BitOfADataWordIsReadThenWritten", u"DM", 50, Item(DataTypeBit, 0, 0, 0),
                  IntegerValue(1), {"RDS DM00050.U 0001", "WRS DM00050.U 0001 00001"}),
        WriteCase("BitOfADoubleWordCountsOnIntoTheNextDevice", u"TS", 0,
                  Item(DataTypeBit, 0, 0, 33), IntegerValue(1),
                  {"RDS TS0001.D 001", "WRS TS0001.D 001 0000000002"})),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WriterTest, ABitWriteKeepsTheOtherBitsOfItsWord) {
  OpenTcp();
  // Bit 0 turns 0x80F0 into 0x80F1, and clearing bit 15 then leaves 0x00F1. A write that did not
  // start from the word it had just read would lose the F0 in the middle.
  memory.at("DM", 50) = 0x80F0;
  ASSERT_TRUE(Write(u"DM", 50, Item(DataTypeBit, 0, 0, 0), IntegerValue(1)));
  EXPECT_EQ(memory.at("DM", 50), 0x80F1u);
  ASSERT_TRUE(Write(u"DM", 50, Item(DataTypeBit, 0, 0, 15), IntegerValue(0)));
  EXPECT_EQ(memory.at("DM", 50), 0x00F1u);
  memory.at("TS", 7) = 0xFFFFFFFF;
  ASSERT_TRUE(Write(u"TS", 7, Item(DataTypeBit, 0, 0, 31), IntegerValue(0)));
  EXPECT_EQ(memory.at("TS", 7), 0x7FFFFFFFu);
  EXPECT_TRUE(memory.errors.empty());
}

TEST_F(WriterTest, ABitWriteWhoseReadFailsWritesNothing) {
  OpenTcp();
  // Request 0 is the read that comes before the write. Without its word the other 15 bits are
  // unknown, so no WRS may follow.
  memory.failing = {0};
  EXPECT_FALSE(Write(u"DM", 50, Item(DataTypeBit, 0, 0, 4), IntegerValue(1)));
  EXPECT_EQ(status, kStatusTcpSendFailed);
  EXPECT_EQ(Requests(), std::vector<std::string>{"RDS DM00050.U 0001"});
}

TEST_F(WriterTest, StringsComeBackAsWritten) {
  OpenTcp();
  PLCReader reader(&plc);
  // Ends in a character outside the basic plane, which takes two char16_t units; the conversion
  // must not break such a pair.
  std::u16string shortText = u"Gr\u00FC\u00DFe \u20AC \U0001F600";
  std::u16string longText;
  while (longText.size() < 300) longText += u"Stra\u00DFe-";
  struct Case {
    const char* name;
    std::u16string text;
    ValueRecord value;
    int32_t length;
  } cases[] = {
      {"ShortNonAscii", shortText, TextValue(shortText), 40},
      {"LongThroughTextRef", longText, TextRefValue(longText.c_str()), 400},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the count of 1 below speaks of this case alone.
    fake::Support().longTexts.clear();
    ItemRecord item = Item(DataTypeString, 0, 0, c.length, c.length);
    ASSERT_TRUE(Write(u"DM", 100, item, c.value)) << c.name;
    Group group(u"DM", 100, {item});
    ASSERT_TRUE(reader.StartRead(testing::kStation, group.get(), &status)) << c.name;
    ValueRecord read = testing::Untouched();
    reader.FinishRead(group.get(), &read, &status, false);
    // A text can come back in two ways: within the record, or as a long text that the fake support
    // records.
    if (read.kind == ValueKindText) {
      EXPECT_EQ(std::u16string(read.value.text), c.text) << c.name;
    } else {
      ASSERT_EQ(fake::Support().longTexts.size(), 1u) << c.name;
      EXPECT_EQ(fake::Support().longTexts[0], c.text) << c.name;
    }
  }
  EXPECT_TRUE(memory.errors.empty());
}

TEST_F(WriterTest, AStringTooLongForOneRequestGoesOutInConsecutiveSlices) {
  OpenTcp();
  std::u16string text(1000, u'a');
  ASSERT_TRUE(Write(u"DM", 0, Item(DataTypeString, 0, 0, 1000, 1000), TextRefValue(text.c_str())));
  std::vector<std::string> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].substr(0, 19), "WRS DM00000.U 0338 ");
  // 1000 characters make 500 words, sent as 338 and 162. The second slice starts at DM338, so the
  // text has neither a gap nor an overlap.
  EXPECT_EQ(requests[1].substr(0, 19), "WRS DM00338.U 0162 ");
  for (uint32_t word = 0; word < 500; ++word) ASSERT_EQ(memory.at("DM", word), 0x6161u) << word;
  EXPECT_TRUE(memory.errors.empty());
}

struct ItemRefusalCase {
  const char* name;
  const char16_t* device;
  ItemRecord item;
  ValueRecord value;
  // kStatusOk for an unsupported type, where only the false result and the trace tell of the
  // refusal. A negative bit number and a length of 5000 are out of range: the writer refuses such
  // a length, while the reader cuts an oversized one.
  int32_t status;
  std::vector<std::string> trace;
};

class ItemRefusalTest : public WriterTest, public ::testing::WithParamInterface<ItemRefusalCase> {};

TEST_P(ItemRefusalTest, RefusesWithoutSendingAfterTheStationLookup) {
  const ItemRefusalCase& c = GetParam();
  OpenTcp();
  EXPECT_FALSE(Write(c.device, 0, c.item, c.value));
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(TraceLines(), c.trace);
  EXPECT_TRUE(Requests().empty());
  // The connection is made before the item is judged, so even a refused item leaves one connect
  // address behind, though no request.
  EXPECT_EQ(fake::Network().connectAddresses.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, ItemRefusalTest,
    ::testing::Values(ItemRefusalCase("UnknownDevice", u"dm", Item(DataTypeInt16, 0, 0),
                                      IntegerValue(1), kStatusUnknownDevice,
                                      {"[VELMO Error]: Unknown device type"}),
                      ItemRefusalCase("UnsupportedType", u"DM", Item(6, 0, 0), IntegerValue(1),
                                      kStatusOk, {"[VELMO Error]: Unsupported Datatype"}),
                      ItemRefusalCase("StringOfLengthZero", u"DM", Item(DataTypeString, 0, 0, 0, 4),
                                      TextValue(u"AB"), kStatusStringLengthZero, {}),
                      ItemRefusalCase("NoValue", u"DM", Item(DataTypeInt16, 0, 0), NoValue(),
                                      kStatusUnconvertibleValue, {}),
                      ItemRefusalCase("TextForANumber", u"DM", Item(DataTypeFloat32, 0, 1),
                                      TextValue(u"1.5"), kStatusUnconvertibleValue, {}),
                      ItemRefusalCase("TextForAContact", u"T", Item(DataTypeBit, 0, 0),
                                      TextValue(u"1"), kStatusUnconvertibleValue, {}),
                      ItemRefusalCase("TextForABitOfAWord", u"DM", Item(DataTypeBit, 0, 0, 2),
                                      TextValue(u"1"), kStatusUnconvertibleValue, {}),
                      ItemRefusalCase("NumberForAString", u"DM", Item(DataTypeString, 0, 0, 4, 4),
                                      IntegerValue(42), kStatusUnconvertibleValue, {}),
                      ItemRefusalCase("NegativeBitNumber", u"DM", Item(DataTypeBit, 0, 0, -1),
                                      IntegerValue(1), kStatusItemOutOfRange, {}),
                      ItemRefusalCase("StringLongerThanAnyText", u"DM",
                                      Item(DataTypeString, 0, 0, 5000, 5000), TextValue(u"A"),
                                      kStatusItemOutOfRange, {})),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WriterTest, StationThatCannotBeReachedIsNotWritten) {
  OpenTcp();
  // No handle means no connection, so the write has to fail with kStatusUnreachable before it
  // sends anything.
  fake::Network().connectHandle = 0;
  EXPECT_FALSE(Write(u"DM", 0, Item(DataTypeInt16, 0, 0), IntegerValue(1)));
  EXPECT_EQ(status, kStatusUnreachable);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(WriterTest, AnErrorReplyFailsTheWrite) {
  OpenTcp();
  memory.failing = {0};
  EXPECT_FALSE(Write(u"DM", 0, Item(DataTypeInt16, 0, 0), IntegerValue(1)));
  // An error reply reaches the caller as the general TCP failure. The packet's own status tells
  // that a reply came and was bad.
  EXPECT_EQ(status, kStatusTcpSendFailed);
  EXPECT_EQ(plc.packet().status, kStatusBadReply);
}

}  // namespace
}  // namespace velmo
