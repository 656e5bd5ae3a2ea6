/*
 * Checks that PLCMultiWriter turns a group of items and their values into the right request texts,
 * and that a group with a bad item is refused before anything is sent. A test opens a TCP or UDP
 * link on the fixture, builds a Group, passes it with its values through Write, and then compares
 * the result with the shared status, the recorded requests and, in some tests, the fake memory or
 * the trace. Two tables hold the accepted and the refused groups; single tests cover the length of
 * runs, failed requests and an unreachable station.
 */
#include "services/plc_multi_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/status_codes.h"
#include "tests/unit/services/service_fixture.h"

namespace velmo {
namespace {

using testing::Group;
using testing::IntegerValue;
using testing::Item;
using testing::NoValue;
using testing::RealValue;
using testing::TextValue;

class GroupWriterTest : public testing::ServiceTest {
 protected:
  // Values belong to items by position. WriteGroup gets a bare pointer without a count, so values
  // needs at least one record for each item of the group.
  bool Write(Group& group, std::vector<ValueRecord>& values) {
    return writer.WriteGroup(testing::kStation, group.get(), values.data(), &status);
  }

  PLCMultiWriter writer{&plc};
};

// Has no constructor: the table builds it with parentheses, which C++20 allows for aggregates. The
// arguments follow the order of the fields, so moving a field means changing each row.
struct GroupCase {
  // Ends up in the test's name through the lambda below the table. GoogleTest needs these names to
  // be unique within the suite and free of spaces and punctuation.
  const char* name;
  const char16_t* device;
  std::vector<ItemRecord> items;
  std::vector<ValueRecord> values;
  // Expected texts in sending order. Two-word numbers go out low word first: 74565 is 0x12345, so
  // 0x2345 = 9029 stands before 1, and the float 1.5, 0x3FC00000, gives 00000 16320. Text has its
  // first character in the high byte: "AB" is 0x4142 = 16706, and a lone "G" is 0x4700 = 18176.
  std::vector<std::string> requests;
};

class WriteGroupTest : public GroupWriterTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(WriteGroupTest, WritesEveryValueToItsOwnDevice) {
  // A copy, because GetParam returns a const reference and Write takes the values by non-const
  // reference.
  GroupCase c = GetParam();
  OpenTcp();
  Group group(c.device, 0, c.items);
  EXPECT_TRUE(Write(group, c.values));
  EXPECT_EQ(status, kStatusOk);
  EXPECT_EQ(Requests(), c.requests);
  EXPECT_TRUE(memory.errors.empty());
}

const int32_t kInt16 = DataTypeInt16;
const int32_t kInt32 = DataTypeInt32;

// A run goes on while the next item has the same type and starts right after the words of the
// value before it. The type's width counts, not the item's span: an Int16 with span 0 to 4 is
// still followed directly by DM1. Gaps, falling order and repeated devices begin a new request.
// Bits and strings go one by one, so the second bit write to DM10 reads back the 2 of the first
// and writes 2 + 4 = 6.
INSTANTIATE_TEST_SUITE_P(
    GroupWriter, WriteGroupTest,
    ::testing::Values(
        GroupCase("ConsecutiveItemsShareARequest", u"DM",
                  {Item(kInt16, 0, 0), Item(kInt16, 1, 1), Item(kInt16, 2, 2)},
                  {IntegerValue(1), IntegerValue(2), IntegerValue(3)},
                  {"WRS DM00000.U 0003 00001 00002 00003"}),
        GroupCase("Gap", u"DM", {Item(kInt16, 0, 0), Item(kInt16, 2, 2)},
                  {IntegerValue(1), IntegerValue(2)},
                  {"WRS DM00000.U 0001 00001", "WRS DM00002.U 0001 00002"}),
        GroupCase("Descending", u"DM", {Item(kInt16, 2, 2), Item(kInt16, 1, 1)},
                  {IntegerValue(1), IntegerValue(2)},
                  {"WRS DM00002.U 0001 00001", "WRS DM00001.U 0001 00002"}),
        GroupCase("TwoWordItems", u"DM", {Item(kInt32, 0, 1), Item(kInt32, 2, 3)},
                  {IntegerValue(65537), IntegerValue(-1)},
                  {"WRS DM00000.U 0004 00001 00001 65535 65535"}),
        GroupCase("LoneTwoWordItem", u"DM", {Item(kInt32, 0, 1)}, {IntegerValue(74565)},
                  {"WRS DM00000.U 0002 09029 00001"}),
        GroupCase("EachItemByItsOwnType", u"DM", {Item(kInt16, 0, 0), Item(DataTypeFloat32, 1, 2)},
                  {IntegerValue(7), RealValue(1.5)},
                  {"WRS DM00000.U 0001 00007", "WRS DM00001.U 0002 00000 16320"}),
        GroupCase("SecondWordOfATwoWordItemIsNotTheNextItems", u"DM",
                  {Item(kInt32, 0, 1), Item(kInt16, 1, 1)}, {IntegerValue(65537), IntegerValue(9)},
                  {"WRS DM00000.U 0002 00001 00001", "WRS DM00001.U 0001 00009"}),
        GroupCase("SameDeviceTwice", u"DM", {Item(kInt16, 4, 4), Item(kInt16, 4, 4)},
                  {IntegerValue(1), IntegerValue(2)},
                  {"WRS DM00004.U 0001 00001", "WRS DM00004.U 0001 00002"}),
        GroupCase("SpanBeyondTheValueTakesNoOtherRecord", u"DM",
                  {Item(kInt16, 0, 4), Item(kInt16, 1, 1)}, {IntegerValue(1), IntegerValue(2)},
                  {"WRS DM00000.U 0002 00001 00002"}),
        GroupCase("DoubleWordRow", u"TS", {Item(kInt32, 0, 0), Item(kInt32, 1, 1)},
                  {IntegerValue(5), IntegerValue(6)}, {"WRS TS0000.D 002 0000000005 0000000006"}),
        GroupCase("ContactsOneByOne", u"T",
                  {Item(DataTypeBit, 1, 1), Item(DataTypeBit, 2, 2), Item(DataTypeBit, 4, 4)},
                  {IntegerValue(1), IntegerValue(0), IntegerValue(1)},
                  {"ST T0001", "RS T0002", "ST T0004"}),
        GroupCase("StringsOneByOne", u"DM",
                  {Item(DataTypeString, 0, 0, 2, 2), Item(DataTypeString, 1, 2, 4, 4),
                   Item(DataTypeString, 3, 3, 1, 1)},
                  {TextValue(u"AB"), TextValue(u"CDEF"), TextValue(u"G")},
                  {"WRS DM00000.U 0001 16706", "WRS DM00001.U 0002 17220 17734",
                   "WRS DM00003.U 0001 18176"}),
        GroupCase("RelaysOneByOne", u"R", {Item(DataTypeBit, 0, 0, 1), Item(DataTypeBit, 0, 0, 2)},
                  {IntegerValue(1), IntegerValue(1)}, {"ST R00001", "ST R00002"}),
        GroupCase("BitsOfAWordOneByOne", u"DM",
                  {Item(DataTypeBit, 10, 10, 1), Item(DataTypeBit, 10, 10, 2)},
                  {IntegerValue(1), IntegerValue(1)},
                  {"RDS DM00010.U 0001", "WRS DM00010.U 0001 00002", "RDS DM00010.U 0001",
                   "WRS DM00010.U 0001 00006"}),
        GroupCase("EmptyGroup", u"DM", {}, {IntegerValue(0)}, {})),
    [](const auto& param) { return std::string(param.param.name); });

// 400 consecutive words from DM0 with the values 1000 to 1399.
Group FourHundredWords(std::vector<ValueRecord>* values) {
  std::vector<ItemRecord> items;
  for (int32_t i = 0; i < 400; ++i) {
    items.push_back(Item(DataTypeUInt16, i, i));
    // The value differs from the device number by 1000, so a word that lands on the wrong device
    // shows up in the comparison.
    values->push_back(IntegerValue(1000 + i));
  }
  return Group(u"DM", 0, items);
}

TEST_F(GroupWriterTest, TcpRunsStayWithinTheTcpWriteLimit) {
  OpenTcp();
  std::vector<ValueRecord> values;
  Group group = FourHundredWords(&values);
  ASSERT_TRUE(Write(group, values));
  std::vector<std::string> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The first 19 characters hold the command, the device, the word count and the space after it.
  // 400 words split into 338 and 62, and the second request starts at DM338, right where the first
  // one ends.
  EXPECT_EQ(requests[0].substr(0, 19), "WRS DM00000.U 0338 ");
  EXPECT_EQ(requests[1].substr(0, 19), "WRS DM00338.U 0062 ");
  for (uint32_t i = 0; i < 400; ++i) ASSERT_EQ(memory.at("DM", i), 1000 + i) << i;
  EXPECT_TRUE(memory.errors.empty());
}

TEST_F(GroupWriterTest, UdpRunsStayWithinTheRequestBuffer) {
  // The argument matches the number of requests the test expects, 2 here and 1 in the next test.
  OpenUdp(2);
  std::vector<ValueRecord> values;
  std::vector<ItemRecord> items;
  for (int32_t i = 0; i < 1001; ++i) {
    items.push_back(Item(DataTypeUInt16, i, i));
    values.push_back(IntegerValue(i));
  }
  Group group(u"DM", 0, items);
  ASSERT_TRUE(Write(group, values));
  ASSERT_EQ(fake::Network().requests.size(), 2u);
  for (const fake::SentRequest& request : fake::Network().requests) {
    EXPECT_LE(request.bytes.size(), kPacketBufferSize);
    // Feeding each recorded request to the fake memory fills the words that the last loop
    // compares.
    ASSERT_EQ(memory.Answer(request.bytes), "OK\r\n");
  }
  for (uint32_t i = 0; i <= 1000; ++i) ASSERT_EQ(memory.at("DM", i), i) << i;
}

// The same 400 words need two requests over TCP, so the length of a run depends on the kind of
// link.
TEST_F(GroupWriterTest, UdpSendsFourHundredWordsInOneRequest) {
  OpenUdp(1);
  std::vector<ValueRecord> values;
  Group group = FourHundredWords(&values);
  ASSERT_TRUE(Write(group, values));
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].substr(0, 19), "WRS DM00000.U 0400 ");
}

