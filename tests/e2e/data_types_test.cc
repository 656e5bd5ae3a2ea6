// Every data type written, checked in the controller's memory and read back, on a row of 16-bit
// words (DM, and W with its hexadecimal numbers) and a row of 32-bit values (TS), item by item and
// as whole groups, over both transports.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/e2e/driver_fixture.h"

namespace e2e {
namespace {

using velmosim::Device;

// One item with its value and the place and bits expected in memory. The part of the item after
// the colon names the type; an item without one is a plain number or, with a dot, a bit. `mask`
// leaves out bits the case makes no claim about, such as the upper byte of a word that holds an
// Int8.
struct TypeCase {
  std::u16string header;
  std::u16string item;
  ValueRecord value;  // Written, and expected back.
  Device device;      // Where the controller keeps it.
  uint32_t number;
  bool doubleWord;  // Compare the 32 bits at `number` (two words on DM), else one word.
  uint32_t mask;    // The bits of memory that the value sets.
  uint32_t stored;
};

uint32_t SingleBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The table is built once and lives until the process ends, so the pointers to its rows that
// NumberGroup hands out stay valid.
const std::vector<TypeCase>& Cases() {
  // On DM a 32-bit value fills two words: "4:Int32" takes DM104 and DM105, and the next item
  // starts at 6. On TS each number holds 32 bits by itself, so the offsets there run on without
  // gaps. A new row must not overlap another, because the group tests put all values in place
  // before they check them. Negative values are stored in two's complement: -1234 is 65536 - 1234
  // = 0xFB2E in 16 bits.
  static const std::vector<TypeCase> cases = {
      {u"DM100", u"0:Int16", IntegerValue(-1234), Device::DM, 100, false, 0xFFFF, 0xFB2E},
      {u"DM100", u"1:UInt16", IntegerValue(65535), Device::DM, 101, false, 0xFFFF, 0xFFFF},
      {u"DM100", u"2:Int8", IntegerValue(-5), Device::DM, 102, false, 0x00FF, 0x00FB},
      {u"DM100", u"3:UInt8", IntegerValue(200), Device::DM, 103, false, 0x00FF, 200},
      {u"DM100", u"4:Int32", IntegerValue(-100000), Device::DM, 104, true, 0xFFFFFFFF,
       static_cast<uint32_t>(-100000)},
      {u"DM100", u"6:UInt32", IntegerValue(3000000), Device::DM, 106, true, 0xFFFFFFFF, 3000000},
      {u"DM100", u"8:Float32", RealValue(1.5), Device::DM, 108, true, 0xFFFFFFFF, SingleBits(1.5f)},
      {u"DM100", u"10", IntegerValue(4321), Device::DM, 110, false, 0xFFFF, 4321},
      {u"DM100", u"11.3", IntegerValue(1), Device::DM, 111, false, 0xFFFF, 0x0008},
      // W is numbered in hexadecimal: the base 0x1F0 and the offset 0xE name W1FE.
      {u"W1F0", u"0:Int16", IntegerValue(-2), Device::W, 0x1F0, false, 0xFFFF, 0xFFFE},
      {u"W1F0", u"E:Float32", RealValue(0.25), Device::W, 0x1FE, true, 0xFFFFFFFF, SingleBits(0.25f)},
      {u"TS10", u"0:Int16", IntegerValue(-1234), Device::TS, 10, true, 0xFFFF, 0xFB2E},
      {u"TS10", u"1:UInt16", IntegerValue(65535), Device::TS, 11, true, 0xFFFF, 0xFFFF},
      {u"TS10", u"2:Int8", IntegerValue(-5), Device::TS, 12, true, 0x00FF, 0x00FB},
      {u"TS10", u"3:UInt8", IntegerValue(200), Device::TS, 13, true, 0x00FF, 200},
      {u"TS10", u"4:Int32", IntegerValue(-100000), Device::TS, 14, true, 0xFFFFFFFF,
       static_cast<uint32_t>(-100000)},
      {u"TS10", u"5:UInt32", IntegerValue(3000000), Device::TS, 15, true, 0xFFFFFFFF, 3000000},
      {u"TS10", u"6:Float32", RealValue(-2.25), Device::TS, 16, true, 0xFFFFFFFF, SingleBits(-2.25f)},
      {u"TS10", u"7", IntegerValue(70000), Device::TS, 17, true, 0xFFFFFFFF, 70000},
      {u"TS10", u"8.20", IntegerValue(1), Device::TS, 18, true, 0xFFFFFFFF, 1u << 20},
  };
  return cases;
}

// A dot occurs only in the bit items; the type names contain none.
bool IsBit(const TypeCase& c) { return c.item.find(u'.') != std::u16string::npos; }

class DataTypesTest : public DriverTest {
 protected:
  // The value in memory cut down to the bits the case sets, ready to compare with `stored`.
  uint32_t Stored(const TypeCase& c) {
    uint32_t value =
        c.doubleWord ? memory().DoubleWord(c.device, c.number) : memory().Word(c.device, c.number);
    return value & c.mask;
  }

