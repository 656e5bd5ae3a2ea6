/*
 * Tests the device table from three sides: lookup, row contents and number text. A name leads to a
 * name row, whose code leads to a device row index; DeviceIndexOfName must agree with that
 * two-step path. Lookups that find nothing give a null name row or NoDevice, and GetDeviceRow then
 * still returns a usable fallback row. The formatting tests compare the catalogue's own number
 * writer with snprintf and check the width of the finished device numbers.
 */
#include "protocol/device_catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace velmo {
namespace {

TEST(DeviceCatalogueTest, EveryRowNameLeadsBackToItsRowThroughItsCode) {
  for (DeviceIndex index = 0; index < kDeviceRowCount; ++index) {
    const DeviceRow& row = GetDeviceRow(index);
    HostString name = WidenAscii(row.name);
    const DeviceNameRow* nameRow = FindDeviceName(name);
    // Guards the dereference of nameRow below; a row whose name is absent from the name table ends
    // the test here.
    ASSERT_NE(nameRow, nullptr) << row.name;
    // Row 24 shares the name "CTC" with row 8, which the search in row order meets first.
    EXPECT_EQ(DeviceIndexOfName(name), index == 24 ? 8 : index) << row.name;
    EXPECT_EQ(DeviceIndexOfCode(nameRow->code), index == 24 ? 8 : index) << row.name;
  }
}

TEST(DeviceCatalogueTest, NamesResolveToCodeAndRow) {
  struct Case {
    std::u16string name;
    int code;  // -1: no name row.
    DeviceIndex index;
  };
  const Case cases[] = {
      {u"DM", 0x00, 13},
      {u"W", 0x13, 19},
      {u"R", 0x80, 0},
      {u"CTC", 0xE2, 8},
      {u"TRM", 0x64, 22},
      // Whole text, exact and case-sensitive.
      {u"dm", -1, NoDevice},
      {u"D", -1, NoDevice},
      {u"DMX", -1, NoDevice},
      {u"", -1, NoDevice},
      {std::u16string(u"DM\0", 3), -1, NoDevice},
      {u"AT", -1, NoDevice},
  };
  for (const Case& c : cases) {
    const DeviceNameRow* row = FindDeviceName(c.name);
    if (c.code < 0) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->code, c.code);
    }
    EXPECT_EQ(DeviceIndexOfName(c.name), c.index);
  }
}

TEST(DeviceCatalogueTest, CodesOutsideTheMapGiveNoDevice) {
  // Row 24 can be reached by its code although a search for its name "CTC" ends at row 8.
  EXPECT_EQ(DeviceIndexOfCode(0x66), 24);
  EXPECT_EQ(DeviceIndexOfCode(0x00), 13);
  EXPECT_EQ(DeviceIndexOfCode(5), NoDevice);
  EXPECT_EQ(DeviceIndexOfCode(0xFF), NoDevice);  // The terminator of the name table is no device.
  // One above the byte range: cut to eight bits it would become 0x00 and wrongly find DM, row 13.
  EXPECT_EQ(DeviceIndexOfCode(0x100), NoDevice);
}

TEST(DeviceCatalogueTest, RowsCarryTheirWireNameUnitAndLimits) {
  const DeviceRow& ctc = GetDeviceRow(8);
  EXPECT_EQ(ctc.unit, UnitBit);
  EXPECT_EQ(ctc.readLimit, 4);
  EXPECT_EQ(ctc.writeLimit, 0);
  EXPECT_STREQ(GetDeviceRow(22).wireName, "AT");
  EXPECT_STREQ(GetDeviceRow(22).name, "TRM");
  EXPECT_EQ(GetDeviceRow(24).unit, UnitDoubleWord);

  const DeviceRow& none = GetDeviceRow(NoDevice);
  EXPECT_EQ(none.unit, UnitNone);
  EXPECT_STREQ(none.wireName, "");
  // The fallback row has no number format, so code that formats with a row has to allow for null,
  // as the loop in the next test does.
  EXPECT_EQ(none.numberFormat, nullptr);
  EXPECT_STREQ(none.countFormat, "%02d");
  EXPECT_EQ(none.readLimit, 12);
  EXPECT_EQ(none.writeLimit, 12);
  // Compares addresses: an index past the table must yield the very same fallback row, not a copy
  // or a read beyond the end.
  EXPECT_EQ(&GetDeviceRow(200), &none);
}

TEST(DeviceCatalogueTest, CatalogueFormatsWriteWhatSnprintfWrites) {
  // Values on both sides of each digit count where padding ends, plus negative numbers, whose sign
  // takes up part of the width.
  const int32_t values[] = {0,     1,      7,       9,          10,        15,       16,
                            99,    255,    999,     1000,       4095,      65535,    99999,
                            100000, 999999, 268435455, INT32_MAX, -1,        -42,      INT32_MIN};
  for (int index = 0; index < kDeviceRowCount; ++index) {
    const DeviceRow& row = GetDeviceRow(static_cast<DeviceIndex>(index));
    for (const char* format : {row.numberFormat, row.wideFormat, row.countFormat}) {
      if (format == nullptr) continue;
      for (int32_t value : values) {
        char expected[kPieceSize];
        std::snprintf(expected, sizeof expected, format, value);
        char text[kPieceSize];
        size_t length = FormatCatalogueNumber(format, value, text);
        EXPECT_STREQ(text, expected) << format << " " << value;
        EXPECT_EQ(length, std::strlen(expected)) << format << " " << value;
      }
    }
  }
  char text[kPieceSize];
  // Formats close to the catalogue's but not among them must give length 0 and an empty string,
  // not a guess at the output.
  for (const char* other : {"%d", "%5d", "%010d", "%03x", "%02u", "%02d ", ""}) {
    EXPECT_EQ(FormatCatalogueNumber(other, 5, text), 0u) << other;
    EXPECT_STREQ(text, "") << other;
  }
}

// Numbers are padded with zeros to the row's width, in upper-case hex for some rows: 26 in row 1
// gives "01A". Rows 0, 17 and 20 gain a digit when the number needs it, so 999 is followed by
// "1000". Beyond the width the leading digits stay and the last ones are lost: 12345 in row 18
// gives "1234".
TEST(DeviceCatalogueTest, NumberTextKeepsItsWidth) {
  struct Case {
    DeviceIndex index;
    uint32_t number;
    const char* text;
  };
  const Case cases[] = {
      {0, 999, "999"},
      {0, 1000, "1000"},
      {0, 12, "012"},
      {17, 999, "999"},
      {17, 1000, "1000"},
      {20, 99999, "99999"},
      {20, 100000, "100000"},
      {13, 5, "00005"},
      {16, 7, "000007"},
      {1, 26, "01A"},
      {5, 0xABC, "ABC"},
      {19, 255, "00FF"},
      {4, 9, "09"},
      {22, 3, "3"},
      // More digits than the width: cut to the width.
      {18, 12345, "1234"},
      {13, 1234567, "12345"},
      {20, 1234567, "123456"},
      {NoDevice, 5, ""},
  };
  for (const Case& c : cases) {
    char out[kPieceSize];
    // The returned width must equal the length of the text after any cut, and is 0 for NoDevice,
    // where out must still be terminated.
    size_t width = FormatDeviceNumber(c.index, c.number, out);
    EXPECT_STREQ(out, c.text) << int{c.index} << " " << c.number;
    EXPECT_EQ(width, std::strlen(c.text));
  }
}

}  // namespace
}  // namespace velmo
