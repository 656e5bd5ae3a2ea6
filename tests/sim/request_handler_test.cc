/*
 * Checks the simulator's request handling without any network: request texts go straight to
 * HandleRequest together with a DeviceMemory, and the exact reply text is compared. Most tests
 * then look into the memory as well, to see that accepted writes landed where they should and
 * refused ones left no trace. Within one test all requests share the same memory, so earlier
 * writes are visible to later requests. The tables cover accepted and refused forms, the device
 * types, single relays and contacts, and the limits on the number of points.
 */
#include "sim/request_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/device_memory.h"

namespace velmosim {
namespace {

struct Case {
  std::string request;
  std::string reply;
};

// Joins count copies with single spaces and puts none at the end, as in a reply: seven times
// "00000" gives 7 x 6 - 1 = 41 characters. A count of 0 gives an empty text.
std::string Repeat(std::string_view element, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i != 0) text += ' ';
    text += element;
  }
  return text;
}

// GoogleTest builds a new fixture for each test, so every test starts from the values of SetUp and
// no write leaks into another test.
class RequestHandlerTest : public ::testing::Test {
 protected:
  // Stores the values that the expected replies below rely on. The points next to them are left
  // unset and are expected to read as zero.
  void SetUp() override {
    memory_.SetWord(Device::DM, 100, 1234);
    // High word of the pair that starts at DM 100: read as one ".D" point it gives 1 x 65536 +
    // 1234 = 66770.
    memory_.SetWord(Device::DM, 101, 1);
    memory_.SetWord(Device::DM, 102, 65535);
    // Relays 0 and 2 of channel 12 are on. Setting relay 3 later turns 0x0005 into 0x000D, which
    // reads as 13.
    memory_.SetWord(Device::R, 12, 0x0005);
    memory_.SetWord(Device::R, 1234, 7);
    // Channels of B are numbered in hexadecimal: "B01A0" is channel 0x1A, relay 0, and 0x8001
    // reads as 32769.
    memory_.SetWord(Device::B, 0x1A, 0x8001);
    memory_.SetWord(Device::W, 0xFF, 42);
    memory_.SetWord(Device::TM, 1000, 9);
    memory_.SetWord(Device::VM, 123456, 3);
    memory_.SetWord(Device::CM, 1234, 77);
    // The contact comes first, then the value served as TC, then the one served as TS. A ".D" read
    // of T prints them in this order, separated by commas.
    memory_.SetTimerCounter(Device::T, 5, {true, 12, 100});
    // The largest 32-bit value, which needs all ten digits of a ".D" element.
    memory_.SetDoubleWord(Device::TS, 10, 4294967295u);
    memory_.SetDoubleWord(Device::AT, 3, 250);
    memory_.SetDoubleWord(Device::Z, 1, 70000);
    memory_.SetDoubleWord(Device::CTH, 1, 123456789);
    memory_.SetDoubleWord(Device::CTC, 2, 5);
  }

  std::string Handle(std::string_view request) { return HandleRequest(request, memory_); }

  DeviceMemory memory_;
};

