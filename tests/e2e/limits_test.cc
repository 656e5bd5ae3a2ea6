// Groups larger than one request may carry: the driver splits them within the device's read and
// write limits (the simulator refuses any request beyond them), and every value still reaches
// its own device, over both transports.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/driver_fixture.h"

namespace e2e {
namespace {

using velmosim::Device;

// One group of `items` consecutive devices from `base`. `readLimit` is how many of them one read
// request may carry, from which the test works out the fewest requests.
struct LimitCase {
  std::u16string header;
  Device device;
  uint32_t base;
  int items;
  int readLimit;
};

// Digits are ASCII, so widening them one by one gives valid UTF-16.
std::u16string Number(int n) {
  std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

class LimitsTest : public DriverTest {};

TEST_P(LimitsTest, GroupsBeyondTheLimitsAreSplitAndKeepEveryValue) {
  // Each group is larger than its read limit: 1500 over 1000, 30 over 12, 250 over 120.
  const LimitCase cases[] = {
      {u"DM1000", Device::DM, 1000, 1500, 1000},
      {u"Z0", Device::Z, 0, 30, 12},
      {u"TS100", Device::TS, 100, 250, 120},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(Utf8(c.header));
    std::vector<std::u16string> items;
    std::vector<ValueRecord> values;
    for (int i = 0; i < c.items; ++i) {
      items.push_back(Number(i));
      // No two items of a group get the same value (item 0 holds 11, item 1 holds 48), so a value
      // that lands on a neighbour's device is noticed.
      values.push_back(IntegerValue((i * 37 + 11) % 65536));
    }
    uint64_t before = Requests();
    ASSERT_TRUE(WriteGroup(c.header, items, values).ok());
    EXPECT_GT(Requests() - before, 1u);
    for (int i = 0; i < c.items; ++i) {
      uint32_t number = c.base + static_cast<uint32_t>(i);
      // A DM item is one word; the values of Z and TS are kept as double words.
      uint32_t stored = c.device == Device::DM ? memory().Word(c.device, number)
                                               : memory().DoubleWord(c.device, number);
      ASSERT_EQ(stored, static_cast<uint32_t>(values[i].value.integer)) << "item " << i;
    }

    before = Requests();
    std::vector<ValueRecord> read;
    ASSERT_TRUE(Read(c.header, items, &read).ok());
    // Rounded up: (1500 + 999) / 1000 = 2 for DM, 41 / 12 = 3 for Z and 369 / 120 = 3 for TS. One
    // request more than that is accepted.
    uint64_t fewest = static_cast<uint64_t>((c.items + c.readLimit - 1) / c.readLimit);
    EXPECT_GE(Requests() - before, fewest);
    EXPECT_LE(Requests() - before, fewest + 1);
    for (int i = 0; i < c.items; ++i) {
      ASSERT_EQ(read[i].kind, ValueKindInteger) << "item " << i;
      ASSERT_EQ(read[i].value.integer, values[i].value.integer) << "item " << i;
    }
  }
}

// The contacts are set directly in the simulator's memory, so this checks reading alone. Every
// third one is on, which shows a part of the group that is put back one or two places off.
TEST_P(LimitsTest, ContactGroupBeyondTheReadLimit) {
  std::vector<std::u16string> items;
  for (int i = 0; i < 130; ++i) {
    items.push_back(Number(i));
    memory().SetContact(Device::C, static_cast<uint32_t>(i), i % 3 == 0);
  }
  std::vector<ValueRecord> read;
  ASSERT_TRUE(Read(u"C0", items, &read).ok());
  for (int i = 0; i < 130; ++i) {
    ASSERT_EQ(read[i].value.integer, i % 3 == 0 ? 1 : 0) << "contact " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, LimitsTest,
                         ::testing::Values(Transport::kTcp, Transport::kUdp), TransportName);

}  // namespace
}  // namespace e2e
