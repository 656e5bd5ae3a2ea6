/*
 * Pins down how a device block gets its start number, grows over further devices, and judges data
 * types and write sizes. ResolveDeviceNumber turns a base and an offset into a number, keeping the
 * converted base in a cache that the caller owns. The DeviceBlock constructor is given the same
 * kind of cache, and the later checks work on the start, count and capped flag of the block.
 */
#include "services/device_block.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/unit/doubles/host_doubles.h"

namespace velmo {
namespace {

// With the switch on, the base of a hexadecimally numbered device is written as hex text and its
// leading decimal digits are read back: 256 gives "100", so 100 + 3 = 103. 0x1F0 gives "1f0",
// which is read as 1. Results that are negative or too large come out as 268435455.
TEST(ResolveDeviceNumberTest, ConvertsHexadecimallyNumberedBasesOnlyWhenSwitchedOn) {
  struct Case {
    const char* what;
    std::u16string device;
    int32_t base;
    int32_t offset;
    bool convert;
    // A nonzero value is taken as the converted base without looking at the device or the base:
    // 100 + 7 = 107 even for DM. Zero means that nothing is cached yet.
    int32_t cacheBefore;
    uint32_t number;
    int32_t cacheAfter;
  };
  const Case cases[] = {
      {"switch off", u"B", 256, 3, false, 0, 259, 0},
      {"hex text 100", u"B", 256, 3, true, 0, 103, 100},
      {"cache kept, no name test", u"DM", 256, 7, true, 100, 107, 100},
      {"reading stops at a letter", u"W", 0x1F0, 0, true, 0, 1, 1},
      {"not a hexadecimal device", u"DM", 256, 3, true, 0, 259, 0},
      {"names are case-sensitive", u"b", 256, 3, true, 0, 259, 0},
      {"base 0", u"B", 0, 4, true, 0, 4, 0},
      {"text begins with a letter", u"B", 0xA0, 5, true, 0, 5, 0},
      {"negative base, text ffffffff", u"RCU", -1, 5, true, 0, 5, 0},
      {"negative base, text 9fffffff", u"TC", -1610612737, 0, true, 0, 9, 9},
      {"negative number", u"DM", -5, 0, false, 0, 268435455, 0},
      {"limit", u"DM", 268435455, 1, false, 0, 268435455, 0},
      {"sum wraps", u"DM", INT_MAX, 1, false, 0, 268435455, 0},
  };
  for (const Case& c : cases) {
    int32_t cache = c.cacheBefore;
    EXPECT_EQ(ResolveDeviceNumber(c.device, c.base, c.offset, c.convert, &cache), c.number)
        << c.what;
    EXPECT_EQ(cache, c.cacheAfter) << c.what;
  }
}

TEST(DeviceBlockTest, ConstructionAndGrowth) {
  int32_t cache = 0;
  // Base 256 converts to 100 and the item adds 4, which makes the start 104.
  DeviceBlock block(u"B", 3, 256, fake::Item(3, 4, 4, 9), true, &cache);
  EXPECT_EQ(block.start, 104);
  EXPECT_EQ(cache, 100);
  EXPECT_EQ(block.count, 0);
  EXPECT_EQ(block.subAddress, 9);
  EXPECT_EQ(block.device, u"B");
  EXPECT_EQ(block.dataType, 3);
  EXPECT_FALSE(block.tcpCapped);
  EXPECT_EQ(block.data, nullptr);

  // The count includes both ends: 106 - 104 + 1 = 3.
  block.ExtendTo(106);
  EXPECT_EQ(block.count, 3);
  EXPECT_EQ(block.LastDevice(), 106);
  block.ExtendTo(105);  // Before the last device: no change.
  EXPECT_EQ(block.count, 3);
  block.ExtendTo(INT_MAX);
  EXPECT_EQ(block.count, INT_MAX - 103);
  block.start = -10;  // Spans beyond the largest count stop there instead of overflowing.
  block.ExtendTo(INT_MAX);
  EXPECT_EQ(block.count, INT_MAX);
  // The last device is start + count - 1, here -10 + INT_MAX - 1.
  EXPECT_EQ(block.LastDevice(), INT_MAX - 11);
}

TEST(DeviceBlockTest, SupportedDataTypes) {
  // Runs past both ends of the supported codes and through the gaps between them, such as 6, 10
  // and 18 to 25.
  for (int32_t code = -2; code <= 30; ++code) {
    int32_t cache = 0;
    DeviceBlock block(u"DM", code, 0, fake::Item(code, 0, 0), false, &cache);
    bool expected = code == 0 || code == 1 || code == 2 || code == 3 || code == 4 || code == 5 ||
                    code == 7 || code == 8 || code == 9 || code == 11 || code == 17 || code == 26 ||
                    code == 27;
    EXPECT_EQ(block.IsSupportedType(), expected) << code;
  }
}

// Each limit is tested at its last fitting count and one above. The cap lowers the limit for DM
// from 1000 to 338. A negative count never fits, not even for CTC, whose limit of 0 still accepts
// a count of 0.
TEST(DeviceBlockTest, FitsWriteLimit) {
  struct Case {
    std::u16string device;
    bool tcpCapped;
    int32_t n;
    bool fits;
  };
  const Case cases[] = {
      {u"DM", false, 1000, true},
      {u"DM", false, 1001, false},
      {u"DM", true, 338, true},
      {u"DM", true, 339, false},
      {u"TS", true, 120, true},
      {u"TS", true, 121, false},
      {u"T", false, 1, true},
      {u"T", false, 2, false},
      {u"CTC", false, 0, true},
      {u"CTC", false, 1, false},
      {u"DM", false, -1, false},
      {u"TS", true, -1, false},
      {u"CTC", false, -1, false},
      // A device text the catalogue does not hold fits nothing.
      {u"XX", false, 0, false},
      {u"dm", false, 1, false},
  };
  for (const Case& c : cases) {
    int32_t cache = 0;
    DeviceBlock block(c.device, 3, 0, fake::Item(3, 0, 0), false, &cache);
    // Set after construction, since a new block starts uncapped.
    block.tcpCapped = c.tcpCapped;
    EXPECT_EQ(block.FitsWriteLimit(c.n), c.fits)
        << std::string(c.device.begin(), c.device.end()) << " " << c.n;
  }
}

}  // namespace
}  // namespace velmo
