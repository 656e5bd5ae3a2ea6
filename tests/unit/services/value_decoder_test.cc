/*
 * Checks how the decoder turns the raw bytes of a device block into one host value record, without
 * any transport. Each test builds a block by hand with BlockOf or TextBlock, runs DecodeItem
 * through Decode, and compares the record's kind before its content. Numbers are table driven, and
 * a value that cannot be had must come back as kind none with a zero integer. Texts take one of
 * two paths by their length in bytes: up to 81 bytes stay in the record, longer ones go to the
 * support library's double, where the tests read them back. DecodeUtf8Unit, the step for a single
 * character, has its own table.
 */
#include "services/value_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/doubles/host_doubles.h"
#include "tests/unit/services/service_fixture.h"

namespace velmo {
namespace {

using testing::RealOf;
using testing::Untouched;

// A block of `count` devices from 100 whose data are the given bytes.
std::unique_ptr<DeviceBlock> BlockOf(const char16_t* device, int32_t dataType,
                                     std::vector<uint8_t> bytes, int32_t count) {
  int32_t cache = 0;
  auto block = std::make_unique<DeviceBlock>(device, dataType, 100, fake::Item(dataType, 0, 0),
                                             false, &cache);
  // The count is in devices and independent of the buffer size, so a case can claim fewer devices
  // than the bytes hold.
  block->count = count;
  block->data.reset(new uint8_t[bytes.size()]);
  std::memcpy(block->data.get(), bytes.data(), bytes.size());
  // The size is in bytes: three "TS" double words give a dataSize of 12 with a count of 3.
  block->dataSize = bytes.size();
  return block;
}

// The block starts at device 100 and the item is decoded against base 100, so the offset is the
// item's index within the block and -1 lies just before it. The record starts as the integer -777,
// so an expected none or 0 shows up only if the decoder really wrote it.
ValueRecord Decode(const DeviceBlock& block, int32_t dataType, int32_t offset,
                   int32_t subAddress = 0, int32_t textLength = 0) {
  ValueRecord value = Untouched();
  DecodeItem(block, 100, fake::Item(dataType, offset, offset, subAddress, textLength), &value);
  return value;
}

class ValueDecoderTest : public ::testing::Test {
 protected:
  // The doubles' state outlives a test, so long texts recorded earlier would otherwise still be
  // listed.
  void SetUp() override { fake::ResetHostDoubles(); }
};

struct NumberCase {
  const char* name;
  const char16_t* device;
  int32_t blockType;  // The type of the item the block was planned for.
  std::vector<uint8_t> bytes;
  // Devices the block claims to hold, which may be fewer than the bytes would allow.
  int32_t count;
  int32_t itemType;
  int32_t offset;
  // Bit number counted from the item's device. It may pass the device's width and then reaches
  // into a later device.
  int32_t subAddress;
  int32_t kind;
  // A double holds every int32_t exactly, so one field serves both the integer and the real cases.
  double expected;
};

class DecodeNumberTest : public ValueDecoderTest,
                         public ::testing::WithParamInterface<NumberCase> {};

TEST_P(DecodeNumberTest, ReadsTheItemsOwnDeviceByItsOwnType) {
  const NumberCase& c = GetParam();
  auto block = BlockOf(c.device, c.blockType, c.bytes, c.count);
  ValueRecord value = Decode(*block, c.itemType, c.offset, c.subAddress);
  // Stops here on a wrong kind, since the kind decides which part of the value may be compared.
  ASSERT_EQ(value.kind, c.kind);
  if (c.kind == ValueKindReal) {
    EXPECT_DOUBLE_EQ(RealOf(value), c.expected);
  } else {
    // The cases of kind none expect 0 here, so the decoder must clear the value as well as set the
    // kind.
    EXPECT_EQ(value.value.integer, static_cast<int32_t>(c.expected));
  }
}

// Words 0x1234 and 0xFFFE; words 0xFFFE and 0xFFFF; words 0x0000 and 0x3F80 (1.0); on "TS" the
// double words 5, 0xFFFFFFFE and 0x3FC00000 (1.5); on "T" the contacts 0, 1, 1.
const std::vector<uint8_t> kWords = {0x34, 0x12, 0xFE, 0xFF};
// The low word comes first, which gives 0xFFFFFFFE: -2 as Int32, 4294967294 as UInt32.
const std::vector<uint8_t> kMinusTwo = {0xFE, 0xFF, 0xFF, 0xFF};
const std::vector<uint8_t> kOne = {0x00, 0x00, 0x80, 0x3F};
// Four bytes for each device, low byte first.
const std::vector<uint8_t> kDoubleWords = {5, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0xC0, 0x3F};
// A contact takes one whole byte, unlike the bits packed into words.
const std::vector<uint8_t> kContacts = {0, 1, 1};

// Bit 17 from word 2 is 17 / 16 = 1 word further and 17 % 16 = bit 1, so word 3 with bytes 2, 0
// gives 1. On "TS" the divisor is 32, so bit 33 is bit 1 of the second double word. Types narrower
// than the device take its low part: 0xFFFE as Int8 is 0xFE, or -2. A UInt32 above the int32_t
// range is clamped to 2147483647 rather than wrapped to a negative number. An Int32 on "DM" needs
// two words, so one at the last word gives none.
INSTANTIATE_TEST_SUITE_P(
    Decoder, DecodeNumberTest,
    ::testing::Values(
        NumberCase("Int16", u"DM", 3, kWords, 2, DataTypeInt16, 1, 0, ValueKindInteger, -2),
        NumberCase("UInt16", u"DM", 3, kWords, 2, DataTypeUInt16, 1, 0, ValueKindInteger, 65534),
        NumberCase("UInt8", u"DM", 3, kWords, 2, DataTypeUInt8, 0, 0, ValueKindInteger, 0x34),
        NumberCase("Int8Positive", u"DM", 3, kWords, 2, DataTypeInt8, 0, 0, ValueKindInteger, 52),
        NumberCase("Int8Negative", u"DM", 3, kWords, 2, DataTypeInt8, 1, 0, ValueKindInteger, -2),
        NumberCase("Int32", u"DM", 7, kMinusTwo, 2, DataTypeInt32, 0, 0, ValueKindInteger, -2),
        NumberCase("UInt32AboveInt32", u"DM", 9, kMinusTwo, 2, DataTypeUInt32, 0, 0,
                   ValueKindInteger, 2147483647),
        NumberCase("Float32", u"DM", 11, kOne, 2, DataTypeFloat32, 0, 0, ValueKindReal, 1.0),
        NumberCase("BitSeventeenIsBitOneOfTheNextWord", u"DM", 0, {0, 0, 0, 0, 0, 0, 2, 0}, 4,
                   DataTypeBit, 2, 17, ValueKindInteger, 1),
        NumberCase("BitOfARelayChannelInAnInt16Group", u"R", 3, {0x00, 0x80}, 1, DataTypeBit, 0, 15,
                   ValueKindInteger, 1),
        NumberCase("ThirdDoubleWordAsFloat32", u"TS", 11, kDoubleWords, 3, DataTypeFloat32, 2, 0,
                   ValueKindReal, 1.5),
        NumberCase("SecondDoubleWordAsInt32", u"TS", 7, kDoubleWords, 3, DataTypeInt32, 1, 0,
                   ValueKindInteger, -2),
        NumberCase("SecondDoubleWordAsUInt16", u"TS", 5, kDoubleWords, 3, DataTypeUInt16, 1, 0,
                   ValueKindInteger, 65534),
        NumberCase("BitTwoOfADoubleWord", u"TS", 0, kDoubleWords, 3, DataTypeBit, 0, 2,
                   ValueKindInteger, 1),
        NumberCase("BitThirtyThreeIsBitOneOfTheNextDoubleWord", u"TS", 0, kDoubleWords, 3,
                   DataTypeBit, 0, 33, ValueKindInteger, 1),
        NumberCase("SecondContact", u"T", 0, kContacts, 3, DataTypeBit, 1, 0, ValueKindInteger, 1),
        NumberCase("FirstContact", u"T", 0, kContacts, 3, DataTypeBit, 0, 0, ValueKindInteger, 0),
        // Values that need a device outside the block, or a type without a conversion.
        NumberCase("Int32OnTheLastWord", u"DM", 7, kMinusTwo, 2, DataTypeInt32, 1, 0, ValueKindNone,
                   0),
        NumberCase("BeforeTheBlock", u"DM", 3, kWords, 2, DataTypeInt16, -1, 0, ValueKindNone, 0),
        NumberCase("BitBeyondTheBlock", u"DM", 0, kWords, 2, DataTypeBit, 0, 32, ValueKindNone, 0),
        NumberCase("NegativeBit", u"DM", 0, kWords, 2, DataTypeBit, 0, -1, ValueKindNone, 0),
        NumberCase("DeviceOutsideTheCountInsideTheBuffer", u"DM", 3, kWords, 1, DataTypeInt16, 1, 0,
                   ValueKindNone, 0),
        NumberCase("TypeWithoutConversion", u"DM", 26, kWords, 2, 26, 0, 0, ValueKindNone, 0)),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ValueDecoderTest, BlockWithoutDataGivesNoneForEveryType) {
  int32_t cache = 0;
  DeviceBlock block(u"DM", DataTypeInt16, 100, fake::Item(DataTypeInt16, 0, 0), false, &cache);
  // Four words are enough for a Float32 and for a text of 4 bytes, so the missing data is the only
  // reason left for none.
  block.count = 4;
  for (int32_t type : {DataTypeBit, DataTypeInt16, DataTypeFloat32, DataTypeString}) {
    ValueRecord value = Decode(block, type, 0, 0, 4);
    EXPECT_EQ(value.kind, ValueKindNone) << type;
    EXPECT_EQ(value.value.integer, 0) << type;
  }
}

struct Utf8Case {
  const char* name;
  std::vector<uint8_t> bytes;
  // Bytes consumed; 0 when there is no byte or the sequence is cut short, so a caller has to stop
  // there.
  size_t used;
  std::u16string units;
};

class DecodeUtf8UnitTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8UnitTest, GivesTheNextCharacter) {
  const Utf8Case& c = GetParam();
  // Two units are needed for a character above U+FFFF, which becomes a surrogate pair.
  HostChar units[2] = {};
  // Starts at a wrong value so that the cases without a character prove the count is set to 0.
  size_t count = 9;
  EXPECT_EQ(DecodeUtf8Unit(c.bytes.data(), c.bytes.size(), units, &count), c.used);
  EXPECT_EQ(std::u16string(units, count), c.units);
}

// U+1F600 less 0x10000 is 0xF600, which splits into the pair 0xD83D, 0xDE00. A lone continuation
// byte is passed on as a character of its own and consumes one byte, so decoding still advances. A
// NUL is an ordinary character at this level; ending the text there is left to the text decoding.
INSTANTIATE_TEST_SUITE_P(
    Decoder, DecodeUtf8UnitTest,
    ::testing::Values(Utf8Case{"NoBytes", {}, 0, u""}, Utf8Case{"Ascii", {'A', 'B'}, 1, u"A"},
                      Utf8Case{"TwoBytes", {0xC3, 0xA9}, 2, u"\u00E9"},
                      Utf8Case{"ThreeBytes", {0xE2, 0x82, 0xAC}, 3, u"\u20AC"},
                      Utf8Case{
                          "FourBytesAsSurrogatePair", {0xF0, 0x9F, 0x98, 0x80}, 4, u"\U0001F600"},
                      Utf8Case{"LoneContinuationByte", {0x80}, 1, u"\u0080"},
                      Utf8Case{"NulByte", {0x00, 'A'}, 1, std::u16string(1, u'\0')},
                      Utf8Case{"TwoByteSequenceCutShort", {0xC3}, 0, u""},
                      Utf8Case{"FourByteSequenceCutShort", {0xF0, 0x9F, 0x98}, 0, u""}),
    [](const auto& param) { return std::string(param.param.name); });

// A String block's bytes are the text in order: the reply parser keeps each word's high byte
// first.
std::unique_ptr<DeviceBlock> TextBlock(const char16_t* device, const std::string& bytes,
                                       int32_t width) {
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  // Rounds up to whole devices and pads with zeros: "HELLO" at width 2 becomes (5 + 1) / 2 * 2 = 6
  // bytes, or 3 words.
  data.resize((data.size() + width - 1) / width * width, 0);
  return BlockOf(device, DataTypeString, data, static_cast<int32_t>(data.size()) / width);
}

// Reads up to the first zero unit, so it relies on the decoder's terminator.
std::u16string TextOf(const ValueRecord& value) { return std::u16string(value.value.text); }

TEST_F(ValueDecoderTest, ShortTextsStayInTheRecord) {
  struct Case {
    const char* name;
    const char16_t* device;
    int32_t width;
    std::string bytes;
    int32_t textLength;
    std::u16string text;
  } cases[] = {
      {"Hello", u"DM", 2, "HELLO", 5, u"HELLO"},
      {"NonAscii", u"DM", 2,
       "\xC3\xA9"
       "AB",
       4, u"\u00E9AB"},
      {"Emoji", u"DM", 2, "\xF0\x9F\x98\x80!", 5, u"\U0001F600!"},
      {"EndsAtNul", u"DM", 2, std::string("AB\0CD", 5), 5, u"AB"},
      {"DoubleWordRow", u"TS", 4, "ABCDEF", 6, u"ABCDEF"},
      {"Empty", u"DM", 2, "AB", 0, u""},
      {"EightyOneBytes", u"DM", 2, std::string(81, 'x'), 81, std::u16string(81, u'x')},
  };
  for (const Case& c : cases) {
    auto block = TextBlock(c.device, c.bytes, c.width);
    ValueRecord value = Decode(*block, DataTypeString, 0, 0, c.textLength);
    ASSERT_EQ(value.kind, ValueKindText) << c.name;
    EXPECT_EQ(TextOf(value), c.text) << c.name;
    // The last unit must be zero even for the longest text that stays in the record.
    EXPECT_EQ(value.value.text[kValueTextUnits - 1], 0) << c.name;
  }
  // The list is not cleared between the cases, so this covers all of them.
  EXPECT_TRUE(fake::Support().longTexts.empty());
}

// "ABCD" fills two words and 6 bytes need a third. The length of 200 repeats the check above the
// 81 byte limit: such a text is refused, not shortened to what the block has.
TEST_F(ValueDecoderTest, TextBeyondTheBlocksDevicesGivesNone) {
  auto block = TextBlock(u"DM", "ABCD", 2);
  EXPECT_EQ(Decode(*block, DataTypeString, 0, 0, 6).kind, ValueKindNone);
  EXPECT_EQ(Decode(*block, DataTypeString, 0, 0, 200).kind, ValueKindNone);
}

// The item's length chooses the path, not the text found: "long" followed by zeros has 4
// characters but a length of 100 and still goes to the library. One invalid sequence empties the
// whole text, including the 90 good characters before it.
TEST_F(ValueDecoderTest, LongTextsGoToTheSupportLibrary) {
  std::string euro = "\xE2\x82\xAC";
  // Grows to 367 signs of 3 bytes, 1101 bytes in all, which is past the 1024 byte cut.
  std::string euros;
  while (euros.size() < 1100) euros += euro;
  struct Case {
    const char* name;
    std::string bytes;
    int32_t textLength;
    std::u16string text;
  } cases[] = {
      {"EightyTwoBytes", std::string(82, 'y'), 82, std::u16string(82, u'y')},
      {"ExactlyTheLongestText", std::string(1024, 'z'), 1024, std::u16string(1024, u'z')},
      {"CutAt1024Bytes", std::string(1030, 'w'), 1030, std::u16string(1024, u'w')},
      // 1024 bytes end inside the 342nd euro sign: the cut keeps the 341 whole ones.
      {"CutInsideACharacter", euros, static_cast<int32_t>(euros.size()),
       std::u16string(341, u'\u20AC')},
      {"EndsAtNul", "long" + std::string(100, '\0'), 100, u"long"},
      {"InvalidUtf8IsTheEmptyText", std::string(90, 'a') + "\xC3(", 92, u""},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the size check below proves exactly one handover.
    fake::Support().longTexts.clear();
    auto block = TextBlock(u"DM", c.bytes, 2);
    ValueRecord value = Decode(*block, DataTypeString, 0, 0, c.textLength);
    ASSERT_EQ(fake::Support().longTexts.size(), 1u) << c.name;
    EXPECT_EQ(fake::Support().longTexts[0], c.text) << c.name;
    EXPECT_EQ(value.kind, ValueKindTextRef) << c.name;  // As the support library's double sets it.
  }
}

}  // namespace
}  // namespace velmo