TEST_F(GroupWriterTest, FailedRequestsDoNotStopTheRestButFailTheGroup) {
  // UDP: the second exchange fails on an error reply, the third succeeds and would clear the
  // status word of a plain exchange.
  OpenUdp(0);
  fake::Network().udpDatagrams = {
      {u"10.0.0.5", 8501, "OK\r\n"}, {u"10.0.0.5", 8501, "E4\r\n"}, {u"10.0.0.5", 8501, "OK\r\n"}};
  // The gaps between DM0, DM5 and DM9 keep the items in separate requests, one for each datagram
  // queued above.
  Group group(u"DM", 0,
              {Item(DataTypeInt16, 0, 0), Item(DataTypeInt16, 5, 5), Item(DataTypeInt16, 9, 9)});
  std::vector<ValueRecord> values = {IntegerValue(1), IntegerValue(2), IntegerValue(3)};
  EXPECT_FALSE(Write(group, values));
  EXPECT_EQ(Requests().size(), 3u);
  // The error of the second request has to outlast the success of the third, or the caller would
  // see a failed group with a good status.
  EXPECT_EQ(status, kStatusUdpNoGoodReply);
  EXPECT_EQ(TraceLines(), std::vector<std::string>{"[VELMO Error]: Write disabled: 1004"});
}

