/*
 * Drives the driver's exported entry points against a simulator inside the test process. SetUp
 * starts the simulator, builds the station text from the port it got, directs the trace to a file
 * and then opens the driver; TearDown closes the driver while the simulator still runs. Each read
 * or write is a start call followed by its finish call, and the results of both go into one
 * Outcome for the test to judge.
 */
#include "tests/e2e/driver_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "driver/entry_points.h"
#include "host/net/hostnet.h"

namespace e2e {
namespace {

// Port 0 asks the system for a free port; SetUp reads the real number once the simulator has
// started.
velmosim::SimulatorOptions OnFreePort() {
  velmosim::SimulatorOptions options;
  options.port = 0;
  return options;
}

// The list holds bare addresses of the strings' own characters, so `items` must stay alive and
// unchanged until the calls that use the list are over.
std::vector<intptr_t> AddressList(const std::vector<std::u16string>& items) {
  std::vector<intptr_t> list;
  for (const std::u16string& item : items) list.push_back(reinterpret_cast<intptr_t>(item.c_str()));
  return list;
}

}  // namespace

std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::kTcp ? "Tcp" : "Udp";
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "{started " << outcome.started << ", start status " << outcome.startStatus
             << ", finish status " << outcome.finishStatus << "}";
}

ValueRecord TextRecord(const std::u16string& text) {
  // A text in the record must be shorter than the field, which leaves room for a terminating zero;
  // one that would fill it exactly goes by reference.
  if (text.size() < static_cast<size_t>(kValueTextUnits)) return velmo::testing::TextValue(text);
  return velmo::testing::TextRefValue(text.c_str());
}

std::u16string TextOf(const ValueRecord& record) {
  if (record.kind == ValueKindText) {
    // The count stops at the field's end, so a text that fills it without a terminating zero is
    // still read correctly.
    size_t n = 0;
    while (n < static_cast<size_t>(kValueTextUnits) && record.value.text[n] != 0) ++n;
    return std::u16string(record.value.text, n);
  }
  if (record.kind == ValueKindTextRef && record.value.textRef != nullptr) {
    return std::u16string(record.value.textRef);
  }
  return u"<not a text>";
}

std::string Utf8(const std::u16string& text) {
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // increment inside the expression consumes the second unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: 0xE9 becomes 0xC3 0xA9. The longer forms below add further
      // groups of 6 bits.
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | c >> 12);
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | c >> 18);
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

DriverTest::DriverTest() : simulator_(OnFreePort()) {}

void DriverTest::SetUp() {
  std::string error;
  ASSERT_TRUE(simulator_.Start(&error)) << error;
  station_ = StationOf(simulator_.port());
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    // Names of parameterised tests contain slashes, which would read as directories in the path.
    if (c == '/') c = '_';
  }
  tracePath_ =
      ::testing::TempDir() + "velmo_e2e_" + std::to_string(::getpid()) + "_" + name + ".log";
  // Removes a log that an earlier run with the same process number may have left, so that TraceLog
  // shows this test alone.
  std::remove(tracePath_.c_str());
  // Set before the driver opens, so that lines traced during the open reach the file too.
  ASSERT_EQ(NetSetTraceFile(tracePath_.c_str()), 0) << tracePath_;
  Open(kGenerousTimeoutMs);
}

void DriverTest::TearDown() {
  UDrvClose();
  simulator_.Stop();
  NetSetTraceFile(nullptr);
  std::remove(tracePath_.c_str());
}

void DriverTest::Open(uint16_t timeoutMs) {
  OpenRecord record{};
  record.parameter = timeoutMs;
  const char16_t* name = tcp() ? u"TCP" : u"UDP";
  // Four units are the three letters and the terminating zero.
  std::memcpy(record.transportName, name, 4 * sizeof(char16_t));
  HostChar version[4]{};
  // Starts at a value other than success, so a driver that leaves the status unwritten fails the
  // check below.
  int32_t status = -1;
  ASSERT_EQ(UDrvOpenW(0, &record, version, &status), 1);
  ASSERT_EQ(status, 0);
}

void DriverTest::Reopen(uint16_t timeoutMs) {
  UDrvClose();
  Open(timeoutMs);
}

std::u16string DriverTest::StationOf(uint16_t port) {
  std::string text = "127.0.0.1:" + std::to_string(port);
  // Widens each character to one UTF-16 unit, which is correct because the text is plain ASCII.
  return std::u16string(text.begin(), text.end());
}

Outcome DriverTest::Read(std::u16string_view header, const std::vector<std::u16string>& items,
                         std::vector<ValueRecord>* values) {
  // A view need not end in a zero, but the entry point gets a bare pointer; the copy supplies the
  // terminator.
  std::u16string headerText(header);
  std::vector<intptr_t> list = AddressList(items);
  values->assign(items.size(), ValueRecord{});
  Outcome outcome;
  outcome.started = UDrvReadGroupStartW(station_.c_str(), headerText.c_str(), list.data(),
                                        static_cast<int32_t>(items.size()), &outcome.startStatus);
  // Called even when the start failed, so each start is paired with a finish and the Outcome holds
  // both statuses.
  UDrvReadGroupFinishW(values->data(), 0, &outcome.finishStatus);
  return outcome;
}

ValueRecord DriverTest::ReadOne(std::u16string_view header, const std::u16string& item) {
  std::vector<ValueRecord> values;
  Outcome outcome = Read(header, {item}, &values);
  EXPECT_TRUE(outcome.ok()) << outcome << " reading " << Utf8(std::u16string(header)) << " "
                            << Utf8(item);
  // Present even after a failed read, because Read sizes the list before it calls the driver.
  return values[0];
}

Outcome DriverTest::WriteItem(std::u16string_view header, const std::u16string& item,
                              ValueRecord value) {
  std::u16string headerText(header);
  Outcome outcome;
  outcome.started =
      UDrvWriteItemStartW(station_.c_str(), headerText.c_str(),
                          reinterpret_cast<intptr_t>(item.c_str()), &value, &outcome.startStatus);
  UDrvWriteItemFinish(&outcome.finishStatus);
  return outcome;
}

// The count passed to the driver is that of `items`, so `values` needs at least as many records.
// Both lists live through the finish call.
Outcome DriverTest::WriteGroup(std::u16string_view header, const std::vector<std::u16string>& items,
                               std::vector<ValueRecord> values) {
  std::u16string headerText(header);
  std::vector<intptr_t> list = AddressList(items);
  Outcome outcome;
  outcome.started =
      UDrvWriteGroupStartW(station_.c_str(), headerText.c_str(), list.data(), values.data(),
                           static_cast<int32_t>(items.size()), &outcome.startStatus);
  UDrvWriteGroupFinish(&outcome.finishStatus);
  return outcome;
}

// Reads the file afresh at each call; a file that cannot be opened gives an empty string.
std::string DriverTest::TraceLog() const {
  std::ifstream file(tracePath_, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

}  // namespace e2e
