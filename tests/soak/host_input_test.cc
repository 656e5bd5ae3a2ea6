// Bad host input through the real support library: the driver library, hostsupport and hostnet
// against a velmo-sim of the test's own over TCP. Missing, empty, overlong and unterminated texts
// (each in an allocation of its own exact size, so that a read past it is caught by the address
// sanitizer), texts the syntax refuses and item counts no group has: each call fails with the
// library's code at its start and its finish, no request reaches the controller, the host's value
// records stay as they were, and the driver goes on reading and writing afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/entry_points.h"
#include "driver/host_records.h"
#include "driver/status_codes.h"
#include "host/support/support_status.h"
#include "sim/simulator.h"

namespace {

using namespace hostsupport;

// A text in an allocation of exactly its units: a terminated copy of `text`, or `units` units of
// 'D' without any NUL.
std::unique_ptr<HostChar[]> Exact(const std::u16string& text) {
  auto copy = std::make_unique<HostChar[]>(text.size() + 1);
  std::copy(text.begin(), text.end(), copy.get());
  copy[text.size()] = 0;
  return copy;
}

std::unique_ptr<HostChar[]> Unterminated(size_t units) {
  auto text = std::make_unique<HostChar[]>(units);
  std::fill_n(text.get(), units, u'D');
  return text;
}

intptr_t Entry(const HostChar* text) { return reinterpret_cast<intptr_t>(text); }

class HostInputThroughSupportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velmosim::SimulatorOptions options;
    options.port = 0;
    options.udp = false;
    simulator_ = std::make_unique<velmosim::Simulator>(options);
    ASSERT_TRUE(simulator_->Start());
    std::string text = "127.0.0.1:" + std::to_string(simulator_->port());
    station_.assign(text.begin(), text.end());
    OpenRecord record{};
    record.parameter = 5000;
    std::memcpy(record.transportName, u"TCP", 3 * sizeof(HostChar));
    HostChar version[4];
    int32_t status = -1;
    ASSERT_EQ(UDrvOpenW(0, &record, version, &status), 1);
  }

  void TearDown() override {
    UDrvClose();
    simulator_->Stop();
  }

  // Reads and group-writes `count` items of `items` under `header` from `station`; each must fail
  // with `code` at its start and its finish, without a request and without touching the records.
  void ExpectRefused(const HostChar* station, const HostChar* header, const intptr_t* items,
                     int32_t count, int32_t code) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_STRNE(velmo::StatusText(code), "unknown status");
    std::vector<ValueRecord> records(4);
    std::memset(records.data(), 0xA5, records.size() * sizeof(ValueRecord));
    std::vector<ValueRecord> before = records;
    uint64_t requests = simulator_->stats().requests;
    int32_t start = -1;
    int32_t finish = -1;
    EXPECT_EQ(UDrvReadGroupStartW(station, header, items, count, &start), 0);
    UDrvReadGroupFinishW(records.data() + 1, 0, &finish);
    EXPECT_EQ(start, code);
    EXPECT_EQ(finish, code);
    EXPECT_EQ(UDrvWriteGroupStartW(station, header, items, records.data() + 1, count, &start), 0);
    UDrvWriteGroupFinish(&finish);
    EXPECT_EQ(start, code);
    EXPECT_EQ(finish, code);
    EXPECT_EQ(std::memcmp(records.data(), before.data(), records.size() * sizeof(ValueRecord)), 0);
    EXPECT_EQ(simulator_->stats().requests, requests);
  }

  std::u16string station_;
  std::unique_ptr<velmosim::Simulator> simulator_;
};