  // The kind decides which member is read, so a wrong kind ends this helper; the calling test goes
  // on to its next item. Reals are compared exactly, which works because 1.5, 0.25 and -2.25 have
  // exact single-precision forms.
  void ExpectValue(const ValueRecord& read, const TypeCase& c) {
    ASSERT_EQ(read.kind, c.value.kind);
    if (c.value.kind == ValueKindReal) {
      EXPECT_EQ(read.value.real, c.value.value.real);
    } else {
      EXPECT_EQ(read.value.integer, c.value.value.integer);
    }
  }

  // The number items of one header: one group, as a host groups them.
  void NumberGroup(const std::u16string& header, std::vector<std::u16string>* items,
                   std::vector<const TypeCase*>* cases) {
    // Keeps the order of the table and fills both lists in step, so that items[i] belongs to
    // cases[i]. Bit items are left to the item-by-item test.
    for (const TypeCase& c : Cases()) {
      if (c.header != header || IsBit(c)) continue;
      items->push_back(c.item);
      cases->push_back(&c);
    }
  }
};

// Checks memory between the write and the read, so that an encoding error matched by the same
// error in decoding cannot pass unseen.
TEST_P(DataTypesTest, EachItemWrittenStoredAndReadBack) {
  for (const TypeCase& c : Cases()) {
    SCOPED_TRACE(Utf8(c.header) + " " + Utf8(c.item));
    ASSERT_TRUE(WriteItem(c.header, c.item, c.value).ok());
    EXPECT_EQ(Stored(c), c.stored);
    ExpectValue(ReadOne(c.header, c.item), c);
  }
}

// Places the values straight into the simulator's memory, so that decoding is tested without the
// driver's own writes.
TEST_P(DataTypesTest, GroupReadDecodesEveryItemAtItsOwnDevice) {
  for (const TypeCase& c : Cases()) {
    if (c.doubleWord) {
      memory().SetDoubleWord(c.device, c.number, c.stored);
    } else {
      memory().SetWord(c.device, c.number, static_cast<uint16_t>(c.stored));
    }
  }
  for (const std::u16string header : {u"DM100", u"W1F0", u"TS10"}) {
    SCOPED_TRACE(Utf8(header));
    std::vector<std::u16string> items;
    std::vector<const TypeCase*> cases;
    NumberGroup(header, &items, &cases);
    // The simulator's count runs on through the whole test, so only the difference belongs to this
    // read. The items need not touch: W1F0 and W1FE lie 14 words apart and still have to come in
    // one request.
    uint64_t before = Requests();
    std::vector<ValueRecord> values;
    ASSERT_TRUE(Read(header, items, &values).ok());
    EXPECT_EQ(Requests() - before, 1u) << "neighbouring items share one request";
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(Utf8(items[i]));
      ExpectValue(values[i], *cases[i]);
    }
  }
}

// The counterpart of the group read: the driver writes, and the result is taken from the
// simulator's memory, not through a driver read.
TEST_P(DataTypesTest, GroupWriteStoresEveryItemAtItsOwnDevice) {
  for (const std::u16string header : {u"DM100", u"W1F0", u"TS10"}) {
    SCOPED_TRACE(Utf8(header));
    std::vector<std::u16string> items;
    std::vector<const TypeCase*> cases;
    NumberGroup(header, &items, &cases);
    std::vector<ValueRecord> values;
    for (const TypeCase* c : cases) values.push_back(c->value);
    ASSERT_TRUE(WriteGroup(header, items, values).ok());
    for (const TypeCase* c : cases) {
      SCOPED_TRACE(Utf8(c->item));
      EXPECT_EQ(Stored(*c), c->stored);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, DataTypesTest,
                         ::testing::Values(Transport::kTcp, Transport::kUdp), TransportName);

}  // namespace
}  // namespace e2e
