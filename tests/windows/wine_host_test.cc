// The 32-bit Windows build at work: velmo-host.exe loads velmo.dll (which imports hostnet.dll and
// hostsupport.dll) under wine and talks over Winsock to a simulator running natively on loopback.
// These runs catch what only that build can get wrong: the __stdcall entry points and their
// plain names, the record layouts of the 32-bit host, wchar_t texts, the system's strict UTF-8
// conversion, the tick and performance-counter clocks, and the Winsock sockets. Each test starts
// its own simulator on a free port; each velmo-host run does several reads or writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/simulator.h"
#include "tests/windows/wine_host.h"

namespace winetest {
namespace {

using velmosim::Device;

std::string TransportName(const testing::TestParamInfo<std::string>& param) { return param.param; }

velmosim::SimulatorOptions OnAnyFreePort() {
  velmosim::SimulatorOptions options;
  options.port = 0;
  return options;
}

class WineHostTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim_.Start(&error)) << error;
  }

  std::string Station() const { return "127.0.0.1:" + std::to_string(sim_.port()); }

  // velmo-host `command` against this test's simulator over `transport` ("tcp" or "udp").
  HostRun Host(const std::string& command, const std::string& transport,
               const std::vector<std::string>& operands) {
    std::vector<std::string> args = {command, "--station", Station(), "--" + transport};
    if (command == "read") args.push_back("--json");
    args.insert(args.end(), operands.begin(), operands.end());
    return RunVelmoHost(args);
  }

  // Writes `assignments` (ITEM=VALUE) under `header` and expects success.
  void Write(const std::string& transport, const std::string& header,
             const std::vector<std::string>& assignments) {
    std::vector<std::string> operands = {header};
    operands.insert(operands.end(), assignments.begin(), assignments.end());
    HostRun run = Host("write", transport, operands);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
  }

  // Reads `items` under `header` as one group; one object per item, in order, or none on failure.
  std::vector<JsonObject> Read(const std::string& transport, const std::string& header,
                               const std::vector<std::string>& items) {
    std::vector<std::string> operands = {header};
    operands.insert(operands.end(), items.begin(), items.end());
    HostRun run = Host("read", transport, operands);
    std::vector<JsonObject> objects;
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(ParseJsonLines(run.out, &objects)) << Describe(run);
    EXPECT_EQ(objects.size(), items.size()) << Describe(run);
    if (objects.size() != items.size()) objects.clear();
    return objects;
  }

  // Stores `bytes` as the controller keeps text: two bytes a word, the first in the high byte.
  void SeedText(uint32_t firstWord, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); i += 2) {
      uint16_t high = static_cast<uint8_t>(bytes[i]);
      uint16_t low = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0;
      sim_.memory().SetWord(Device::DM, firstWord + static_cast<uint32_t>(i / 2),
                            static_cast<uint16_t>(high << 8 | low));
    }
  }

  velmosim::Simulator sim_{OnAnyFreePort()};
};

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct Assignment {
  const char* item;
  const char* value;  // As written on the command line and as read back in JSON.
};

// Every data type on a row of 16-bit words and on a row of 32-bit devices: group writes, each
// value checked in the controller's memory, then group reads. The bit of a word goes by an item
// write of its own, the item writer's path.
class WordAndDoubleWordRows : public WineHostTest,
                              public testing::WithParamInterface<std::string> {};

