/*
 * Checks how PLCReader plans the requests for a group and decodes the replies. StartRead gathers
 * the items into blocks, joins the blocks into runs and sends the requests; FinishRead then finds
 * each item's data in those blocks and fills its value record. The reader keeps the blocks between
 * the two calls, so Finish has to follow the Read whose data it decodes. Tests that compare values
 * put words into the fake memory first. The refusal and failure tests also look at which records
 * stay as they were and which come back without a value.
 */
#include "services/plc_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "driver/status_codes.h"
#include "tests/unit/services/service_fixture.h"

namespace velmo {
namespace {

using testing::Group;
using testing::Item;
using testing::RealOf;
using testing::Untouched;

class ReaderTest : public testing::ServiceTest {
 protected:
  bool Read(Group& group) { return reader.StartRead(testing::kStation, group.get(), &status); }

  std::vector<ValueRecord> Finish(Group& group) {
    // Each record starts with the marker from Untouched, whose integer is -777. That lets a test
    // tell a record that FinishRead left alone from one that it set to ValueKindNone.
    std::vector<ValueRecord> values(group.items.size(), Untouched());
    reader.FinishRead(group.get(), values.data(), &status, false);
    return values;
  }

  PLCReader reader{&plc};
};

struct PlanCase {
  const char* name;
  const char16_t* device;
  // Item positions count from this device: base 100 with an item at 5 reads DM105.
  int32_t base;
  std::vector<ItemRecord> items;
  // Touching items of the same type merge into one block, except for strings. The size a block has
  // before the merge decides: at 998 words, two short of the limit of 1000, it takes no more,
  // while a block of 901 words still takes 200 and grows to 1101.
  size_t blocks;
  // Blocks share a request when they fit into it together, even across a gap or with different
  // types: DM100 and DM105 give one read of 6 words. A run may also chain requests. Blocks of 998,
  // 998 and 4 words make 2000 in a row and go out as two reads of 1000, not three.
  std::vector<std::string> requests;
};

class PlanTest : public ReaderTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanTest, ReadsTheGroupWithTheseRequests) {
  // A reference is enough here, since Read changes nothing in the case itself.
  const PlanCase& c = GetParam();
  OpenTcp();
  Group group(c.device, c.base, c.items);
  EXPECT_TRUE(Read(group));
  EXPECT_EQ(reader.blocks().size(), c.blocks);
  EXPECT_EQ(Requests(), c.requests);
  EXPECT_TRUE(memory.errors.empty());
}

const int32_t kInt16 = DataTypeInt16;
const int32_t kString = DataTypeString;

// The last rows show how sizes are bounded. A span up to INT_MAX is read as 1024 devices, 1000 +
// 24, and a negative span as one device. A string of length INT_MAX is cut to 1024 characters,
// which is 512 words. On TS, where a device holds two words, such a string takes 256 devices, read
// as 120 + 120 + 16.
const PlanCase kPlanCases[] = {
    PlanCase("TouchingItemsMerge", u"DM", 100,
             {Item(kInt16, 0, 0), Item(kInt16, 1, 1), Item(kInt16, 2, 2)}, 1,
             {"RDS DM00100.U 0003"}),
    PlanCase("GapWithinOneRequest", u"DM", 100, {Item(kInt16, 0, 0), Item(kInt16, 5, 5)}, 2,
             {"RDS DM00100.U 0006"}),
    PlanCase("FirstAndLastOfTheReadLimit", u"DM", 0, {Item(kInt16, 0, 0), Item(kInt16, 999, 999)},
             2, {"RDS DM00000.U 1000"}),
    PlanCase("OneBeyondTheReadLimit", u"DM", 0, {Item(kInt16, 0, 0), Item(kInt16, 1000, 1000)}, 2,
             {"RDS DM00000.U 0001", "RDS DM01000.U 0001"}),
    PlanCase("MergeStaysTwoShortOfTheLimit", u"DM", 0,
             {Item(kInt16, 0, 997), Item(kInt16, 998, 998)}, 2, {"RDS DM00000.U 0999"}),
    // Runs follow the devices, whatever the order of the items.
    PlanCase("FallingOrder", u"DM", 100, {Item(kInt16, 5, 5), Item(kInt16, 0, 0)}, 2,
             {"RDS DM00100.U 0006"}),
    PlanCase("ItemJustBeforeABlockDoesNotMergeIntoIt", u"DM", 100,
             {Item(kInt16, 5, 5), Item(kInt16, 4, 4)}, 2, {"RDS DM00104.U 0002"}),
    PlanCase("NoOrder", u"DM", 0,
             {Item(kInt16, 7, 7), Item(kInt16, 2, 2), Item(kInt16, 1500, 1500), Item(kInt16, 9, 9),
              Item(kInt16, 0, 0)},
             5, {"RDS DM00000.U 0010", "RDS DM01500.U 0001"}),
    // Blocks that the merge limit keeps apart chain whole requests: two, not one per block.
    PlanCase("RunChainsWholeRequests", u"DM", 0,
             {Item(kInt16, 0, 997), Item(kInt16, 998, 1995), Item(kInt16, 1996, 1999)}, 3,
             {"RDS DM00000.U 1000", "RDS DM01000.U 1000"}),
    PlanCase("BlockBeyondTheLastRequestBeginsARun", u"DM", 0,
             {Item(kInt16, 0, 997), Item(kInt16, 998, 1000), Item(kInt16, 2000, 2000)}, 3,
             {"RDS DM00000.U 1000", "RDS DM01000.U 0001", "RDS DM02000.U 0001"}),
    PlanCase("StringWordsFromItsLength", u"DM", 100, {Item(kString, 0, 0, 10, 10)}, 1,
             {"RDS DM00100.U 0005"}),
    PlanCase("Int32WithoutSpanReadsBothWords", u"DM", 100, {Item(DataTypeInt32, 0, 0)}, 1,
             {"RDS DM00100.U 0002"}),
    PlanCase("TypesMergeOnlyWithTheirOwnButShareARequest", u"DM", 100,
             {Item(kInt16, 0, 0), Item(kString, 1, 1, 4, 4), Item(kInt16, 3, 3)}, 3,
             {"RDS DM00100.U 0004"}),
    PlanCase("StringsNeverMerge", u"DM", 100,
             {Item(kString, 0, 0, 2, 2), Item(kString, 1, 1, 2, 2)}, 2, {"RDS DM00100.U 0002"}),
    PlanCase("ReadLimitTwo", u"CTH", 0, {Item(kInt16, 0, 0), Item(kInt16, 1, 1)}, 2,
             {"RDS CTH0.D 2"}),
    PlanCase("Contacts", u"T", 0, {Item(DataTypeBit, 0, 0), Item(DataTypeBit, 2, 2)}, 2,
             {"RDS T0000.D 003"}),
    PlanCase("HexNumberedBaseIsTheDeviceNumber", u"B", 256, {Item(DataTypeBit, 0, 0, 3)}, 1,
             {"RDS B1000.U 0001"}),
    // Larger than one request: split into requests of consecutive devices.
    PlanCase("ItemOfManyDevices", u"DM", 0, {Item(kInt16, 0, 1023)}, 1,
             {"RDS DM00000.U 1000", "RDS DM01000.U 0024"}),
    PlanCase("LongStringOnDoubleWords", u"TS", 0, {Item(kString, 0, 0, 1024, 1024)}, 1,
             {"RDS TS0000.D 120", "RDS TS0120.D 120", "RDS TS0240.D 016"}),
    PlanCase("MergeGrownPastTheLimit", u"DM", 0, {Item(kInt16, 0, 900), Item(kInt16, 901, 1100)}, 1,
             {"RDS DM00000.U 1000", "RDS DM01000.U 0101"}),
    // Numbers of the host's records are not trusted to bound the work.
    PlanCase("HugeSpanIsBounded", u"DM", 0, {Item(kInt16, 0, INT_MAX)}, 1,
             {"RDS DM00000.U 1000", "RDS DM01000.U 0024"}),
    PlanCase("HugeStringIsCutToTheLongestText", u"DM", 0, {Item(kString, 0, 0, INT_MAX, INT_MAX)},
             1, {"RDS DM00000.U 0512"}),
    PlanCase("NegativeSpanReadsOneDevice", u"DM", 10, {Item(kInt16, 0, -50)}, 1,
             {"RDS DM00010.U 0001"}),
    PlanCase("EmptyGroup", u"DM", 0, {}, 0, {}),
};

INSTANTIATE_TEST_SUITE_P(Reader, PlanTest, ::testing::ValuesIn(kPlanCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ReaderTest, EveryItemGetsTheValueOfItsOwnTypeAtItsOwnDevice) {
  OpenTcp();
  memory.at("DM", 100) = 0xFFFE;
  memory.at("DM", 101) = 0x4849;  // "HI"
  memory.at("DM", 102) = 0x2100;  // "!"
  memory.at("DM", 103) = 0x0000;
  memory.at("DM", 104) = 0x3F80;  // 1.0 with DM103 as its low word
  memory.at("DM", 105) = 0x0008;  // bit 3
  // The fourth argument is the bit number for a bit and the length for a string. DM100 and DM105
  // are each read by two items, which have to decode the same word on their own terms: 0xFFFE is
  // -2 as Int16 and 65534 as UInt16.
  Group group(u"DM", 100,
              {Item(DataTypeInt16, 0, 0), Item(DataTypeString, 1, 2, 3, 3),
               Item(DataTypeFloat32, 3, 4), Item(DataTypeBit, 5, 5, 3), Item(DataTypeBit, 5, 5, 2),
               Item(DataTypeUInt16, 0, 0), Item(26, 1, 1), Item(6, 2, 2)});
  ASSERT_TRUE(Read(group));
  EXPECT_EQ(Requests(), std::vector<std::string>{"RDS DM00100.U 0006"});
  std::vector<ValueRecord> values = Finish(group);
  EXPECT_EQ(values[0].value.integer, -2);
  ASSERT_EQ(values[1].kind, ValueKindText);
  // Three characters need two words; the low byte of the second word lies beyond the length and is
  // left out.
  EXPECT_EQ(std::u16string(values[1].value.text), u"HI!");
  ASSERT_EQ(values[2].kind, ValueKindReal);
  EXPECT_DOUBLE_EQ(RealOf(values[2]), 1.0);
  EXPECT_EQ(values[3].value.integer, 1);
  EXPECT_EQ(values[4].value.integer, 0);
  EXPECT_EQ(values[5].value.integer, 65534);
  // Types 26 and 6 are not supported. After a supported first item they do not refuse the group;
  // their records just come back without a value and without a trace line.
  EXPECT_EQ(values[6].kind, ValueKindNone);
  EXPECT_EQ(values[7].kind, ValueKindNone);
  EXPECT_TRUE(TraceLines().empty());
}

TEST_F(ReaderTest, EveryDeviceOfARunIsDecodedAtItsOwnPosition) {
  OpenTcp();
  // A TS device holds 32 bits, so an Int32 or a Float32 fills one device here and not two as on
  // DM. Reading it as two words would shift each later item of the run.
  memory.at("TS", 0) = 7;
  memory.at("TS", 1) = 0xFFFFFFFF;
  memory.at("TS", 2) = 0x3FC00000;  // 1.5
  memory.at("T", 5) = 1;
  Group timers(u"TS", 0,
               {Item(DataTypeInt32, 0, 0), Item(DataTypeInt32, 1, 1), Item(DataTypeFloat32, 2, 2)});
  ASSERT_TRUE(Read(timers));
  std::vector<ValueRecord> values = Finish(timers);
  EXPECT_EQ(values[0].value.integer, 7);
  EXPECT_EQ(values[1].value.integer, -1);
  EXPECT_DOUBLE_EQ(RealOf(values[2]), 1.5);

  // The same reader is used again for another device type, so the second Read has to replace the
  // blocks of the first. Base 4 puts the items on T4 and T5, and only T5 is set.
  Group contacts(u"T", 4, {Item(DataTypeBit, 0, 0), Item(DataTypeBit, 1, 1)});
  ASSERT_TRUE(Read(contacts));
  values = Finish(contacts);
  EXPECT_EQ(values[0].value.integer, 0);
  EXPECT_EQ(values[1].value.integer, 1);
}

TEST_F(ReaderTest, ABlockReadWithSeveralRequestsDecodesAsIfReadAtOnce) {
  OpenTcp();
  memory.at("DM", 0) = 11;
  memory.at("DM", 5) = 55;
  // The float's low word is the last word of the first request and its high word the first of the
  // second. Together they give 0x40490000, which is 3.140625.
  memory.at("DM", 999) = 0x0000;
  memory.at("DM", 1000) = 0x4049;  // 3.140625 across the two requests
  memory.at("DM", 1023) = 1023;
  Group group(u"DM", 0,
              {Item(DataTypeInt16, 0, 1023), Item(DataTypeFloat32, 999, 1000),
               Item(DataTypeUInt16, 1023, 1023), Item(DataTypeUInt16, 5, 5)});
  ASSERT_TRUE(Read(group));
  EXPECT_EQ(Requests(), (std::vector<std::string>{"RDS DM00000.U 1000", "RDS DM01000.U 0024"}));
  std::vector<ValueRecord> values = Finish(group);
  EXPECT_EQ(values[0].value.integer, 11);
  EXPECT_DOUBLE_EQ(RealOf(values[1]), 3.140625);
  EXPECT_EQ(values[2].value.integer, 1023);
  EXPECT_EQ(values[3].value.integer, 55);

  // When the second request fails, only what the first one completed keeps a value.
  memory.failing = {3};
  ASSERT_FALSE(Read(group));
  values = Finish(group);
  // The Int16 value lies in DM0, which did arrive, but its block reaches to DM1023 and is
  // incomplete, so it gets no value. DM5 has a block of its own within the first request and keeps
  // its 55.
  EXPECT_EQ(values[0].kind, ValueKindNone);
  EXPECT_EQ(values[1].kind, ValueKindNone);
  EXPECT_EQ(values[2].kind, ValueKindNone);
  EXPECT_EQ(values[3].value.integer, 55);
}

TEST_F(ReaderTest, AGroupInNoOrderGetsEachValueAtItsOwnDevice) {
  OpenTcp();
  memory.at("DM", 0) = 0x0001;
  memory.at("DM", 1) = 0x0002;  // High word of the Int32 at DM0.
  memory.at("DM", 3) = 0x0004;  // bit 2
  memory.at("DM", 5) = 55;
  memory.at("DM", 998) = 998;
  memory.at("DM", 1001) = 0xFFFF;
  Group group(
      u"DM", 0,
      {Item(DataTypeInt16, 1001, 1001), Item(DataTypeUInt16, 5, 5), Item(DataTypeBit, 3, 3, 2),
       Item(DataTypeInt32, 0, 1), Item(DataTypeUInt16, 998, 998)});
  ASSERT_TRUE(Read(group));
  // In device order the items reach from DM0 to DM1001, which is 1002 words and too many for one
  // read. The run therefore stops at DM998, and DM1001 gets its own request.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"RDS DM00000.U 0999", "RDS DM01001.U 0001"}));
  std::vector<ValueRecord> values = Finish(group);
  // The values come back in the order of the group, not in the order in which the devices were
  // read.
  EXPECT_EQ(values[0].value.integer, -1);
  EXPECT_EQ(values[1].value.integer, 55);
  EXPECT_EQ(values[2].value.integer, 1);
  EXPECT_EQ(values[3].value.integer, 0x00020001);
  EXPECT_EQ(values[4].value.integer, 998);
}

TEST_F(ReaderTest, AnItemStartingInsideAnEarlierBlockOfItsTypeReadsFromItsOwnBlock) {
  OpenTcp();
  const char* text = "ABCDEFGHIJKLMN";
  // Packs two characters into each word with the first in the high byte, so DM100 becomes 0x4142
  // for "AB". Seven words take the 14 characters of the text.
  for (uint32_t k = 0; k < 7; ++k) memory.at("DM", 100 + k) = text[2 * k] << 8 | text[2 * k + 1];
  // DM100:String(10) and DM102:String(10): the second starts in the first's block and ends
  // beyond it.
  Group group(u"DM", 100, {Item(DataTypeString, 0, 0, 10, 10), Item(DataTypeString, 2, 2, 10, 10)});
  ASSERT_TRUE(Read(group));
  std::vector<ValueRecord> values = Finish(group);
  ASSERT_EQ(values[0].kind, ValueKindText);
  EXPECT_EQ(std::u16string(values[0].value.text), u"ABCDEFGHIJ");
  ASSERT_EQ(values[1].kind, ValueKindText);
  EXPECT_EQ(std::u16string(values[1].value.text), u"EFGHIJKLMN");
}

TEST_F(ReaderTest, AFailedRunKeepsTheRunsBeforeIt) {
  OpenTcp();
  memory.at("DM", 100) = 1;
  memory.at("DM", 5000) = 2;
  memory.at("DM", 9000) = 3;
  // Fails the second of three runs. The devices lie too far apart to share a request, so each item
  // is a run of its own.
  memory.failing = {1};
  Group group(u"DM", 0,
              {Item(DataTypeInt16, 100, 100), Item(DataTypeInt16, 5000, 5000),
               Item(DataTypeInt16, 9000, 9000)});
  EXPECT_FALSE(Read(group));
  EXPECT_EQ(status, kStatusTcpSendFailed);
  // The caller's status holds the general TCP failure, while the packet keeps the more exact
  // reason, a bad reply.
  EXPECT_EQ(plc.packet().status, kStatusBadReply);
  // The third run is not tried once the second has failed, unlike in a group write, which goes on
  // to the end.
  EXPECT_EQ(Requests().size(), 2u);
  EXPECT_EQ(TraceLines(), std::vector<std::string>{"[VELMO Error]: Abnormal device number: 1000"});
  std::vector<ValueRecord> values = Finish(group);
  EXPECT_EQ(values[0].value.integer, 1);
  EXPECT_EQ(values[1].kind, ValueKindNone);
  EXPECT_EQ(values[2].kind, ValueKindNone);
}

struct RefusalCase {
  const char* name;
  const char16_t* device;
  std::vector<ItemRecord> items;
  // kStatusOk for an unsupported first item: the caller learns of that refusal from the false
  // result and the trace.
  int32_t status;
  std::vector<std::string> trace;
};

class ReadRefusalTest : public ReaderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReadRefusalTest, RefusesBeforeAnyRequest) {
  const RefusalCase& c = GetParam();
  OpenTcp();
  Group group(c.device, 0, c.items);
  EXPECT_FALSE(Read(group));
  // Checked before Finish, because FinishRead is handed the same status variable.
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(TraceLines(), c.trace);
  EXPECT_TRUE(Requests().empty());
  std::vector<ValueRecord> values = Finish(group);
  // After a refusal FinishRead still has to replace each record, so that the caller does not take
  // old contents for a value that was read.
  for (const ValueRecord& value : values) EXPECT_NE(value.value.integer, -777);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ReadRefusalTest,
    ::testing::Values(RefusalCase("UnknownDevice", u"XX", {Item(DataTypeInt16, 0, 0)},
                                  kStatusUnknownDevice, {"[VELMO Error]: Unknown device type"}),
                      RefusalCase("UnsupportedFirstItem", u"DM",
                                  {Item(6, 0, 0), Item(DataTypeInt16, 1, 1)}, kStatusOk,
                                  {"[VELMO Error]: Unsupported Datatype"}),
                      RefusalCase("StringOfLengthZero", u"DM",
                                  {Item(DataTypeInt16, 0, 0), Item(DataTypeString, 5, 5, 0, 4)},
                                  kStatusStringLengthZero, {}),
                      RefusalCase("StringOfNegativeLength", u"DM",
                                  {Item(DataTypeString, 0, 0, -4, 4)}, kStatusStringLengthZero,
                                  {})),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ReaderTest, AStartThatCannotReachTheStationLeavesNoEarlierDataToDecode) {
  OpenTcp();
  memory.at("DM", 0) = 42;
  Group group(u"DM", 0, {Item(DataTypeInt16, 0, 0)});
  ASSERT_TRUE(Read(group));
  // Takes effect although the first Read succeeded, so StartRead connects again each time.
  fake::Network().connectHandle = 0;
  EXPECT_FALSE(Read(group));
  EXPECT_EQ(status, kStatusUnreachable);
  // The blocks of the first Read must be gone, or Finish would hand out its 42 as the result of
  // the failed one. With no blocks the record keeps its -777.
  EXPECT_TRUE(reader.blocks().empty());
  EXPECT_EQ(Finish(group)[0].value.integer, -777);
}

TEST_F(ReaderTest, AnItemThatNoBlockHoldsKeepsItsRecord) {
  OpenTcp();
  memory.at("DM", 100) = 5;
  Group planned(u"DM", 0, {Item(DataTypeInt16, 100, 100)});
  ASSERT_TRUE(Read(planned));
  // Finishes a different group from the one that was read. The item at DM100 is found in the
  // planned block by its device; the one at DM300 lies in no block, so its record is not touched.
  Group finished(u"DM", 0, {Item(DataTypeInt16, 100, 100), Item(DataTypeInt16, 300, 300)});
  std::vector<ValueRecord> values = Finish(finished);
  EXPECT_EQ(values[0].value.integer, 5);
  EXPECT_EQ(values[1].value.integer, -777);
}

}  // namespace
}  // namespace velmo