// The requests of the driver's own worked examples and their neighbours, with the exact replies:
// each reply is count x element width + 1 bytes, the length the driver waits for.
TEST_F(RequestHandlerTest, ServesTheAcceptedForms) {
  // The order matters where requests touch the same device: "ST R01203" comes after the read of
  // R01200, which would otherwise give 00013 instead of 00005. The first case shows the length
  // rule: 10 elements of 6 characters each, plus 1, make 61 bytes.
  const std::vector<Case> cases = {
      {"RDS DM00100.U 0010\r", "01234 00001 65535 " + Repeat("00000", 7) + "\r\n"},
      {"RDS DM00100.U 0001\r\n", "01234\r\n"},     // A following LF is tolerated.
      {"RDS DM00100.D 0001\r", "0000066770\r\n"},  // Two words, low word first.
      {"RDS R01200.U 0003\r", "00005 00000 00000\r\n"},
      {"RDS R123400.U 0001\r", "00007\r\n"},
      {"RDS B01A0.U 0002\r", "32769 00000\r\n"},
      {"RDS W00FF.U 0001\r", "00042\r\n"},
      {"RDS TM1000.U 001\r", "00009\r\n"},
      {"RDS VM123456.U 0005\r", "00003 00000 00000 00000 00000\r\n"},
      {"RDS CM1234.U 0001\r", "00077\r\n"},
      {"RDS T0005.D 002\r", "1,0000000012,0000000100 0,0000000000,0000000000\r\n"},
      {"RDS TS0010.D 004\r", "4294967295 0000000000 0000000000 0000000000\r\n"},
      {"RDS AT3.D 1\r", "0000000250\r\n"},
      {"RDS Z01.D 02\r", "0000070000 0000000000\r\n"},
      {"RDS CTH1.D 1\r", "0123456789\r\n"},
      {"RDS CTC2.D 1\r", "0000000005\r\n"},
      {"WRS DM00200.U 0001 01234\r", "OK\r\n"},
      {"WRS TS0003.D 001 0000000500\r", "OK\r\n"},
      {"ST T0012\r", "OK\r\n"},
      {"RS C0100\r", "OK\r\n"},
      {"ST R01203\r", "OK\r\n"},
  };
  // The request is added to the failure message, since the line number alone would not tell which
  // row failed.
  for (const Case& c : cases) EXPECT_EQ(Handle(c.request), c.reply) << c.request;
}