TEST_P(WordAndDoubleWordRows, EveryDataTypeIsWrittenAndReadBack) {
  const std::string transport = GetParam();
  const Assignment words[] = {
      {"1:Int8", "-5"},      {"2:UInt8", "200"},        {"3:Int16", "-12345"},
      {"4:UInt16", "54321"}, {"5:Int32", "-123456789"}, {"7:UInt32", "305419896"},
      {"9:Float32", "1.5"},
  };
  std::vector<std::string> assignments;
  std::vector<std::string> items;
  for (const Assignment& a : words) {
    assignments.push_back(std::string(a.item) + "=" + a.value);
    items.push_back(a.item);
  }
  Write(transport, "DM100", assignments);
  Write(transport, "DM100", {"0.3=1"});

  const velmosim::DeviceMemory& memory = sim_.memory();
  EXPECT_EQ(memory.Word(Device::DM, 100), 0x0008);
  EXPECT_EQ(memory.Word(Device::DM, 101) & 0xFF, 0xFB);
  EXPECT_EQ(memory.Word(Device::DM, 102) & 0xFF, 200);
  EXPECT_EQ(memory.Word(Device::DM, 103), static_cast<uint16_t>(-12345));
  EXPECT_EQ(memory.Word(Device::DM, 104), 54321);
  EXPECT_EQ(memory.DoubleWord(Device::DM, 105), static_cast<uint32_t>(-123456789));
  EXPECT_EQ(memory.DoubleWord(Device::DM, 107), 0x12345678u);
  EXPECT_EQ(memory.DoubleWord(Device::DM, 109), FloatBits(1.5f));

  items.push_back("0.3");
  std::vector<JsonObject> read = Read(transport, "DM100", items);
  if (!read.empty()) {
    EXPECT_EQ(read.back()["value"], "1");
  }
  for (size_t i = 0; i < read.size() && i < std::size(words); ++i) {
    EXPECT_EQ(read[i]["value"], words[i].value) << words[i].item;
    EXPECT_EQ(read[i]["status"], "0") << words[i].item;
  }

  // A row of 32-bit devices takes one device per value.
  const Assignment doubles[] = {
      {"0:Int32", "-7"}, {"1:UInt32", "123456"}, {"2:Float32", "-2.25"}, {"3.31", "1"}};
  sim_.memory().SetDoubleWord(Device::CS, 3, 0x80000000u);
  Write(transport, "CS0", {"0:Int32=-7", "1:UInt32=123456", "2:Float32=-2.25"});
  EXPECT_EQ(memory.DoubleWord(Device::CS, 0), static_cast<uint32_t>(-7));
  EXPECT_EQ(memory.DoubleWord(Device::CS, 1), 123456u);
  EXPECT_EQ(memory.DoubleWord(Device::CS, 2), FloatBits(-2.25f));
  read = Read(transport, "CS0", {"0:Int32", "1:UInt32", "2:Float32", "3.31"});
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i]["value"], doubles[i].value) << doubles[i].item;
  }

  EXPECT_EQ(sim_.stats().refused, 0u) << sim_.stats().lastRefused;
}

INSTANTIATE_TEST_SUITE_P(Transports, WordAndDoubleWordRows, testing::Values("tcp", "udp"),
                         TransportName);

// Texts travel as UTF-16 (wchar_t) through the records; a text beyond 81 bytes is converted
// by the system's strict UTF-8 conversion, which must refuse every invalid sequence whole.
TEST_F(WineHostTest, StringsRoundTripAndLongTextsAreConvertedStrictly) {
  const std::string longText =
      "Line 4 filler: level high, pump P-101 running, valve V-7 open; shift B since 06:00.....";
  ASSERT_GT(longText.size(), 81u);
  Write("tcp", "DM200", {"0:String(10)=Hello", "10:String(100)=" + longText});
  EXPECT_EQ(sim_.memory().Word(Device::DM, 200), 'H' << 8 | 'e');
  EXPECT_EQ(sim_.memory().Word(Device::DM, 210), 'L' << 8 | 'i');

  struct Seeded {
    uint32_t word;
    std::string bytes;
    std::string text;  // What the read gives.
  };
  const Seeded seeded[] = {
      {300, "caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80 ok",
       "caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80 ok"},
      {400,
       "ab\xC0\xAF"
       "cd",
       ""},  // Overlong form of '/'.
      {500,
       "ab\xED\xA0\x80"
       "cd",
       ""},                      // An encoded surrogate.
      {600, "xyz\xE2\x82", ""},  // Cut short by the zero bytes that follow.
  };
  std::vector<std::string> items = {"0:String(10)", "10:String(100)"};
  for (const Seeded& s : seeded) {
    SeedText(s.word, s.bytes);
    items.push_back(std::to_string(s.word - 200) + ":String(90)");
  }
  std::vector<JsonObject> read = Read("tcp", "DM200", items);
  ASSERT_EQ(read.size(), items.size());
  EXPECT_EQ(read[0]["value"], "Hello");
  EXPECT_EQ(read[1]["value"], longText);
  for (size_t i = 0; i < std::size(seeded); ++i) {
    EXPECT_EQ(read[i + 2]["kind"], "text") << items[i + 2];
    EXPECT_EQ(read[i + 2]["value"], seeded[i].text) << items[i + 2];
  }
}

