// Long runs with the settable clock: a thousand stations whose nodes leave the table after thirty
// idle minutes and not a millisecond before, across the wrap of the 32-bit tick count; and the
// heap, which stays flat over thousands of group cycles through the entry points. This program
// counts every allocation (operator new and delete are replaced below).
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/driver_instance.h"
#include "driver/entry_points.h"
#include "driver/status_codes.h"
#include "services/plc_reader.h"
#include "tests/unit/services/service_fixture.h"

namespace {

// Bytes held by the program's operator new, as the allocator sized them.
std::atomic<int64_t> liveBytes{0};

void* Allocate(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) liveBytes += static_cast<int64_t>(malloc_usable_size(block));
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  liveBytes -= static_cast<int64_t>(malloc_usable_size(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

namespace velmo {
namespace {

using testing::Group;
using testing::Item;

constexpr uint32_t kIdleMs = 1800000;
constexpr uint32_t kMinuteMs = 60000;
constexpr int kStations = 1000;

std::u16string StationText(int i) {
  std::string text = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":8501";
  return std::u16string(text.begin(), text.end());
}

class StationLongRunTest : public testing::ServiceTest {
 protected:
  // A one-word read of the station: a lookup (which purges) and a successful exchange.
  bool Read(const std::u16string& station) {
    return reader.StartRead(station.c_str(), group.get(), &status);
  }

  PLCReader reader{&plc};
  Group group{u"DM", 0, {Item(DataTypeUInt16, 0, 0)}};
};

// Stations are created a second apart, ending 1301 s before the tick count wraps, so the odd ones,
// never used again, fall idle from 500 s before the wrap to 499 s after it. The even ones are read
// every twenty minutes for four hours, then left idle too. Every minute, a millisecond before and
// at the minute, a lookup purges, and the table must hold exactly the nodes used within the last
// thirty minutes (and the probe station that looks up).
TEST_F(StationLongRunTest, ThousandStationsLeaveExactlyAfterThirtyIdleMinutesAcrossTheWrap) {
  OpenTcp();
  const uint32_t firstTick = 0u - 2300000u;
  const std::u16string probe = u"10.2.0.0:8501";
  std::vector<uint32_t> lastUse(kStations);
  for (int i = 0; i < kStations; ++i) {
    fake::Clock().tick = firstTick + 1000u * static_cast<uint32_t>(i);
    ASSERT_TRUE(Read(StationText(i))) << i;
    lastUse[i] = fake::Clock().tick;
  }
  ASSERT_EQ(plc.nodeCount(), static_cast<size_t>(kStations));

  auto expected = [&](uint32_t now) {
    size_t used = 1;  // The probe.
    for (uint32_t tick : lastUse) used += now - tick < kIdleMs ? 1 : 0;
    return used;
  };
  const uint32_t start = fake::Clock().tick;
  const int activeMinutes = 240;
  bool wrapped = false;
  for (int minute = 1; minute <= activeMinutes + 40; ++minute) {
    uint32_t now = start + static_cast<uint32_t>(minute) * kMinuteMs;
    wrapped = wrapped || now < start;
    fake::Clock().tick = now - 1;
    ASSERT_TRUE(Read(probe));
    ASSERT_EQ(plc.nodeCount(), expected(now - 1)) << "a millisecond before minute " << minute;
    fake::Clock().tick = now;
    ASSERT_TRUE(Read(probe));
    if (minute % 20 == 0 && minute <= activeMinutes) {
      for (int i = 0; i < kStations; i += 2) {
        ASSERT_TRUE(Read(StationText(i))) << i;
        lastUse[i] = now;
      }
    }
    ASSERT_EQ(plc.nodeCount(), expected(now)) << "at minute " << minute;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(plc.nodeCount(), 1u);  // Only the probe: every station has been idle long enough.
  EXPECT_TRUE(memory.errors.empty());
}

class HeapLongRunTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    testing::ServiceTest::SetUp();
    Driver().plcInterface.packet().status = kStatusOk;
    OpenDriverTcp();
    memory.at("DM", 10) = 0x4142;  // Texts read as "AB..." from DM10 on.
  }

  void TearDown() override { UDrvClose(); }

  // The doubles as a host's libraries would be between calls: answering, and with nothing of
  // their own records kept from call to call.
  void Answering() {
    fake::ResetHostDoubles();
    fake::Network().callback = OnReceiveByte;
    fake::Network().responder = [this](const std::string& request) {
      return memory.Answer(request);
    };
  }

  // One group's start and finish through the entry points; counts a call that did not succeed.
  void Read(const char16_t* station, const char16_t* device, std::vector<ItemRecord> items) {
    fake::Support().nextDevice = device;
    fake::Support().nextItems = std::move(items);
    int32_t count = static_cast<int32_t>(fake::Support().nextItems.size());
    std::vector<intptr_t> entries(count, 1);
    std::vector<ValueRecord> values(count);
    int32_t start = UDrvReadGroupStartW(station, u"header", entries.data(), count, &status);
    UDrvReadGroupFinishW(values.data(), 0, &status);
    failed += start == 1 && status == 0 ? 0 : 1;
  }

  void Write(const char16_t* station, const char16_t* device, std::vector<ItemRecord> items,
             std::vector<ValueRecord> values) {
    fake::Support().nextDevice = device;
    fake::Support().nextItems = std::move(items);
    int32_t count = static_cast<int32_t>(values.size());
    std::vector<intptr_t> entries(count, 1);
    int32_t start = count == 1 ? UDrvWriteItemStartW(station, u"header", 1, values.data(), &status)
                               : UDrvWriteGroupStartW(station, u"header", entries.data(),
                                                      values.data(), count, &status);
    count == 1 ? UDrvWriteItemFinish(&status) : UDrvWriteGroupFinish(&status);
    failed += start == 1 && status == 0 ? 0 : 1;
  }

  // Reads and writes of every kind of value on three stations, one refused by the controller and
  // one that cannot be reached.
  void Cycle(int n) {
    const char16_t* stations[] = {u"10.0.0.5", u"10.0.0.6:9000", u"plc"};
    const char16_t* station = stations[n % 3];
    Answering();
    Read(station, u"DM",
         {Item(DataTypeInt16, 0, 0), Item(DataTypeInt16, 1, 1), Item(DataTypeInt32, 2, 3),
          Item(DataTypeFloat32, 4, 5), Item(DataTypeBit, 6, 6, 3)});
    Read(station, u"DM",
         {Item(DataTypeString, 10, 10, 20, 20), Item(DataTypeString, 30, 30, 300, 300)});
    Read(station, u"T", {Item(DataTypeBit, 0, 0), Item(DataTypeBit, 2, 2)});
    Read(station, u"TS", {Item(DataTypeUInt32, 0, 0), Item(DataTypeUInt32, 1, 1)});
    Write(station, u"DM", {Item(DataTypeInt16, 0, 0), Item(DataTypeInt16, 1, 1)},
          {testing::IntegerValue(n), testing::IntegerValue(-n)});
    Write(station, u"DM", {Item(DataTypeString, 40, 40, 30, 30)},
          {testing::TextValue(u"text of the cycle")});
    Write(station, u"DM", {Item(DataTypeBit, 6, 6, 3)}, {testing::IntegerValue(n % 2)});
    Write(station, u"T", {Item(DataTypeBit, 1, 1)}, {testing::IntegerValue(1)});
    fake::Network().tcpReplies.push_back("E1\r\n");
    Read(station, u"DM", {Item(DataTypeUInt16, 0, 0)});
    fake::Network().connectHandle = 0;
    Read(u"gone", u"DM", {Item(DataTypeUInt16, 0, 0)});
    Answering();
  }

  int failed = 0;
};

TEST_F(HeapLongRunTest, HeapStaysFlatOverThousandsOfGroupCycles) {
  for (int n = 0; n < 50; ++n) Cycle(n);
  const int64_t warm = liveBytes;
  failed = 0;
  for (int n = 0; n < 1000; ++n) Cycle(n);
  EXPECT_EQ(liveBytes - warm, 0) << "bytes held after 1000 more cycles";
  EXPECT_EQ(failed, 1000 * 2);  // The refused read and the unreachable station of each cycle.
  EXPECT_TRUE(memory.errors.empty());
}

}  // namespace
}  // namespace velmo