// Three replies are told apart: E1 for a request whose form, count or value is not accepted, E0
// for a well-formed one that reaches past the end of a device, and E4 for a write to a device that
// can only be read. Several rows differ from an accepted request by a single character, so that
// each row tests one rule.
TEST_F(RequestHandlerTest, RefusesEverythingElse) {
  // Rows worth a second look: 65536 and 4294967296 are one above what a word and a double word
  // hold. "DM99999.U 0002" starts on the last word and runs over the end with its second point,
  // while "DM99999.D 0001" does so with one point, because that point takes two words. Relay 16 in
  // "R01216" is past the last relay of a channel, 15, and gives E0 rather than E1.
  const std::vector<Case> cases = {
      // Framing and spacing.
      {"", "E1\r\n"},
      {"\r", "E1\r\n"},
      {"RDS DM00100.U 0010", "E1\r\n"},
      {"RDS DM00100.U 0010\n", "E1\r\n"},
      {"RDS DM00100.U 0010\r\r", "E1\r\n"},
      {"RDS DM00100.U\n0010\r", "E1\r\n"},
      {"RDS  DM00100.U 0010\r", "E1\r\n"},
      {" RDS DM00100.U 0010\r", "E1\r\n"},
      {"RDS DM00100.U 0010 \r", "E1\r\n"},
      {"rds DM00100.U 0010\r", "E1\r\n"},
      {"RD DM00100.U 0010\r", "E1\r\n"},
      {"RDS DM00100.U 0001 00005\r", "E1\r\n"},
      // Device names and numbers.
      {"RDS XX00100.U 0001\r", "E1\r\n"},
      {"RDS dm00100.U 0001\r", "E1\r\n"},
      {"RDS DM0100.U 0001\r", "E1\r\n"},
      {"RDS DM000100.U 0001\r", "E1\r\n"},
      {"RDS DM001O0.U 0001\r", "E1\r\n"},
      {"RDS DM.U 0001\r", "E1\r\n"},
      {"RDS R0120.U 0001\r", "E1\r\n"},
      {"RDS R01203.U 0001\r", "E1\r\n"},  // Reads start at bit 0 of a channel.
      {"RDS B01A1.U 0001\r", "E1\r\n"},
      {"RDS R099900.U 0001\r", "E1\r\n"},  // Four digits only from channel 1000 on.
      {"RDS TM0999.U 001\r", "E1\r\n"},
      {"RDS VM099999.U 0001\r", "E1\r\n"},
      {"RDS B01a0.U 0001\r", "E1\r\n"},  // Upper-case hexadecimal only.
      {"RDS W00fF.U 0001\r", "E1\r\n"},
      {"RDS AT10.D 1\r", "E1\r\n"},
      // Unit suffixes.
      {"RDS DM00100 0001\r", "E1\r\n"},
      {"RDS DM00100.X 0001\r", "E1\r\n"},
      {"RDS DM00100.u 0001\r", "E1\r\n"},
      {"RDS DM00100.U.U 0001\r", "E1\r\n"},
      {"RDS TS0010.U 001\r", "E1\r\n"},
      {"RDS T0005.U 002\r", "E1\r\n"},
      {"RDS AT3.U 1\r", "E1\r\n"},
      // Counts.
      {"RDS DM00100.U 010\r", "E1\r\n"},
      {"RDS DM00100.U 00010\r", "E1\r\n"},
      {"RDS DM00100.U 0000\r", "E1\r\n"},
      {"RDS DM00100.U 001A\r", "E1\r\n"},
      {"RDS T0005.D 0002\r", "E1\r\n"},
      // Written values.
      {"WRS DM00200.U 0002 01234\r", "E1\r\n"},
      {"WRS DM00200.U 0001 01234 00001\r", "E1\r\n"},
      {"WRS DM00200.U 0001\r", "E1\r\n"},
      {"WRS DM00200.U 0001 1234\r", "E1\r\n"},
      {"WRS DM00200.U 0001 65536\r", "E1\r\n"},
      {"WRS DM00200.U 0001 0123A\r", "E1\r\n"},
      {"WRS DM00200.U 0001 -0001\r", "E1\r\n"},
      {"WRS DM00200.D 0001 4294967296\r", "E1\r\n"},
      {"WRS DM00200.D 0001 01234\r", "E1\r\n"},
      {"WRS T0001.D 001 0000000001\r", "E1\r\n"},  // Contacts are written by ST/RS only.
      // Set and reset.
      {"ST DM00100\r", "E1\r\n"},
      {"ST TS0001\r", "E1\r\n"},
      {"ST T12345\r", "E1\r\n"},
      {"ST T012\r", "E1\r\n"},
      {"ST T0012 \r", "E1\r\n"},
      {"ST R01203.U\r", "E1\r\n"},
      {"ST T0012 T0013\r", "E1\r\n"},
      // Device numbers outside the memory.
      {"RDS DM99999.U 0002\r", "E0\r\n"},
      {"RDS DM99999.D 0001\r", "E0\r\n"},
      {"RDS CR9900.U 0002\r", "E0\r\n"},
      {"RDS AT9.D 2\r", "E0\r\n"},
      {"ST R01216\r", "E0\r\n"},
      // Read-only devices.
      {"WRS AT0.D 1 0000000005\r", "E4\r\n"},
      {"WRS CTC0.D 1 0000000005\r", "E4\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Handle(c.request), c.reply) << c.request;
}

TEST_F(RequestHandlerTest, RefusedWritesChangeNothing) {
  // The last DM word gets a value of its own, so that a write of the first point before the
  // refusal would show.
  memory_.SetWord(Device::DM, 99999, 11);
  EXPECT_EQ(Handle("WRS DM99999.U 0002 00001 00002\r"), "E0\r\n");
  // The first value is valid and only the second is too large. DM 100 must still hold 1234
  // afterwards, so the handler may not store values while it is still checking the rest.
  EXPECT_EQ(Handle("WRS DM00100.U 0002 00005 65536\r"), "E1\r\n");
  EXPECT_EQ(memory_.Word(Device::DM, 99999), 11);
  EXPECT_EQ(memory_.Word(Device::DM, 100), 1234);
}

// One row per device type that "WRS" accepts: two points written at the row's address, found in
// the memory and read back in the same form.
TEST_F(RequestHandlerTest, EveryWritableDeviceIsWrittenAndReadBack) {
  struct Row {
    std::string address;  // As the driver writes it, unit suffix included.
    Device device;
    uint32_t number;  // Of the first point; the channel for relays.
    // Kept as text because the number of digits depends on the device type: "0002" for DM, "002"
    // for TM, "02" for Z and "2" for CTH.
    std::string count;
  };
  // Many rows sit at an edge: R999800, EM99998 and ZF999998 end on the highest number of their
  // form, and VM appears with five and with six digits. Some rows use the same memory, such as
  // TS0010 and TC0010 or the two R01200 rows, which does no harm because each row is checked
  // before the next one writes.
  const std::vector<Row> rows = {
      {"R01200.U", Device::R, 12, "0002"},
      {"R999800.U", Device::R, 9998, "0002"},
      {"B01A0.U", Device::B, 0x1A, "0002"},
      {"MR100000.U", Device::MR, 1000, "0002"},
      {"LR00500.U", Device::LR, 5, "0002"},
      {"CR9800.U", Device::CR, 98, "0002"},
      {"VBFFE0.U", Device::VB, 0xFFE, "0002"},
      {"DM00010.U", Device::DM, 10, "0002"},
      {"EM99998.U", Device::EM, 99998, "0002"},
      {"FM00000.U", Device::FM, 0, "0002"},
      {"ZF999998.U", Device::ZF, 999998, "0002"},
      {"TM998.U", Device::TM, 998, "002"},
      {"TM1000.U", Device::TM, 1000, "002"},
      {"CM1234.U", Device::CM, 1234, "0002"},
      {"WABCD.U", Device::W, 0xABCD, "0002"},
      {"VM99998.U", Device::VM, 99998, "0002"},
      {"VM100000.U", Device::VM, 100000, "0002"},
      {"DM00020.D", Device::DM, 20, "0002"},
      {"R01200.D", Device::R, 12, "0002"},
      {"TS0010.D", Device::TS, 10, "002"},
      {"CS0010.D", Device::CS, 10, "002"},
      {"TC0010.D", Device::TC, 10, "002"},
      {"CC0010.D", Device::CC, 10, "002"},
      {"Z98.D", Device::Z, 98, "02"},
      {"CTH0.D", Device::CTH, 0, "2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    // The suffix decides the width of the values: five digits for a word, ten for a double word.
    // The second value is the largest of its width in both cases.
    if (row.address.ends_with(".U")) {
      EXPECT_EQ(Handle("WRS " + row.address + " " + row.count + " 00001 65535\r"), "OK\r\n");
      EXPECT_EQ(memory_.Word(row.device, row.number), 1);
      EXPECT_EQ(memory_.Word(row.device, row.number + 1), 65535);
      EXPECT_EQ(Handle("RDS " + row.address + " " + row.count + "\r"), "00001 65535\r\n");
    } else {
      // Says whether a ".D" point is made of two neighbouring words. The second point then lies 2
      // numbers on, as DM 22 after DM 20; for devices with one 32-bit value per number it lies 1
      // on, as TS 11 after TS 10.
      bool pairs = InfoOf(row.device).form != DeviceForm::kDoubleWord;
      EXPECT_EQ(Handle("WRS " + row.address + " " + row.count + " 0000000001 4294967295\r"),
                "OK\r\n");
      EXPECT_EQ(memory_.DoubleWord(row.device, row.number), 1u);
      EXPECT_EQ(memory_.DoubleWord(row.device, row.number + (pairs ? 2 : 1)), 4294967295u);
      EXPECT_EQ(Handle("RDS " + row.address + " " + row.count + "\r"), "0000000001 4294967295\r\n");
    }
  }
  // Words of a ".D" point: low word first.
  EXPECT_EQ(memory_.Word(Device::DM, 22), 0xFFFF);
  // Only the first point can show the word order: its value 1 splits into 1 at DM 20 and 0 at DM
  // 21, while both halves of 4294967295 are 65535.
  EXPECT_EQ(memory_.Word(Device::DM, 21), 0);
  EXPECT_EQ(memory_.Word(Device::DM, 20), 1);
}

TEST_F(RequestHandlerTest, ReadOnlyDevicesServeWhatTheMemoryHolds) {
  // Set directly in the memory, because "WRS" refuses these devices.
  memory_.SetDoubleWord(Device::AT, 7, 1000);
  memory_.SetDoubleWord(Device::CTC, 3, 42);
  // Starts one point before the value, so the reply shows that 1000 comes from AT 7 and not from
  // its neighbour.
  EXPECT_EQ(Handle("RDS AT6.D 2\r"), "0000000000 0000001000\r\n");
  EXPECT_EQ(Handle("RDS CTC3.D 1\r"), "0000000042\r\n");
  EXPECT_EQ(Handle("WRS AT7.D 1 0000000001\r"), "E4\r\n");
  EXPECT_EQ(memory_.DoubleWord(Device::AT, 7), 1000u);
}

TEST_F(RequestHandlerTest, SetAndResetOneRelayOrContact) {
  struct Row {
    std::string request;
    Device device;
    uint32_t number;  // The channel for relays.
    uint32_t bit;     // Unused for T and C.
    bool on;
  };
  // With all sixteen relays on, the reset of relay 15 must give exactly 0x7FFF; any other relay
  // touched by mistake would show.
  memory_.SetWord(Device::MR, 1000, 0xFFFF);
  // The contact starts on, so that the reset has something to change, and 3 and 5 must survive it.
  memory_.SetTimerCounter(Device::C, 100, {true, 3, 5});
  // The relay number at the end of an address is two decimal digits for R, MR, LR and CR, but one
  // hexadecimal digit for B and VB: "R01203" is channel 12, relay 3, and "B01AA" is channel 0x1A,
  // relay 10.
  const std::vector<Row> rows = {
      {"ST R01203\r", Device::R, 12, 3, true},        {"ST B01AA\r", Device::B, 0x1A, 10, true},
      {"RS MR100015\r", Device::MR, 1000, 15, false}, {"ST LR00000\r", Device::LR, 0, 0, true},
      {"ST CR9915\r", Device::CR, 99, 15, true},      {"ST VBFFFF\r", Device::VB, 0xFFF, 15, true},
      {"ST T0012\r", Device::T, 12, 0, true},         {"RS C0100\r", Device::C, 100, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    EXPECT_EQ(Handle(row.request), "OK\r\n");
    // A relay is one bit of a channel word, while T and C keep their contact in a record of its
    // own, so the two are looked up differently.
    if (InfoOf(row.device).form == DeviceForm::kRelay) {
      EXPECT_EQ(memory_.Relay(row.device, row.number, row.bit), row.on);
    } else {
      EXPECT_EQ(memory_.TimerCounter(row.device, row.number).contact, row.on);
    }
  }
  // The other relays of a channel and the values of a counter stay as they were.
  EXPECT_EQ(memory_.Word(Device::R, 12), 0x000D);
  EXPECT_EQ(Handle("RDS R01200.U 0001\r"), "00013\r\n");
  EXPECT_EQ(memory_.Word(Device::MR, 1000), 0x7FFF);
  // Relay 10 is 0x0400, which added to the stored 0x8001 gives 0x8401.
  EXPECT_EQ(memory_.Word(Device::B, 0x1A), 0x8401);
  EXPECT_EQ(memory_.TimerCounter(Device::C, 100), (TimerCounterState{false, 3, 5}));
}

// Writes each part of a timer and of a counter through its own device name, then reads the whole
// record through T and C.
TEST_F(RequestHandlerTest, TimerAndCounterValuesShareTheirContactsMemory) {
  EXPECT_EQ(Handle("WRS TS0003.D 001 0000000500\r"), "OK\r\n");
  EXPECT_EQ(Handle("WRS TC0003.D 001 0000000020\r"), "OK\r\n");
  EXPECT_EQ(Handle("WRS CS0004.D 001 0000000009\r"), "OK\r\n");
  EXPECT_EQ(Handle("WRS CC0004.D 001 0000000008\r"), "OK\r\n");
  EXPECT_EQ(Handle("ST T0003\r"), "OK\r\n");
  // The contact comes from "ST", 20 from the TC write and 500 from the TS write. Counter 4 had no
  // "ST", so its contact stays 0.
  EXPECT_EQ(Handle("RDS T0003.D 001\r"), "1,0000000020,0000000500\r\n");
  EXPECT_EQ(Handle("RDS C0004.D 001\r"), "0,0000000008,0000000009\r\n");
  EXPECT_EQ(memory_.TimerCounter(Device::T, 3), (TimerCounterState{true, 20, 500}));
}

// Each limit accepted and one point above it refused, for reads and for writes.
TEST_F(RequestHandlerTest, LimitsPerRequest) {
  struct Row {
    std::string address;
    int countDigits;
    int readLimit;
    int writeLimit;  // 0: "WRS" is refused whatever the count.
  };
  // For DM the limit on ".D" points is half that on ".U" points, 500 against 1000, which is the
  // same number of words.
  const std::vector<Row> rows = {
      {"DM00000.U", 4, 1000, 1000}, {"DM00000.D", 4, 500, 500}, {"R00000.U", 4, 1000, 1000},
      {"B0000.U", 4, 1000, 1000},   {"W0000.U", 4, 1000, 1000}, {"TM000.U", 3, 512, 512},
      {"T0000.D", 3, 120, 0},       {"C0000.D", 3, 120, 0},     {"TS0000.D", 3, 120, 120},
      {"CC0000.D", 3, 120, 120},    {"Z00.D", 2, 12, 12},       {"AT0.D", 1, 8, 0},
      {"CTH0.D", 1, 2, 2},          {"CTC0.D", 1, 4, 0},
  };
  // Pads with zeros on the left to the given width: 12 in two digits stays "12", and 1 in four
  // digits becomes "0001". A number that is already longer is not cut.
  auto count = [](int n, int digits) {
    std::string text = std::to_string(n);
    return std::string(static_cast<size_t>(std::max<int>(digits - text.size(), 0)), '0') + text;
  };
  // Builds a "WRS" request whose count matches its n values, so that a refusal cannot come from a
  // mismatch between the two.
  auto write = [&](const Row& row, int n) {
    std::string request = "WRS " + row.address + " " + count(n, row.countDigits);
    for (int i = 0; i < n; ++i) request += row.address.ends_with(".U") ? " 00001" : " 0000000001";
    return Handle(request + "\r");
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    std::string read = "RDS " + row.address + " ";
    // Looking at the first character is enough, since data replies start with a digit. The content
    // is left to the other tests.
    EXPECT_NE(Handle(read + count(row.readLimit, row.countDigits) + "\r")[0], 'E');
    // One point too many is E1, the reply for a bad count, and not E0, the one for a number
    // outside the memory.
    EXPECT_EQ(Handle(read + count(row.readLimit + 1, row.countDigits) + "\r"), "E1\r\n");
    if (row.writeLimit != 0) {
      EXPECT_EQ(write(row, row.writeLimit), "OK\r\n");
      EXPECT_EQ(write(row, row.writeLimit + 1), "E1\r\n");
    } else {
      // Any error will do here, because the reason differs by device: the refusals above expect E1
      // for T and E4 for AT and CTC.
      EXPECT_EQ(write(row, 1)[0], 'E');
    }
  }
}

}  // namespace
}  // namespace velmosim
