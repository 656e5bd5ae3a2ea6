// Strings: texts with characters beyond ASCII, texts that fill or overflow their item, and long
// texts (more than 81 bytes, which come back through the support library's long text), written,
// checked in the controller's words and read back, over both transports.
#include <gtest/gtest.h>

#include "tests/e2e/driver_fixture.h"

namespace e2e {
namespace {

using velmosim::Device;

class StringsTest : public DriverTest {
 protected:
  // The bytes of `count` words from DM `first`, the first byte of each word in its high half.
  std::string Bytes(uint32_t first, uint32_t count) {
    std::string bytes;
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t word = memory().Word(Device::DM, first + i);
      bytes += static_cast<char>(word >> 8);
      bytes += static_cast<char>(word & 0xFF);
    }
    return bytes;
  }
};

std::u16string LongText() {
  std::u16string text;
  while (text.size() < 150) text += u"Füllstand Tank 7 überwacht; ";
  return text.substr(0, 150);
}

TEST_P(StringsTest, TextsRoundTripThroughTheControllerWords) {
  struct Case {
    std::u16string item;
    std::u16string text;
    std::u16string readBack;
  };
  const Case cases[] = {
      {u"0:String(7)", u"ABCDEFG", u"ABCDEFG"},
      {u"10:String(20)", u"Grüße €", u"Grüße €"},
      {u"30:String(4)", u"ABCDEF", u"ABCD"},  // Cut to the item's length.
      {u"40:String(81)", std::u16string(81, u'x'), std::u16string(81, u'x')},
      {u"100:String(300)", LongText(), LongText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.item));
    ASSERT_TRUE(WriteItem(u"DM500", c.item, TextRecord(c.text)).ok());
    ValueRecord read = ReadOne(u"DM500", c.item);
    EXPECT_EQ(read.kind, c.readBack.size() <= 81 && Utf8(c.readBack).size() <= 81
                             ? ValueKindText
                             : ValueKindTextRef);
    EXPECT_EQ(Utf8(TextOf(read)), Utf8(c.readBack));
  }
  // "Grüße €" is 11 bytes of UTF-8; the rest of the 20 bytes are zero.
  EXPECT_EQ(Bytes(510, 10), std::string("Gr\xC3\xBC\xC3\x9F"
                                        "e \xE2\x82\xAC") +
                                std::string(9, '\0'));
  // A cut text leaves the words behind its item alone.
  EXPECT_EQ(memory().Word(Device::DM, 532), 0);
}

TEST_P(StringsTest, StringGroupReadsEachText) {
  const std::u16string texts[] = {u"Pumpe 1", u"Ventil Süd", LongText()};
  const std::vector<std::u16string> items = {u"0:String(8)", u"4:String(12)", u"10:String(200)"};
  for (size_t i = 0; i < items.size(); ++i) {
    ASSERT_TRUE(WriteItem(u"DM600", items[i], TextRecord(texts[i])).ok());
  }
  uint64_t before = Requests();
  std::vector<ValueRecord> values;
  ASSERT_TRUE(Read(u"DM600", items, &values).ok());
  EXPECT_LE(Requests() - before, 1u);
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(Utf8(items[i]));
    EXPECT_EQ(Utf8(TextOf(values[i])), Utf8(texts[i]));
  }
}

TEST_P(StringsTest, LongTextGroupWrite) {
  const std::u16string first = u"Linie 2 – Störung quittiert";
  const std::u16string second = LongText();
  ASSERT_TRUE(WriteGroup(u"DM700", {u"0:String(40)", u"20:String(200)"},
                         {TextRecord(first), TextRecord(second)})
                  .ok());
  EXPECT_EQ(Utf8(TextOf(ReadOne(u"DM700", u"0:String(40)"))), Utf8(first));
  EXPECT_EQ(Utf8(TextOf(ReadOne(u"DM700", u"20:String(200)"))), Utf8(second));
}

INSTANTIATE_TEST_SUITE_P(Transports, StringsTest,
                         ::testing::Values(Transport::kTcp, Transport::kUdp), TransportName);

}  // namespace
}  // namespace e2e
