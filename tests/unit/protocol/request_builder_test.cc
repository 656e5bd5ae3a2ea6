/*
 * Checks the exact text of the requests that the packet's builders put in the send buffer, and
 * that a refused request changes nothing there. Most tests are tables whose rows hold a Build, a
 * callable that runs one builder on the packet it is given. The block's data type has to be set
 * with UseBlock before the builder runs, because it decides how values are converted and how many
 * are taken. A string write takes two calls in order: BuildWrite makes the head, then an append
 * call adds the values and the closing carriage return. The last tests call the builders directly
 * to watch the cursor, the slices and the end of the buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/protocol/packet_fixture.h"

namespace velmo::testing {
namespace {

// Each index selects a device row, and the expected texts depend on that row's name, number format
// and unit. The name sent can differ from the constant: kTRM goes out as "AT".
constexpr DeviceIndex kR = 0, kB = 1, kMR = 2, kCR = 4, kVB = 5, kT = 6, kC = 7, kTS = 9, kDM = 13,
                      kZF = 16, kCM = 18, kW = 19, kVM = 20, kTRM = 22;

using Build = std::function<BuildOutcome(VELMO_PacketData&)>;

// The arguments are captured by value, since the callable runs long after the table row that made
// it was evaluated.
Build Read(uint32_t count, DeviceIndex device, uint32_t number) {
  return [=](VELMO_PacketData& p) { return p.BuildRead(count, device, number); };
}

Build Write(uint32_t count, DeviceIndex device, uint32_t number, std::vector<ValueRecord> values) {
  return [=](VELMO_PacketData& p) {
    // BuildWrite moves the cursor it is given, so it needs a variable of its own. Where it ends up
    // is dropped here; CursorAdvancesByOneRecordPerValueWritten checks that.
    const ValueRecord* cursor = values.data();
    return p.BuildWrite(count, device, number, cursor);
  };
}

Build WriteString(uint32_t count, DeviceIndex device, uint32_t number, uint32_t length,
                  std::u16string text) {
  return [=](VELMO_PacketData& p) {
    // A null cursor will do because the head of a string block takes no value records.
    const ValueRecord* cursor = nullptr;
    BuildOutcome head = p.BuildWrite(count, device, number, cursor);
    // Stopping here keeps values from being appended to whatever request the packet held before,
    // and the device row from being looked up for an index the head has refused.
    if (head != BuildOutcome::kBuilt) return head;
    return p.AppendStringValues(GetDeviceRow(device).unit, length, text.c_str());
  };
}

Build SetReset(uint32_t count, DeviceIndex device, uint32_t number, ValueRecord value) {
  return [=](VELMO_PacketData& p) { return p.BuildSetReset(count, device, number, value); };
}

Build Relay(DeviceIndex device, uint32_t channel, uint32_t bit, bool on) {
  return [=](VELMO_PacketData& p) { return p.BuildRelaySetReset(device, channel, bit, on); };
}

struct BuiltCase {
  const char* call;
  // Passed to UseBlock just before the build.
  int32_t dataType;  // Of currentBlock.
  Build build;
  std::string request;  // Without the closing carriage return.
  // For a read this grows with the count: ten DM words give 10 * 6 + 1 = 61, four TS values 4 * 11
  // + 1 = 45, two T values 2 * 24 + 1 = 49. The writes, sets and resets here all expect 4.
  uint16_t expectedLength;
};

class RequestBuilderTest : public PacketTest {
 protected:
  void ExpectBuilt(const std::vector<BuiltCase>& cases) {
    for (const BuiltCase& c : cases) {
      UseBlock(c.dataType);
      // Marker values set anew for each case, so a builder that cleared or overwrote either field
      // would fail the checks below.
      packet_.receivedLength = 3;
      packet_.status = 5;
      // A failed build ends the whole table, as the buffer would not hold this case's request and
      // the comparisons after it would mean nothing.
      ASSERT_EQ(c.build(packet_), BuildOutcome::kBuilt) << c.call;
      EXPECT_EQ(Request(), c.request + "\r") << c.call;
      EXPECT_EQ(packet_.expectedLength, c.expectedLength) << c.call;
      // The builders leave the reply side alone.
      EXPECT_EQ(packet_.receivedLength, 3) << c.call;
      EXPECT_EQ(packet_.status, 5) << c.call;
    }
  }
};

// The count is in units of the device, not in values: an Int32 or Float32 on DM needs count 2 and
// goes out low word first. 74565 is 0x12345, so the words are 0x2345 = 9029 and 1; 1.5 is
// 0x3FC00000, so they are 0 and 0x3FC0 = 16320.
TEST_F(RequestBuilderTest, WorkedExamples) {
  const auto I = IntegerValue;
  // Relay channels are followed by a two-digit bit 00 on R and by one hexadecimal digit on B, so R
  // 12 becomes R01200 and B 26 becomes B01A0. String bytes are packed high byte first: "AB" is
  // 0x4142 = 16706, and a last odd "C" is 0x4300 = 17152.
  ExpectBuilt({
      {"read 10 DM 100", DataTypeInt16, Read(10, kDM, 100), "RDS DM00100.U 0010", 61},
      {"read 3 R 12", DataTypeInt16, Read(3, kR, 12), "RDS R01200.U 0003", 19},
      {"read 1 R 1234", DataTypeInt16, Read(1, kR, 1234), "RDS R123400.U 0001", 7},
      {"read 2 B 26", DataTypeInt16, Read(2, kB, 26), "RDS B01A0.U 0002", 13},
      {"read 1 W 255", DataTypeInt16, Read(1, kW, 255), "RDS W00FF.U 0001", 7},
      {"read 2 T 5", DataTypeInt16, Read(2, kT, 5), "RDS T0005.D 002", 49},
      {"read 4 TS 10", DataTypeInt16, Read(4, kTS, 10), "RDS TS0010.D 004", 45},
      {"read 1 TRM 3", DataTypeInt16, Read(1, kTRM, 3), "RDS AT3.D 1", 12},
      {"read 5 VM 123456", DataTypeInt16, Read(5, kVM, 123456), "RDS VM123456.U 0005", 31},
      {"write UInt16", DataTypeUInt16, Write(1, kDM, 200, {I(1234)}), "WRS DM00200.U 0001 01234",
       4},
      {"write Int16", DataTypeInt16, Write(3, kDM, 10, {I(-1), I(2), I(65535)}),
       "WRS DM00010.U 0003 65535 00002 65535", 4},
      {"write Int32", DataTypeInt32, Write(2, kDM, 300, {I(74565)}),
       "WRS DM00300.U 0002 09029 00001", 4},
      {"write Float32", DataTypeFloat32, Write(2, kDM, 400, {RealValue(1.5)}),
       "WRS DM00400.U 0002 00000 16320", 4},
      {"write Int32 on TS", DataTypeInt32, Write(1, kTS, 3, {I(500)}),
       "WRS TS0003.D 001 0000000500", 4},
      {"write string", DataTypeString, WriteString(2, kDM, 500, 4, u"ABC"),
       "WRS DM00500.U 0002 16706 17152", 4},
      {"write string filled", DataTypeString, WriteString(3, kDM, 500, 6, u"ABC"),
       "WRS DM00500.U 0003 16706 17152 00000", 4},
      {"set T 12", DataTypeBit, SetReset(1, kT, 12, I(1)), "ST T0012", 4},
      {"reset C 100", DataTypeBit, SetReset(1, kC, 100, I(0)), "RS C0100", 4},
  });
}

// Format widths are minimums in these cases: a longer number or count is written in full. A
// contact is set when the lowest byte of the integer is exactly 1, so 257 (0x101) sets it while 2
// resets it.
TEST_F(RequestBuilderTest, NumbersCountsAndValueWidths) {
  const auto I = IntegerValue;
  ExpectBuilt({
      {"R 999", DataTypeInt16, Read(1, kR, 999), "RDS R99900.U 0001", 7},
      {"R 1000", DataTypeInt16, Read(1, kR, 1000), "RDS R100000.U 0001", 7},
      {"count wider than its format", DataTypeInt16, Read(12, kTRM, 3), "RDS AT3.D 12", 133},
      {"UInt32 takes two words", DataTypeUInt32, Write(2, kDM, 0, {I(-1)}),
       "WRS DM00000.U 0002 65535 65535", 4},
      {"Int32 on a double word row", DataTypeInt32, Write(1, kTS, 0, {I(-2)}),
       "WRS TS0000.D 001 4294967294", 4},
      {"contact number in full", DataTypeBit, SetReset(1, kT, 12345, I(1)), "ST T12345", 4},
      {"set by the lowest byte: 257", DataTypeBit, SetReset(1, kT, 1, I(257)), "ST T0001", 4},
      {"reset by the lowest byte: 2", DataTypeBit, SetReset(1, kT, 1, I(2)), "RS T0001", 4},
  });
}

// Reals going to integer types are rounded, halves away from zero in 2.5 to 3, and held at the
// limits of the type, not wrapped: 70000 becomes 32767 as Int16. Integers going to Float32 are
// converted by value, so 1 becomes 0x3F800000, sent as 0 and 0x3F80 = 16256.
TEST_F(RequestBuilderTest, ValuesAreConvertedByTheirKind) {
  const auto R = RealValue;
  ExpectBuilt({
      {"Real as Float32 on a double word row", DataTypeFloat32, Write(1, kTS, 0, {R(1.5)}),
       "WRS TS0000.D 001 1069547520", 4},
      {"Integer as Float32 takes two words", DataTypeFloat32, Write(2, kDM, 0, {IntegerValue(1)}),
       "WRS DM00000.U 0002 00000 16256", 4},
      {"Integer as Float32 on a double word row", DataTypeFloat32,
       Write(1, kTS, 0, {IntegerValue(-2)}), "WRS TS0000.D 001 3221225472", 4},
      {"Real rounded and saturated to Int16", DataTypeInt16,
       Write(3, kDM, 0, {R(2.5), R(-2.6), R(70000)}), "WRS DM00000.U 0003 00003 65533 32767", 4},
      {"Real saturated to UInt16", DataTypeUInt16, Write(2, kDM, 0, {R(-1.5), R(65535.4)}),
       "WRS DM00000.U 0002 00000 65535", 4},
      {"Real saturated to UInt8", DataTypeUInt8, Write(1, kDM, 0, {R(300)}),
       "WRS DM00000.U 0001 00255", 4},
      {"Real saturated to UInt32", DataTypeUInt32, Write(2, kTS, 0, {R(5e9), R(-3)}),
       "WRS TS0000.D 002 4294967295 0000000000", 4},
      {"Real saturated to Int32", DataTypeInt32, Write(1, kTS, 0, {R(-1e12)}),
       "WRS TS0000.D 001 2147483648", 4},
      {"Real infinity to Int32 words", DataTypeInt32, Write(2, kDM, 0, {R(INFINITY)}),
       "WRS DM00000.U 0002 65535 32767", 4},
      {"Real sets a contact when it rounds to 1", DataTypeBit, SetReset(1, kT, 0, R(0.6)),
       "ST T0000", 4},
      {"Real 1.0 sets a contact", DataTypeBit, SetReset(1, kC, 0, R(1.0)), "ST C0000", 4},
      {"Real 0.4 resets it", DataTypeBit, SetReset(1, kC, 0, R(0.4)), "RS C0000", 4},
  });
}

TEST_F(RequestBuilderTest, StringsAreWrittenAsUtf8CutAtWholeCharacters) {
  ExpectBuilt({
      {"cut at length 3, filled", DataTypeString, WriteString(2, kDM, 0, 3, u"ABDE"),
       "WRS DM00000.U 0002 16706 17408", 4},
      {"four bytes per double word", DataTypeString, WriteString(2, kTS, 0, 8, u"ABCDE"),
       "WRS TS0000.D 002 1094861636 1157627904", 4},
      {"two-byte character", DataTypeString, WriteString(1, kDM, 0, 2, u"\u00e9"),
       "WRS DM00000.U 0001 50089", 4},
      {"surrogate pair as one four-byte character", DataTypeString,
       WriteString(2, kDM, 0, 4, u"\U0001F600"), "WRS DM00000.U 0002 61599 39040", 4},
      {"lone surrogate as U+FFFD", DataTypeString,
       WriteString(2, kDM, 0, 4, std::u16string{char16_t(0xD800), u'A'}),
       "WRS DM00000.U 0002 61375 48449", 4},
      {"a character that does not fit whole is dropped", DataTypeString,
       WriteString(1, kDM, 0, 2, u"A\u00e9"), "WRS DM00000.U 0001 16640", 4},
      {"empty text filled with zero words", DataTypeString, WriteString(2, kDM, 0, 3, u""),
       "WRS DM00000.U 0002 00000 00000", 4},
  });
}

// Channel and bit are formatted separately and then joined, in the base of the row: R 12 bit 3
// gives 012 and 03, B 0x1A bit 10 gives 01A and A.
TEST_F(RequestBuilderTest, RelaySetReset) {
  ExpectBuilt({
      {"bit 3 of R 12", DataTypeBit, Relay(kR, 12, 3, true), "ST R01203", 4},
      {"bit 10 of B 0x1A", DataTypeBit, Relay(kB, 0x1A, 10, true), "ST B01AA", 4},
      {"wide channel", DataTypeBit, Relay(kMR, 1000, 15, false), "RS MR100015", 4},
      {"two-digit channel", DataTypeBit, Relay(kCR, 5, 0, true), "ST CR0500", 4},
      {"hexadecimal bit", DataTypeBit, Relay(kVB, 0, 15, false), "RS VB000F", 4},
  });
}

TEST_F(RequestBuilderTest, RefusedRequestsLeaveThePacketAsItWas) {
  // Enough records for the 1000-word case: a head of 18 characters, 1000 values of 6 and the
  // carriage return make 6019 bytes.
  std::vector<ValueRecord> tooMany(1000, IntegerValue(1));
  struct Case {
    const char* call;
    int32_t dataType;
    Build build;
    BuildOutcome outcome;
  };
  // Some rows fail late on purpose: the one with three values converts two before it meets the
  // None, so it shows that values already converted do not stay behind in the packet.
  const Case cases[] = {
      {"read unknown device", DataTypeInt16, Read(1, NoDevice, 0), BuildOutcome::kUnknownDevice},
      {"write unknown device", DataTypeInt16, Write(1, NoDevice, 0, {IntegerValue(1)}),
       BuildOutcome::kUnknownDevice},
      {"string head unknown device", DataTypeString, WriteString(1, NoDevice, 0, 2, u"A"),
       BuildOutcome::kUnknownDevice},
      {"set unknown device", DataTypeBit, SetReset(1, NoDevice, 0, IntegerValue(1)),
       BuildOutcome::kUnknownDevice},
      {"relay unknown device", DataTypeBit, Relay(NoDevice, 0, 0, true),
       BuildOutcome::kUnknownDevice},
      {"set count 2", DataTypeBit, SetReset(2, kT, 0, IntegerValue(1)), BuildOutcome::kNotSingle},
      {"set count 0", DataTypeBit, SetReset(0, kT, 0, IntegerValue(1)), BuildOutcome::kNotSingle},
      {"None value", DataTypeInt16, Write(1, kDM, 0, {NoValue()}),
       BuildOutcome::kUnconvertibleValue},
      {"Text for a number", DataTypeInt16, Write(1, kDM, 0, {TextValue(u"5")}),
       BuildOutcome::kUnconvertibleValue},
      {"TextRef for a number", DataTypeInt32, Write(1, kTS, 0, {TextRefValue(u"5")}),
       BuildOutcome::kUnconvertibleValue},
      {"NaN", DataTypeFloat32, Write(2, kDM, 0, {RealValue(NAN)}),
       BuildOutcome::kUnconvertibleValue},
      {"last of three values unconvertible", DataTypeInt16,
       Write(3, kDM, 0, {IntegerValue(1), IntegerValue(2), NoValue()}),
       BuildOutcome::kUnconvertibleValue},
      {"set with a text", DataTypeBit, SetReset(1, kT, 0, TextValue(u"1")),
       BuildOutcome::kUnconvertibleValue},
      {"1000 words: 6019 bytes", DataTypeUInt16, Write(1000, kDM, 0, tooMany),
       BuildOutcome::kTooLong},
      {"500 two-word values: 6019 bytes", DataTypeInt32, Write(1000, kDM, 0, tooMany),
       BuildOutcome::kTooLong},
      {"relay of a word row", DataTypeBit, Relay(kDM, 0, 0, true), BuildOutcome::kNoSuchRelay},
      {"relay of a contact row", DataTypeBit, Relay(kT, 0, 0, true), BuildOutcome::kNoSuchRelay},
      {"relay bit 16", DataTypeBit, Relay(kR, 0, 16, true), BuildOutcome::kNoSuchRelay},
      // Cut to its width, the number would name another device: CM12345 would go out as CM1234.
      {"read CM 12345", DataTypeInt16, Read(1, kCM, 12345), BuildOutcome::kNumberTooWide},
      {"write CR 100", DataTypeInt16, Write(1, kCR, 100, {IntegerValue(1)}),
       BuildOutcome::kNumberTooWide},
      {"string head ZF 1000000", DataTypeString, WriteString(1, kZF, 1000000, 2, u"A"),
       BuildOutcome::kNumberTooWide},
      {"relay of B channel 0x1000", DataTypeBit, Relay(kB, 0x1000, 0, true),
       BuildOutcome::kNumberTooWide},
  };
  for (const Case& c : cases) {
    UseBlock(DataTypeInt16);
    // Every case starts from this known request, built while the block is Int16; the case's own
    // type is set afterwards. Its text and its expected length of 7 * 6 + 1 = 43 must both survive
    // the refusal.
    ASSERT_EQ(packet_.BuildRead(7, kDM, 42), BuildOutcome::kBuilt);
    UseBlock(c.dataType);
    EXPECT_EQ(c.build(packet_), c.outcome) << c.call;
    EXPECT_EQ(Request(), "RDS DM00042.U 0007\r") << c.call;
    EXPECT_EQ(packet_.expectedLength, 43) << c.call;
    // The byte just after the kept request must still be zero, which catches a refused builder
    // that wrote there and merely put the length back.
    EXPECT_EQ(packet_.sendBuffer[packet_.sendLength], 0) << c.call;
  }
}

// 997 words are the most that fit after this head: 18 + 997 * 6 + 1 = 6001 bytes, the whole
// buffer. One more word would need 6007.
TEST_F(RequestBuilderTest, RequestFillingTheWholeBufferIsBuilt) {
  std::vector<ValueRecord> values(997, IntegerValue(7));
  UseBlock(DataTypeUInt16);
  const ValueRecord* cursor = values.data();
  ASSERT_EQ(packet_.BuildWrite(997, kDM, 0, cursor), BuildOutcome::kBuilt);
  EXPECT_EQ(packet_.sendLength, kPacketBufferSize);
  EXPECT_EQ(packet_.sendBuffer[kPacketBufferSize - 1], '\r');
  // The cursor stops one past the last record taken.
  EXPECT_EQ(cursor, values.data() + 997);

  // The next request starts on a zero-filled buffer.
  ASSERT_EQ(packet_.BuildRead(1, kDM, 0), BuildOutcome::kBuilt);
  // The full buffer before this held no free bytes, so zeros here prove that the builder cleared
  // what the longer request left.
  EXPECT_TRUE(std::all_of(packet_.sendBuffer.get() + packet_.sendLength,
                          packet_.sendBuffer.get() + kPacketBufferSize,
                          [](uint8_t b) { return b == 0; }));
}

TEST_F(RequestBuilderTest, CursorAdvancesByOneRecordPerValueWritten) {
  std::vector<ValueRecord> values(4, IntegerValue(1));
  struct Case {
    int32_t dataType;
    uint32_t count;
    DeviceIndex device;
    // Records the cursor moves by. Four DM words hold two Int32 values, hence 2, while two TS
    // units hold one value each, also 2.
    ptrdiff_t taken;
  };
  const Case cases[] = {
      {DataTypeInt16, 3, kDM, 3},  {DataTypeInt32, 4, kDM, 2}, {DataTypeInt32, 2, kTS, 2},
      {DataTypeString, 3, kDM, 0}, {DataTypeBit, 1, kT, 1},
  };
  for (const Case& c : cases) {
    UseBlock(c.dataType);
    const ValueRecord* cursor = values.data();
    ASSERT_EQ(packet_.BuildWrite(c.count, c.device, 0, cursor), BuildOutcome::kBuilt);
    EXPECT_EQ(cursor - values.data(), c.taken) << c.dataType << " " << c.count;
  }
  UseBlock(DataTypeInt16);
  // The first record still converts, so a cursor moved record by record would stop at 1. It has to
  // stay at the start when the write is refused.
  values[1] = NoValue();
  const ValueRecord* cursor = values.data();
  ASSERT_EQ(packet_.BuildWrite(2, kDM, 0, cursor), BuildOutcome::kUnconvertibleValue);
  EXPECT_EQ(cursor, values.data());
}

TEST_F(RequestBuilderTest, StringTextsFromValueRecords) {
  // A Text record without its NUL ends with the record: the bytes after it are never taken.
  ValueRecord unterminated = TextValue(std::u16string(kValueTextUnits, u'A'));
  // Any of these bytes taken as text would turn one of the zero words expected below into
  // something else.
  std::fill(std::begin(unterminated.reserved1), std::end(unterminated.reserved1), 0x42);
  std::string words;
  // 82 units of "A" fill 41 words of 0x4141 = 16705. Length 170 asks for 85 words, so 44 zero
  // words follow.
  for (int i = 0; i < 41; ++i) words += " 16705";
  for (int i = 0; i < 44; ++i) words += " 00000";
  struct Case {
    const char* what;
    ValueRecord value;
    uint32_t length;
    BuildOutcome outcome;
    std::string values;
  };
  const Case cases[] = {
      {"Text", TextValue(u"ABC"), 4, BuildOutcome::kBuilt, " 16706 17152"},
      {"TextRef", TextRefValue(u"AB"), 2, BuildOutcome::kBuilt, " 16706"},
      {"null TextRef", TextRefValue(nullptr), 4, BuildOutcome::kBuilt, " 00000 00000"},
      {"Text without NUL", unterminated, 170, BuildOutcome::kBuilt, words},
      {"Integer", IntegerValue(5), 2, BuildOutcome::kUnconvertibleValue, ""},
      {"None", NoValue(), 2, BuildOutcome::kUnconvertibleValue, ""},
  };
  for (const Case& c : cases) {
    UseBlock(DataTypeString);
    const ValueRecord* cursor = nullptr;
    ASSERT_EQ(packet_.BuildWrite(2, kDM, 0, cursor), BuildOutcome::kBuilt);
    // The append does not compare its values with the count in the head: the 85 words of the
    // unterminated text go out under a head that says 0002.
    EXPECT_EQ(packet_.AppendStringValues(UnitWord, c.length, c.value), c.outcome) << c.what;
    // A string head has no carriage return until values are appended, so after a refusal the bare
    // head is what remains.
    std::string tail = c.outcome == BuildOutcome::kBuilt ? c.values + "\r" : "";
    EXPECT_EQ(Request(), "WRS DM00000.U 0002" + tail) << c.what;
  }
}

TEST_F(RequestBuilderTest, StringSlicesAreConsecutivePartsOfTheWholeString) {
  struct Case {
    DeviceUnit unit;
    uint32_t length;
    std::u16string text;
    uint32_t firstByte;
    uint32_t byteCount;
    std::string values;
  };
  const Case cases[] = {
      {UnitWord, 10, u"ABCDEFGHIJ", 0, 4, " 16706 17220"},
      {UnitWord, 10, u"ABCDEFGHIJ", 4, 4, " 17734 18248"},
      {UnitWord, 10, u"ABCDEFGHIJ", 8, 4, " 18762 00000"},  // Past the length: zero bytes.
      {UnitWord, 4, u"A\u00e9B", 2, 2, " 43330"},           // The second half of the UTF-8 text.
      {UnitDoubleWord, 8, u"ABCDEFGH", 4, 4, " 1162233672"},
      {UnitWord, 4, u"ABCDEFGH", 4, 4, " 00000 00000"},  // Cut at the length, never beyond it.
      {UnitWord, 4000000000u, u"AB", 3999999996u, 4, " 00000 00000"},  // Far past the text.
  };
  for (const Case& c : cases) {
    UseBlock(DataTypeString);
    const ValueRecord* cursor = nullptr;
    ASSERT_EQ(packet_.BuildWrite(2, kDM, 0, cursor), BuildOutcome::kBuilt);
    // The head is rebuilt for every row, because an append continues the request in the buffer and
    // closes it.
    ASSERT_EQ(packet_.AppendStringSlice(c.unit, c.length, c.text.c_str(), c.firstByte, c.byteCount),
              BuildOutcome::kBuilt);
    EXPECT_EQ(Request(), "WRS DM00000.U 0002" + c.values + "\r") << c.firstByte;
  }
}

TEST_F(RequestBuilderTest, StringTooLongForTheBufferAppendsNothing) {
  UseBlock(DataTypeString);
  const ValueRecord* cursor = nullptr;
  // This count is accepted for a string since the head carries no values yet; the size is checked
  // when they are appended.
  ASSERT_EQ(packet_.BuildWrite(1000, kDM, 0, cursor), BuildOutcome::kBuilt);
  const std::string head = Request();
  // 1000 words at six characters each do not fit after the head.
  EXPECT_EQ(packet_.AppendStringValues(UnitWord, 2000, u"AB"), BuildOutcome::kTooLong);
  EXPECT_EQ(Request(), head);
  // The refused append left the head open, so a smaller one can still follow: 1994 bytes are 997
  // words, which fill the buffer to its last byte.
  EXPECT_EQ(packet_.AppendStringSlice(UnitWord, 2000, u"AB", 0, 1994), BuildOutcome::kBuilt);
  EXPECT_EQ(packet_.sendLength, kPacketBufferSize);
}

}  // namespace
}  // namespace velmo::testing
