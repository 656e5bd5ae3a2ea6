// Helpers of the service tests: a group descriptor with its items, value records of each kind, and
// a fixture with a PLCInterface whose transport is open in TCP or UDP mode and whose station
// answers from a DeviceMemory (TCP) or from queued acknowledgements (UDP).
#ifndef VELMO_TESTS_UNIT_SERVICES_SERVICE_FIXTURE_H_
#define VELMO_TESTS_UNIT_SERVICES_SERVICE_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/entry_points.h"
#include "driver/host_records.h"
#include "station/plc_interface.h"
#include "station/plc_transport.h"
#include "tests/unit/doubles/host_doubles.h"
#include "tests/unit/doubles/value_records.h"
#include "tests/unit/services/device_memory.h"

namespace velmo::testing {

using fake::Item;

struct Group {
  Group(std::u16string device, int32_t base, std::vector<ItemRecord> list)
      : items(std::move(list)) {
    std::copy_n(device.data(), std::min<size_t>(device.size(), 107), descriptor.deviceName);
    descriptor.baseNumber = base;
  }
  GroupDescriptor* get() {
    descriptor.items = items.data();
    descriptor.itemCount = static_cast<int32_t>(items.size());
    return &descriptor;
  }

  GroupDescriptor descriptor{};
  std::vector<ItemRecord> items;
};

// A value record as the host passes it before a read: a marker that no decoder writes.
inline ValueRecord Untouched() { return IntegerValue(-777); }

inline double RealOf(const ValueRecord& value) {
  double real;
  std::memcpy(&real, value.value.bytes, sizeof real);
  return real;
}

inline constexpr const char16_t* kStation = u"10.0.0.5:8501";

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::ResetHostDoubles(); }

  // TCP: every request is answered by `memory` through the driver's receive callback.
  void OpenTcp() {
    plc.GetTransport().Open(true, 0);
    fake::Network().callback = OnReceiveByte;
    fake::Network().responder = [this](const std::string& request) {
      return memory.Answer(request);
    };
  }

  // The driver object itself, opened over TCP through its entry point: `memory` answers every
  // request through the driver's receive callback.
  void OpenDriverTcp() {
    OpenRecord record{};
    std::copy_n(u"TCP", 3, record.transportName);
    HostChar version[4];
    int32_t openStatus = -1;
    ASSERT_EQ(UDrvOpenW(0, &record, version, &openStatus), 1);
    fake::Network().responder = [this](const std::string& request) {
      return memory.Answer(request);
    };
  }

  // UDP: the station acknowledges the next `count` requests; nothing else answers.
  void OpenUdp(int acknowledgements) {
    plc.GetTransport().Open(false, 0);
    for (int i = 0; i < acknowledgements; ++i) {
      fake::Network().udpDatagrams.push_back({u"10.0.0.5", 8501, "OK\r\n"});
    }
  }

  // The request texts sent so far, without their carriage returns.
  std::vector<std::string> Requests() const {
    std::vector<std::string> texts;
    for (const fake::SentRequest& request : fake::Network().requests) {
      std::string text = request.bytes;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      texts.push_back(text);
    }
    return texts;
  }

  const std::vector<std::string>& TraceLines() const { return fake::Network().traceLines; }

  PLCInterface plc;
  DeviceMemory memory;
  int32_t status = 0;
};

}  // namespace velmo::testing

#endif  // VELMO_TESTS_UNIT_SERVICES_SERVICE_FIXTURE_H_
