// The fixture of the driver's end-to-end tests: the real driver library, hostnet and hostsupport
// against a velmo-sim of the test's own, on a free loopback port, stopped by the test's own
// handle. Parameterised by transport; the driver is opened in SetUp and closed in TearDown, and
// each test runs in a process of its own, as the driver object is process-wide. The trace log
// goes to a file of the test's own.
#ifndef VELMO_TESTS_E2E_DRIVER_FIXTURE_H_
#define VELMO_TESTS_E2E_DRIVER_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/host_records.h"
#include "sim/simulator.h"
#include "tests/unit/doubles/value_records.h"

namespace e2e {

enum class Transport { kTcp, kUdp };

std::string TransportName(const ::testing::TestParamInfo<Transport>& info);

// Long enough for a loaded machine; a reply that must come ends the wait early.
inline constexpr uint16_t kGenerousTimeoutMs = 5000;
// For the tests that wait for a time-out to run out.
inline constexpr uint16_t kShortTimeoutMs = 400;

// A start call and its finish call.
struct Outcome {
  int32_t started = 0;
  int32_t startStatus = 0;
  int32_t finishStatus = 0;

  bool ok() const { return started == 1 && startStatus == 0 && finishStatus == 0; }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome);

using velmo::testing::IntegerValue;
using velmo::testing::RealValue;
// Text when it fits the record, else TextRef pointing at `text`, which must outlive the record.
ValueRecord TextRecord(const std::u16string& text);

// The text of a Text or TextRef record; "<not a text>" for any other kind.
std::u16string TextOf(const ValueRecord& record);
std::string Utf8(const std::u16string& text);

class DriverTest : public ::testing::TestWithParam<Transport> {
 protected:
  DriverTest();
  void SetUp() override;
  void TearDown() override;

  bool tcp() const { return GetParam() == Transport::kTcp; }
  // Closes the driver and opens it again with another reply time-out.
  void Reopen(uint16_t timeoutMs);

  // `values` gets one record per item; they are zeroed before the call.
  Outcome Read(std::u16string_view header, const std::vector<std::u16string>& items,
               std::vector<ValueRecord>* values);
  // One item read; fails the test when the read fails.
  ValueRecord ReadOne(std::u16string_view header, const std::u16string& item);
  Outcome WriteItem(std::u16string_view header, const std::u16string& item, ValueRecord value);
  Outcome WriteGroup(std::u16string_view header, const std::vector<std::u16string>& items,
                     std::vector<ValueRecord> values);

  // Everything the trace log holds so far.
  std::string TraceLog() const;
  uint64_t Requests() const { return simulator_.stats().requests; }

  velmosim::Simulator& simulator() { return simulator_; }
  velmosim::DeviceMemory& memory() { return simulator_.memory(); }
  const std::u16string& station() const { return station_; }
  // Later calls address `station` in place of the test's simulator.
  void UseStation(const std::u16string& station) { station_ = station; }
  // A station text for another port.
  static std::u16string StationOf(uint16_t port);

 private:
  void Open(uint16_t timeoutMs);

  velmosim::Simulator simulator_;
  std::u16string station_;
  std::string tracePath_;
};

}  // namespace e2e

#endif  // VELMO_TESTS_E2E_DRIVER_FIXTURE_H_