struct ErrorReplyCase {
  const char* transport;
  const char* reply;
  const char* traceLine;
  const char* status;  // Of the start call: a reply that is not good fails the exchange.
};

void PrintTo(const ErrorReplyCase& c, std::ostream* os) { *os << c.transport << " " << c.reply; }

std::string ErrorReplyName(const testing::TestParamInfo<ErrorReplyCase>& param) {
  return std::string(param.param.transport) + param.param.reply;
}

class ErrorReplies : public WineHostTest, public testing::WithParamInterface<ErrorReplyCase> {};

TEST_P(ErrorReplies, AreWrittenToTheTraceLogAndFailTheRead) {
  sim_.faults().Add(*velmosim::ParseFaultRule(std::string("error:") + GetParam().reply));
  HostRun run = Host("read", GetParam().transport, {"DM0", "0", "1:Int16"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_NE(run.trace.find(GetParam().traceLine), std::string::npos) << Describe(run);
  std::vector<JsonObject> objects;
  ASSERT_TRUE(ParseJsonLines(run.out, &objects)) << Describe(run);
  ASSERT_EQ(objects.size(), 2u) << Describe(run);
  for (JsonObject& object : objects) {
    EXPECT_EQ(object["value"], "null") << Describe(run);
    EXPECT_EQ(object["status"], GetParam().status) << Describe(run);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ErrorReplies,
    testing::Values(ErrorReplyCase{"tcp", "E0", "[VELMO Error]: Abnormal device number: 1000", "9"},
                    ErrorReplyCase{"udp", "E6", "[VELMO Error]: No Comments: 1006", "-15"}),
    ErrorReplyName);

struct UnreachableCase {
  const char* transport;
  const char* status;
  int leastMs;  // The run cannot end sooner: the read waits out its time-out.
};

void PrintTo(const UnreachableCase& c, std::ostream* os) { *os << c.transport; }

std::string UnreachableName(const testing::TestParamInfo<UnreachableCase>& param) {
  return param.param.transport;
}

class UnreachableStation : public WineHostTest,
                           public testing::WithParamInterface<UnreachableCase> {};

// Nothing listens on the port: TCP cannot connect (8); over UDP the read ends at its time-out
// (-15), measured on the performance counter, and a port-unreachable report of the system reads
// as no reply, never as a receive error.
TEST_P(UnreachableStation, FailsWithItsStatus) {
  const std::string station = Station();
  sim_.Stop();
  const auto start = std::chrono::steady_clock::now();
  HostRun run =
      RunVelmoHost({"read", "--json", "--station", station,
                    std::string("--") + GetParam().transport, "--timeout", "500", "DM0", "0"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_GE(elapsed, std::chrono::milliseconds(GetParam().leastMs));
  std::vector<JsonObject> objects;
  ASSERT_TRUE(ParseJsonLines(run.out, &objects)) << Describe(run);
  ASSERT_EQ(objects.size(), 1u) << Describe(run);
  EXPECT_EQ(objects[0]["status"], GetParam().status) << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(Transports, UnreachableStation,
                         testing::Values(UnreachableCase{"tcp", "8", 0},
                                         UnreachableCase{"udp", "-15", 500}),
                         UnreachableName);

}  // namespace
}  // namespace winetest
