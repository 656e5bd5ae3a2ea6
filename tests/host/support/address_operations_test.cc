/*
 * Checks how tag addresses such as "DM103.7:Bit" are validated, split and compared. A split turns
 * a tag into a header, the device at number 0, and an item with the tag's own number, bit and
 * type; it also gives a record whose key tells devices apart. The split tests pass their results
 * on to group registration, filling and validation, so both halves must work together again.
 * Comparison starts from headers and items and gives 1 for a shared group, 0 for different ones,
 * or a refusal code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/host_records.h"
#include "driver/support_library.h"
#include "host/support/support_status.h"
#include "tests/host/support/support_test_texts.h"

namespace {

using namespace hostsupport;
using supporttest::Narrow;
using supporttest::Text;

// The driver name that the calls expect; the comparison is exact, as "velmo" and "OTHER" are
// refused below.
const Text kVelmo("VELMO");

// Reads the key that stands 296 bytes into a device record. The copy avoids any assumption about
// alignment; the record must not be null, so the tests assert that first.
int32_t ValueAt296(const void* record) {
  int32_t value = 0;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + 296, sizeof(value));
  return value;
}

TEST(ValidationTest, HeadersAndTagAddresses) {
  // A header is a bare device and number; a bit or type makes the text valid as a tag only. DM
  // ends below 100000, so an Int32 at DM99999 is refused because its second word would lie
  // outside. T5 may be read as a bit directly, but a DM word needs a bit number.
  const struct {
    const char* text;
    int32_t validHeader;
    int32_t validTag;
  } kCases[] = {
      {"DM100", 1, 1},
      {"B1A0", 1, 1},
      {"CTC3", 1, 1},
      {"DM103.7:Bit", 0, 1},
      {"T5:Bit", 0, 1},
      {"DM500:String(20)", 0, 1},
      {"dm100", 0, 0},
      {"DM100000", 0, 0},
      {"DM99999:Int32", 0, 0},
      {"", 0, 0},
      {"DM", 0, 0},
      {"DM1:Bit", 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DrvValidHeader(kVelmo.get(), Text(c.text).arg()), c.validHeader);
    EXPECT_EQ(DrvValidAddressEx(kVelmo.get(), Text(c.text).arg()), c.validTag);
  }
  // An address argument of 0 is a null text, which is invalid like any other bad address.
  EXPECT_EQ(DrvValidHeader(kVelmo.get(), 0), 0);
  EXPECT_EQ(DrvValidAddressEx(kVelmo.get(), 0), 0);
  EXPECT_EQ(DrvValidHeader(Text("velmo").get(), Text("DM100").arg()), 0);
  EXPECT_EQ(DrvValidAddress(nullptr, Text("DM100").arg(), Text("0").arg()), 0);
  EXPECT_EQ(DrvValidAddressEx(Text("OTHER").get(), Text("DM100").arg()), 0);
}

// The host's buffers and the library's out-values of one DrvGetHeaderAddress call.
struct Split {
  // Index 0 belongs to tag A and index 1 to tag B, here and in the arrays below.
  HostChar headers[2][80];
  HostChar items[2][1024];
  void* records[2] = {nullptr, nullptr};
  // Starts at -1, so that a 0 after the call shows that the library wrote it.
  int32_t errors[2] = {-1, -1};

  // Runs one split, where a null tagB means that there is no second tag. Only the buffers are
  // refilled on each run; records and errors keep their former values unless the library writes
  // them.
  int32_t Run(const char* tagA, const char* tagB, int32_t shortUnits = 80) {
    // Every unit becomes 0x5555, which makes it visible afterwards which units the library wrote.
    std::memset(headers, 0x55, sizeof(headers));
    std::memset(items, 0x55, sizeof(items));
    Text a(tagA);
    Text b(tagB);
    auto out = [](HostChar* buffer) { return reinterpret_cast<intptr_t>(buffer); };
    // Arguments in the order the driver passes them: host p1, p3, p2, p4, p5, p6.
    return DrvGetHeaderAddress(kVelmo.get(), a.arg(), out(items[0]), out(headers[0]), b.arg(),
                               out(headers[1]), out(items[1]), shortUnits, 1024, &records[0],
                               &records[1], &errors[0], &errors[1]);
  }
};

TEST(GetHeaderAddressTest, SplitsATagIntoTheHeaderOfItsDeviceAndItsItem) {
  // The number moves whole into the item, and the header gets 0 in its place. Devices B and T show
  // different keys, while all DM tags have the same one whatever their number or type.
  const struct {
    const char* tag;
    const char* header;
    const char* item;
    int32_t key;
  } kCases[] = {
      {"DM103.7:Bit", "DM0", "103.7:Bit", 0x00},
      {"DM103", "DM0", "103", 0x00},
      {"DM500:String(20)", "DM0", "500:String(20)", 0x00},
      {"B1A0:Int32", "B0", "1A0:Int32", 0x8B},
      {"BA0.3", "B0", "A0.3", 0x8B},
      {"T5", "T0", "5", 0xE0},
      {"CTH1", "CTH0", "1", 0x65},
      {"TRM7:Float32", "TRM0", "7:Float32", 0x64},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    Split split;
    ASSERT_EQ(split.Run(c.tag, nullptr), 1);
    EXPECT_EQ(Narrow(split.headers[0]), c.header);
    EXPECT_EQ(Narrow(split.items[0]), c.item);
    EXPECT_EQ(split.errors[0], 0);
    // The absent second tag counts as no error, but it gets no record.
    EXPECT_EQ(split.errors[1], 0);
    ASSERT_NE(split.records[0], nullptr);
    EXPECT_EQ(split.records[1], nullptr);
    EXPECT_EQ(ValueAt296(split.records[0]), c.key);

    // The header and item fill a group whose item lies at the tag's own device number.
    void* slot = nullptr;
    // The slot has to be registered before the group is filled, because the descriptor is read
    // through it afterwards.
    ASSERT_EQ(DrvRegister(kVelmo.get(), &slot), 0);
    intptr_t item = reinterpret_cast<intptr_t>(split.items[0]);
    ASSERT_EQ(DrvFillGroup(Text("st").get(), split.headers[0], &item, 1), 0);
    const GroupDescriptor* descriptor = static_cast<GroupDescriptor*>(slot);
    // The header names number 0, so the base is 0 and the whole distance lies in the item.
    EXPECT_EQ(descriptor->baseNumber, 0);
    EXPECT_EQ(DrvValidAddress(kVelmo.get(), reinterpret_cast<intptr_t>(split.headers[0]), item), 1);
  }
}

TEST(GetHeaderAddressTest, PairsShareAGroupWhenTheirDeviceAgrees) {
  // Number, bit, type and string length make no difference to sharing; only the device does. CTC
  // and CTH count as two devices although their names begin alike.
  const struct {
    const char* a;
    const char* b;
    bool share;
  } kCases[] = {
      {"DM100", "DM7:Int32", true}, {"DM100", "DM100:Float32", true},
      {"DM100.1", "DM5.15", true},  {"DM1:String(4)", "DM9:String(80)", true},
      {"DM100", "DM100.3", true},   {"DM100", "DM200:String(2)", true},
      {"DM100", "EM100", false},    {"CTC1", "CTH1", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    Split split;
    ASSERT_EQ(split.Run(c.a, c.b), 1);
    ASSERT_NE(split.records[0], nullptr);
    ASSERT_NE(split.records[1], nullptr);
    EXPECT_EQ(ValueAt296(split.records[0]) == ValueAt296(split.records[1]), c.share);
  }
}

TEST(GetHeaderAddressTest, RefusalsReportTheirCodePerTag) {
  const struct {
    const char* tag;
    int32_t code;
  } kCases[] = {
      {nullptr, kSupportNullText},
      {"", kSupportEmptyText},
      {"dm1", kSupportUnknownDevice},
      {"DM", kSupportBadNumber},
      {"DM100000", kSupportDeviceOutOfRange},
      {"DM1:Real", kSupportUnknownType},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag ? c.tag : "(null)");
    Split split;
    // A is refused and B is good: the call returns A's code, yet B is still split in full, with
    // its own record and error 0.
    EXPECT_EQ(split.Run(c.tag, "DM1"), c.code);
    EXPECT_EQ(split.errors[0], c.code);
    EXPECT_EQ(split.errors[1], 0);
    EXPECT_EQ(split.records[0], nullptr);
    EXPECT_NE(split.records[1], nullptr);
    EXPECT_EQ(split.headers[0][0], 0);  // A refused tag's buffers hold the empty text.
    EXPECT_EQ(split.items[0][0], 0);
    EXPECT_EQ(Narrow(split.headers[1]), "DM0");

    EXPECT_EQ(split.Run("DM1", c.tag), c.tag == nullptr ? 1 : c.code);  // Null B: A alone.
    EXPECT_EQ(split.errors[0], 0);
  }
}

TEST(GetHeaderAddressTest, TextsThatDoNotFitTheirBuffersAreRefused) {
  Split split;
  // The capacity counts the terminating zero: four characters and the zero make 5, so 4 is refused
  // and 5 is enough.
  EXPECT_EQ(split.Run("CTH1", nullptr, 4), kSupportBufferTooSmall);  // "CTH0" needs 5 units.
  EXPECT_EQ(split.errors[0], kSupportBufferTooSmall);
  EXPECT_EQ(split.headers[0][0], 0);
  EXPECT_EQ(split.headers[0][4], 0x5555);  // Nothing beyond the capacity is written.
  EXPECT_EQ(split.Run("CTH1", nullptr, 5), 1);

  int32_t error = 0;
  void* record = nullptr;
  // An unknown driver is reported both as the result and in the first error word. The second tag's
  // record and error pointers may be null.
  EXPECT_EQ(DrvGetHeaderAddress(Text("OTHER").get(), Text("DM1").arg(), 0, 0, 0, 0, 0, 80, 1024,
                                &record, nullptr, &error, nullptr),
            kSupportUnknownDriver);
  EXPECT_EQ(error, kSupportUnknownDriver);
  EXPECT_EQ(record, nullptr);
}

TEST(CompareAddressTest, TagsGivenAsHeaderAndItem) {
  // Sharing needs equal headers, not equal devices: DM100 with item 0 and DM0 with item 100 both
  // mean DM100, yet give 0. Header and item are added before the range check, so DM99999 with item
  // 1 makes 100000 and is refused.
  const struct {
    const char* headerA;
    const char* itemA;
    const char* headerB;
    const char* itemB;
    int32_t result;
  } kCases[] = {
      {"DM100", "0", "DM100", "5:Int32", 1},
      {"DM100", "0.1", "DM100", "7.2", 1},
      {"B10", "F:String(3)", "B10", "0:String(8)", 1},
      {"DM100", "0", "DM100", "0.1", 1},
      {"DM100", "0", "DM0", "100", 0},
      {"DM100", "0", "EM100", "0", 0},
      {"DM100", "x", "DM100", "0", kSupportBadNumber},
      {"DM100", "0", "DM99999", "1", kSupportDeviceOutOfRange},
      {"DM100", "0", nullptr, "0", kSupportNullText},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.headerA) + " " + c.itemA + " / " + (c.headerB ? c.headerB : "") +
                 " " + c.itemB);
    // Arguments in the order the driver passes them: host p1, p3, p2, p4.
    EXPECT_EQ(DrvCompareAddress(kVelmo.get(), Text(c.headerA).arg(), Text(c.headerB).arg(),
                                Text(c.itemA).arg(), Text(c.itemB).arg(), nullptr, nullptr, nullptr,
                                nullptr),
              c.result);
  }

  // The out-values are the two device keys and then the two absolute numbers. W counts in
  // hexadecimal: 1F0 plus F is 1FF and 1F0 plus 10 is 200. The bit in "F.3" does not enter the
  // number.
  int32_t out[4] = {0, 0, 0, 0};
  EXPECT_EQ(
      DrvCompareAddress(kVelmo.get(), Text("W1F0").arg(), Text("W1F0").arg(), Text("F.3").arg(),
                        Text("10:Int16").arg(), &out[0], &out[1], &out[2], &out[3]),
      1);
  EXPECT_EQ(out[0], 0x13);
  EXPECT_EQ(out[1], 0x13);
  EXPECT_EQ(out[2], 0x1FF);
  EXPECT_EQ(out[3], 0x200);
  // The driver name is judged before the texts: all of them are null here, yet the code is the one
  // for the driver.
  EXPECT_EQ(DrvCompareAddress(nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            kSupportUnknownDriver);
}

}  // namespace