struct GroupRefusalCase {
  const char* name;
  const char16_t* device;
  std::vector<ItemRecord> items;
  std::vector<ValueRecord> values;
  // For an unsupported type this is kStatusOk: the refusal then shows only in the false result and
  // the trace line.
  int32_t status;
  std::vector<std::string> trace;
};

class GroupRefusalTest : public GroupWriterTest,
                         public ::testing::WithParamInterface<GroupRefusalCase> {};

// In most rows the bad item stands second. Items have to be checked and values converted for the
// whole group first, or the good item before it would already be written when the refusal comes.
TEST_P(GroupRefusalTest, RefusesTheWholeGroupBeforeItsFirstRequest) {
  GroupRefusalCase c = GetParam();
  OpenTcp();
  Group group(c.device, 0, c.items);
  EXPECT_FALSE(Write(group, c.values));
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(TraceLines(), c.trace);
  EXPECT_TRUE(Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    GroupWriter, GroupRefusalTest,
    ::testing::Values(
        GroupRefusalCase("UnknownDevice", u"QQ", {Item(kInt16, 0, 0)}, {IntegerValue(1)},
                         kStatusUnknownDevice, {"[VELMO Error]: Unknown device type"}),
        GroupRefusalCase("UnsupportedTypeOfALaterItem", u"DM", {Item(kInt16, 0, 0), Item(12, 1, 1)},
                         {IntegerValue(1), IntegerValue(2)}, kStatusOk,
                         {"[VELMO Error]: Unsupported Datatype"}),
        GroupRefusalCase("ValueOfALaterItemThatCannotBeConverted", u"DM",
                         {Item(kInt16, 0, 0), Item(kInt16, 5, 5)}, {IntegerValue(1), NoValue()},
                         kStatusUnconvertibleValue, {}),
        GroupRefusalCase("TextForALaterNumberInARun", u"DM",
                         {Item(kInt16, 0, 0), Item(kInt16, 1, 1)},
                         {IntegerValue(1), TextValue(u"2")}, kStatusUnconvertibleValue, {}),
        GroupRefusalCase("FirstStringOfLengthZero", u"DM",
                         {Item(DataTypeString, 0, 0, 0, 0), Item(kInt16, 5, 5)},
                         {TextValue(u"A"), IntegerValue(1)}, kStatusStringLengthZero, {}),
        GroupRefusalCase("LaterStringOfLengthZero", u"DM",
                         {Item(kInt16, 5, 5), Item(DataTypeString, 0, 0, 0, 0)},
                         {IntegerValue(1), TextValue(u"A")}, kStatusStringLengthZero, {})),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(GroupWriterTest, StationThatCannotBeReachedIsNotWritten) {
  OpenTcp();
  // With a connect handle of 0 the connection fails, which has to end the write before a request
  // is recorded.
  fake::Network().connectHandle = 0;
  Group group(u"DM", 0, {Item(kInt16, 0, 0)});
  std::vector<ValueRecord> values = {IntegerValue(1)};
  EXPECT_FALSE(Write(group, values));
  EXPECT_EQ(status, kStatusUnreachable);
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace velmo