TEST_F(HostInputThroughSupportTest, TextsTheLibraryCannotTakeAreRefusedWithItsCode) {
  auto header = Exact(u"DM100");
  auto item = Exact(u"0");
  auto empty = Exact(u"");
  auto overlong = Unterminated(1024);
  auto lowerCase = Exact(u"dm100");
  auto badType = Exact(u"1:int16");
  auto noLength = Exact(u"0:String(0)");
  auto tooLong = Exact(u"0:String(4097)");
  auto outOfRange = Exact(u"99999:Int32");
  auto headerAtEnd = Exact(u"DM0");
  const intptr_t items[] = {Entry(item.get()), Entry(item.get())};
  struct Case {
    const char* name;
    const HostChar* station;
    const HostChar* header;
    intptr_t item;
    int32_t code;
  };
  const Case cases[] = {
      {"no station", nullptr, header.get(), items[0], kSupportNullText},
      {"no header", station_.c_str(), nullptr, items[0], kSupportNullText},
      {"empty header", station_.c_str(), empty.get(), items[0], kSupportEmptyText},
      {"unterminated header", station_.c_str(), overlong.get(), items[0], kSupportTextTooLong},
      {"unterminated item", station_.c_str(), header.get(), Entry(overlong.get()),
       kSupportTextTooLong},
      {"no item text", station_.c_str(), header.get(), 0, kSupportNullText},
      {"lower-case device", station_.c_str(), lowerCase.get(), items[0], kSupportUnknownDevice},
      {"type name", station_.c_str(), header.get(), Entry(badType.get()), kSupportUnknownType},
      {"string of no length", station_.c_str(), header.get(), Entry(noLength.get()),
       kSupportBadStringLength},
      {"string too long", station_.c_str(), header.get(), Entry(tooLong.get()),
       kSupportBadStringLength},
      {"beyond the device range", station_.c_str(), headerAtEnd.get(), Entry(outOfRange.get()),
       kSupportDeviceOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const intptr_t list[] = {c.item};
    ExpectRefused(c.station, c.header, list, 1, c.code);
  }
  for (int32_t count : {-1, INT32_MIN, 4097, INT32_MAX}) {
    SCOPED_TRACE(count);
    ExpectRefused(station_.c_str(), header.get(), items, count, kSupportBadItemCount);
  }
  ExpectRefused(station_.c_str(), header.get(), nullptr, 2, kSupportNullItemList);

  // The validation questions read the same texts no further.
  EXPECT_EQ(UDrvValidHeaderW(Entry(overlong.get())), 0);
  EXPECT_EQ(UDrvValidHeaderW(0), 0);
  EXPECT_EQ(UDrvValidAddressW(Entry(header.get()), Entry(overlong.get())), 0);
  EXPECT_EQ(UDrvValidAddressExW(Entry(overlong.get())), 0);
  EXPECT_EQ(UDrvCompareAddressW(Entry(header.get()), 0, Entry(header.get()), Entry(item.get())),
            kSupportNullText);
  EXPECT_EQ(UDrvGetHeaderAddressW(Entry(overlong.get()), 0, 0, 0, 0, 0), kSupportTextTooLong);

  // None of it left the driver unable to read and write.
  simulator_->memory().SetWord(velmosim::Device::DM, 100, 4321);
  ValueRecord value{};
  int32_t start = -1;
  int32_t finish = -1;
  EXPECT_EQ(UDrvReadGroupStartW(station_.c_str(), header.get(), items, 1, &start), 1);
  UDrvReadGroupFinishW(&value, 0, &finish);
  EXPECT_EQ(finish, 0);
  EXPECT_EQ(value.kind, ValueKindInteger);
  EXPECT_EQ(value.value.integer, 4321);
  value.value.integer = 77;
  EXPECT_EQ(UDrvWriteItemStartW(station_.c_str(), header.get(), items[0], &value, &start), 1);
  UDrvWriteItemFinish(&finish);
  EXPECT_EQ(finish, 0);
  EXPECT_EQ(simulator_->memory().Word(velmosim::Device::DM, 100), 77);
}

TEST_F(HostInputThroughSupportTest, EmptyGroupMakesNoRequest) {
  auto header = Exact(u"DM100");
  ValueRecord records[2];
  std::memset(records, 0xA5, sizeof records);
  int32_t start = -1;
  int32_t finish = -1;
  EXPECT_EQ(UDrvReadGroupStartW(station_.c_str(), header.get(), nullptr, 0, &start), 1);
  UDrvReadGroupFinishW(records, 0, &finish);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(finish, 0);
  EXPECT_EQ(UDrvWriteGroupStartW(station_.c_str(), header.get(), nullptr, records, 0, &start), 1);
  UDrvWriteGroupFinish(&finish);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(finish, 0);
  for (const ValueRecord& record : records) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof record, [](uint8_t b) { return b == 0xA5; }));
  }
  EXPECT_EQ(simulator_->stats().requests, 0u);
}

}  // namespace
