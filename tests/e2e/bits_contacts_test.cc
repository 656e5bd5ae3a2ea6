// Bits and contacts: a relay of a relay channel, a bit of a data word and of a 32-bit value, each
// written without disturbing the bits around it, and the "T" and "C" contacts set, reset and
// read, over both transports.
#include <gtest/gtest.h>

#include "tests/e2e/driver_fixture.h"

namespace e2e {
namespace {

using velmosim::Device;

// One bit write. The item is an offset from the header's device and, after the dot, a decimal bit
// number; the offset follows the device's own numbering, so B1A0 with "F.7" means bit 7 of B1AF.
// `number` is the sum of header and offset, and `after` is `before` with that single bit changed.
struct BitCase {
  std::u16string header;
  std::u16string item;
  Device device;
  uint32_t number;
  uint32_t before;  // The device's value before the write.
  int32_t value;
  uint32_t after;
};

class BitsTest : public DriverTest {
 protected:
  // TS and CS values are 32 bits in the simulator's memory, which is why their rows can name bits
  // 20 and 31; the other devices of the table are 16-bit words.
  static bool Wide(Device device) { return device == Device::TS || device == Device::CS; }

  uint32_t Stored(const BitCase& c) {
    return Wide(c.device) ? memory().DoubleWord(c.device, c.number)
                          : memory().Word(c.device, c.number);
  }

  void Store(const BitCase& c) {
    if (Wide(c.device)) {
      memory().SetDoubleWord(c.device, c.number, c.before);
    } else {
      // The narrow rows keep `before` within 16 bits, so the cast loses nothing.
      memory().SetWord(c.device, c.number, static_cast<uint16_t>(c.before));
    }
  }
};

// Sets each device directly in memory, writes one bit through the driver and compares the whole
// value, so a disturbed neighbour shows. In the first row bit 3 turns 0xA5A5 into 0xA5AD.
TEST_P(BitsTest, BitWriteLeavesTheNeighbouringBitsAlone) {
  const BitCase cases[] = {
      {u"R0", u"5.3", Device::R, 5, 0xA5A5, 1, 0xA5AD},
      {u"R0", u"5.0", Device::R, 5, 0xA5A5, 0, 0xA5A4},
      {u"R1200", u"3.15", Device::R, 1203, 0x0001, 1, 0x8001},
      {u"B1A0", u"F.7", Device::B, 0x1AF, 0xFFFF, 0, 0xFF7F},
      {u"MR0", u"12.9", Device::MR, 12, 0x0000, 1, 0x0200},
      {u"DM200", u"0.0", Device::DM, 200, 0x00F0, 1, 0x00F1},
      {u"DM200", u"1.4", Device::DM, 201, 0x00F0, 0, 0x00E0},
      {u"W0", u"1F.15", Device::W, 0x1F, 0x1234, 1, 0x9234},
      {u"TS0", u"3.20", Device::TS, 3, 0xFFFFFFFF, 0, 0xFFEFFFFF},
      {u"CS0", u"4.31", Device::CS, 4, 0x00000001, 1, 0x80000001},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(Utf8(c.header) + " " + Utf8(c.item));
    Store(c);
    // A failed write ends the test here, since the checks below would only look at the old value.
    ASSERT_TRUE(WriteItem(c.header, c.item, IntegerValue(c.value)).ok());
    EXPECT_EQ(Stored(c), c.after);
    ValueRecord read = ReadOne(c.header, c.item);
    EXPECT_EQ(read.kind, ValueKindInteger);
    EXPECT_EQ(read.value.integer, c.value);
  }
}

TEST_P(BitsTest, BitGroupReadsEachBitOfItsOwnChannel) {
  // Bits 0 and 15 are set in channel 10 and bit 8 in channel 11, so a bit taken from the wrong
  // channel or position gives a wrong answer.
  memory().SetWord(Device::R, 10, 0x8001);
  memory().SetWord(Device::R, 11, 0x0100);
  const std::vector<std::u16string> items = {u"10.0", u"10.1", u"10.15", u"11.8", u"11.9"};
  std::vector<ValueRecord> values;
  ASSERT_TRUE(Read(u"R0", items, &values).ok());
  const int32_t expected[] = {1, 0, 1, 1, 0};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(Utf8(items[i]));
    EXPECT_EQ(values[i].kind, ValueKindInteger);
    EXPECT_EQ(values[i].value.integer, expected[i]);
  }
}

TEST_P(BitsTest, BitGroupWriteChangesOnlyTheNamedBits) {
  memory().SetWord(Device::DM, 300, 0x0F0F);
  ASSERT_TRUE(
      WriteGroup(u"DM300", {u"0.0", u"0.4", u"0.12"}, {IntegerValue(0), IntegerValue(1), IntegerValue(1)}).ok());
  // From 0x0F0F, clearing bit 0 gives 0x0F0E, setting bit 4 gives 0x0F1E and setting bit 12 gives
  // 0x1F1E.
  EXPECT_EQ(memory().Word(Device::DM, 300), 0x1F1E);
}

TEST_P(BitsTest, ContactsAreSetResetAndRead) {
  for (Device device : {Device::T, Device::C}) {
    const std::u16string header = device == Device::T ? u"T0" : u"C0";
    SCOPED_TRACE(Utf8(header));
    ASSERT_TRUE(WriteItem(header, u"7", IntegerValue(1)).ok());
    EXPECT_TRUE(memory().TimerCounter(device, 7).contact);
    EXPECT_EQ(ReadOne(header, u"7").value.integer, 1);
    // The reset follows the set, so it has to change a contact that is on.
    ASSERT_TRUE(WriteItem(header, u"7", IntegerValue(0)).ok());
    EXPECT_FALSE(memory().TimerCounter(device, 7).contact);
    EXPECT_EQ(ReadOne(header, u"7").value.integer, 0);

    // Contacts 20 and 22 are on and 21 and 23 are left off; the alternation exposes a group read
    // that is shifted by one.
    memory().SetContact(device, 20, true);
    memory().SetContact(device, 22, true);
    std::vector<ValueRecord> values;
    ASSERT_TRUE(Read(header, {u"20", u"21", u"22", u"23"}, &values).ok());
    EXPECT_EQ(values[0].value.integer, 1);
    EXPECT_EQ(values[1].value.integer, 0);
    EXPECT_EQ(values[2].value.integer, 1);
    EXPECT_EQ(values[3].value.integer, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, BitsTest, ::testing::Values(Transport::kTcp, Transport::kUdp),
                         TransportName);

}  // namespace
}  // namespace e2e
