// velmo-host as a user runs it: read, write and scan (plain and JSON) against a simulator of the
// test's own (--station, both transports) and against the embedded simulator, the trace file, and
// the messages of its failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "sim/simulator.h"
#include "tests/e2e/host_process.h"

namespace e2e {
namespace {

using velmosim::Device;

const std::string kHost = VELMO_HOST_EXECUTABLE;
const std::string kExampleList = std::string(VELMO_EXAMPLES_DIR) + "/plant.tags";

// The process id keeps test processes that run at the same time out of each other's files.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "velmo_host_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty string, so a search for an expected line fails in
// the test instead of throwing.
std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// A line that does not parse is reported and left out, and the remaining lines are still read.
// Callers therefore check the number of objects before they index them.
std::vector<JsonObject> JsonLines(const ProcessResult& run) {
  std::vector<JsonObject> objects;
  for (const std::string& line : Lines(run.out)) {
    std::optional<JsonObject> object = ParseJsonObject(line);
    EXPECT_TRUE(object.has_value()) << "not a JSON object: " << line;
    if (object) objects.push_back(*object);
  }
  return objects;
}

// The tag names of a tag list: the first field of every line that holds a tag.
std::vector<std::string> TagNames(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(Contents(path))) {
    std::istringstream fields(line);
    std::string name;
    // Extraction skips white space, so a blank line gives no name; a first field that starts with
    // '#' marks a comment.
    if (fields >> name && name[0] != '#') names.push_back(name);
  }
  return names;
}

// The parameter is the bare transport name. It becomes the option "--tcp" or "--udp" as well as
// the suffix of the test name.
class VelmoHostTest : public ::testing::TestWithParam<const char*> {
 protected:
  VelmoHostTest() : simulator_(FreePort()) {}

  // The simulator is built with port 0, so its real port is known only once it has started; the
  // station address has to be put together after that.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(simulator_.Start(&error)) << error;
    station_ = "127.0.0.1:" + std::to_string(simulator_.port());
  }

  void TearDown() override { simulator_.Stop(); }

  // velmo-host with the test's station and transport before `args`.
  ProcessResult Host(const std::vector<std::string>& args) {
    // The transport and station options stand before the command, which is the first entry of
    // `args`.
    std::vector<std::string> all = {std::string("--") + GetParam(), "--station", station_};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess(kHost, all);
  }

  velmosim::DeviceMemory& memory() { return simulator_.memory(); }
  velmosim::Simulator& simulator() { return simulator_; }

 private:
  // Static because it runs while the simulator member is still being constructed.
  static velmosim::SimulatorOptions FreePort() {
    velmosim::SimulatorOptions options;
    options.port = 0;
    return options;
  }

  velmosim::Simulator simulator_;
  std::string station_;
};

TEST_P(VelmoHostTest, ReadShowsEveryValue) {
  memory().SetWord(Device::DM, 0, 4242);
  // Stored as 0xFFFB. Read as an unsigned word it would show 65531, so "-5" proves that the Int16
  // type was applied.
  memory().SetWord(Device::DM, 1, static_cast<uint16_t>(-5));
  float real = 1.5f;
  uint32_t bits;
  // Copies the bit pattern, 0x3FC00000 for 1.5, without converting the number. The double word
  // fills DM2 and DM3.
  std::memcpy(&bits, &real, sizeof bits);
  memory().SetDoubleWord(Device::DM, 2, bits);
  memory().SetWord(Device::DM, 10, 0x4772);  // "Gr"
  memory().SetWord(Device::DM, 11, 0xC3BC);  // "ü"
  memory().SetWord(Device::DM, 12, 0xC39F);  // "ß"

  // The length of a String item counts bytes, not characters: "Grüß" has four characters but takes
  // six bytes, the three words set above.
  ProcessResult plain = Host({"read", "DM0", "0", "1:Int16", "2:Float32", "10:String(6)"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("4242"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("-5"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("1.5"), std::string::npos) << plain.out;
  // The plain output puts texts in quotes; in the JSON run below the parser has already removed
  // them.
  EXPECT_NE(plain.out.find("\"Grüß\""), std::string::npos) << plain.out;

  ProcessResult json = Host({"read", "--json", "DM0", "0", "1:Int16", "2:Float32", "10:String(6)"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::vector<JsonObject> objects = JsonLines(json);
  // Stops here on a wrong count, since the loop indexes the three tables of four entries by
  // object.
  ASSERT_EQ(objects.size(), 4u) << json.out;
  const char* values[] = {"4242", "-5", "1.5", "Grüß"};
  const char* kinds[] = {"integer", "integer", "real", "text"};
  const char* types[] = {"UInt16", "Int16", "Float32", "String(6)"};
  for (size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(i);
    // operator[] gives an empty value for a missing key, so a field that was not printed fails the
    // comparison.
    EXPECT_EQ(objects[i]["value"].text, values[i]);
    EXPECT_EQ(objects[i]["kind"].text, kinds[i]);
    EXPECT_EQ(objects[i]["type"].text, types[i]);
    EXPECT_EQ(objects[i]["status"].text, "0");
    EXPECT_EQ(objects[i]["ok"].text, "true");
  }
}

TEST_P(VelmoHostTest, WriteOneItemAndAGroup) {
  ProcessResult item = Host({"write", "DM100", "0:Int16=-5"});
  ASSERT_EQ(item.exitCode, 0) << item.err;
  // -5 in two's complement: 65536 - 5 = 65531 = 0xFFFB.
  EXPECT_EQ(memory().Word(Device::DM, 100), 0xFFFB);

  // Item numbers are offsets from the header device, so item 2 of DM100 is DM102. The group mixes
  // a two-word real, a plain word given in hex and a text.
  ProcessResult group = Host({"write", "DM100", "2:Float32=2.5", "4=0x1234", "6:String(4)=Öl"});
  ASSERT_EQ(group.exitCode, 0) << group.err;
  // 2.5 is 1.25 * 2, so the exponent field is 128 and the fraction 0.25, which gives 0x40200000.
  EXPECT_EQ(memory().DoubleWord(Device::DM, 102), 0x40200000u);
  EXPECT_EQ(memory().Word(Device::DM, 104), 0x1234);
  // "Öl" is the three bytes C3 96 6C in UTF-8, packed two to a word with the first byte in the
  // high half.
  EXPECT_EQ(memory().Word(Device::DM, 106), 0xC396);  // "Ö"
  EXPECT_EQ(memory().Word(Device::DM, 107), 0x6C00);  // "l", then the fill

  ProcessResult contact = Host({"write", "T0", "3=1"});
  ASSERT_EQ(contact.exitCode, 0) << contact.err;
  // For a timer, writing 1 to the item sets its contact, here that of T3.
  EXPECT_TRUE(memory().TimerCounter(Device::T, 3).contact);
}

// The exit code tells the kinds of failure apart: 2 for a command line that is refused, 1 for a
// status that comes back from the call, 3 for a driver library that cannot be loaded. Each message
// must name the offending part.
TEST_P(VelmoHostTest, FailuresNameTheirCause) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // 1e999 is beyond the range of a double, and 70000 is above the largest time-out of 65535. Some
  // messages are cut short on purpose, as the test searches for a part of the error output.
  const Case cases[] = {
      {{"write", "DM100", "0:Int16=twelve"}, 2, "'twelve' is not an integer"},
      {{"write", "DM100", "0:Float32=1e999"}, 2, "is not a finite number"},
      {{"write", "DM100", "0:Int16"}, 2, "is not ITEM=VALUE"},
      {{"read", "DM0", "0:Int17"}, 1, "status 111 (unknown-type: the data type name is not known)"},
      {{"read", "DM100000", "0"}, 1, "status 106 (base-out-of-range"},
      {{"read", "--timeout", "70000", "DM0", "0"}, 2, "--timeout needs a number from 0 to 65535"},
      {{"read", "--bogus", "DM0", "0"}, 2, "unknown option '--bogus'"},
      {{"read", "--driver", "/nonexistent/libvelmo.so", "DM0", "0"}, 3, "/nonexistent/libvelmo.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ProcessResult run = Host(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_P(VelmoHostTest, ErrorRepliesReachTheTraceFile) {
  velmosim::FaultRule rule;
  rule.kind = velmosim::FaultKind::kError;
  // The error code in the reply; code 1 is logged as "Abnormal command: 1001".
  rule.arg = 1;
  // The rule has to be in place before velmo-host runs, because the single read below must meet
  // it.
  simulator().faults().Add(rule);
  // The transport in the name gives the TCP and UDP tests separate files.
  const std::string trace = TempPath(std::string("trace_") + GetParam() + ".log");
  // A leftover file could already hold the expected line and let the test pass without a new
  // entry.
  std::remove(trace.c_str());
  ProcessResult run = Host({"read", "--trace", trace, "DM0", "0"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the finish reported status 5 (bad-reply"), std::string::npos) << run.err;
  EXPECT_NE(Contents(trace).find("[VELMO Error]: Abnormal command: 1001"), std::string::npos)
      << Contents(trace);
  std::remove(trace.c_str());
}

INSTANTIATE_TEST_SUITE_P(Transports, VelmoHostTest, ::testing::Values("tcp", "udp"),
                         [](const ::testing::TestParamInfo<const char*>& transport) {
                           // The names hold letters only, as a test name suffix requires.
                           return std::string(transport.param);
                         });

// Starting and stopping a simulator yields a port on which nothing listens any more. Status 8 is
// the result of a TCP connection that could not be made; over UDP the request would just go
// unanswered.
TEST(VelmoHostErrors, UnreachableStationShowsStatusAndText) {
  uint16_t silentPort;
  {
    velmosim::SimulatorOptions options;
    options.port = 0;
    velmosim::Simulator closed(options);
    ASSERT_TRUE(closed.Start());
    silentPort = closed.port();
    closed.Stop();
  }
  ProcessResult run = RunProcess(
      kHost, {"read", "--station", "127.0.0.1:" + std::to_string(silentPort), "DM0", "0"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("status 8 (unreachable: the station is unreachable: no connection)"),
            std::string::npos)
      << run.err;
}

TEST(VelmoHostErrors, BadTagListLineNamesFileAndLine) {
  struct Case {
    std::string contents;
    std::string message;
  };
  // Each message begins right after the file path. In the last case the byte E9 opens a three-byte
  // UTF-8 sequence, but a space follows it.
  const Case cases[] = {
      {"# pumps\npump.speed DM0\npump.bad DM1A\n", ":3: tag 'pump.bad': 'DM1A' is not a valid tag"},
      {"a DM0\nb\n", ":2: a tag needs a name and a tag address"},
      {"a DM0\na DM1\n", ":2: the tag name 'a' is already used on line 1"},
      {"a DM0 127.0.0.1 extra\n", ":1: too many fields"},
      {"# nothing\n", ": the tag list holds no tags"},
      {"caf\xE9 DM0\n", ":1: a field that is not valid UTF-8"},
  };
  const std::string list = TempPath("bad.tags");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before velmo-host opens it. Opening it again empties it for the next case.
    std::ofstream(list, std::ios::binary) << c.contents;
    // A single cycle makes the scan end by itself should a bad list be accepted.
    ProcessResult run = RunProcess(kHost, {"scan", "--cycles", "1", list});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(list + c.message), std::string::npos) << run.err;
  }
  std::remove(list.c_str());
}

// The executable is copied alone into a directory of its own, so no driver library lies next to it
// and the message must give the path that was tried.
TEST(VelmoHostErrors, MissingDriverSaysWhereItLooked) {
  const std::string directory = TempPath("alone");
  std::filesystem::create_directories(directory);
  const std::string copy = directory + "/velmo-host";
  std::filesystem::copy_file(kHost, copy, std::filesystem::copy_options::overwrite_existing);
  ProcessResult run = RunProcess(copy, {"read", "DM0", "0"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("next to the executable, at " + directory + "/libvelmo.so"),
            std::string::npos)
      << run.err;
  std::filesystem::remove_all(directory);
}

// Without --station the scan runs against the simulator inside velmo-host, so the test starts
// none. Every tag must appear once in each of the two cycles.
TEST(VelmoHostScan, JsonAgainstTheEmbeddedSimulator) {
  for (const char* transport : {"--tcp", "--udp"}) {
    SCOPED_TRACE(transport);
    ProcessResult run = RunProcess(
        kHost, {"scan", transport, "--json", "--cycles", "2", "--interval", "200", kExampleList});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("embedded simulator on 127.0.0.1:"), std::string::npos) << run.err;
    std::vector<std::string> names = TagNames(kExampleList);
    std::vector<JsonObject> objects = JsonLines(run);
    ASSERT_EQ(objects.size(), 2 * names.size());
    // Grouped by tag in the order of output, so entry 0 belongs to cycle 1 and entry 1 to cycle 2.
    std::map<std::string, std::vector<JsonObject>> byTag;
    for (const JsonObject& object : objects) {
      // Unlike operator[], at() throws on a missing key, and it works on the const object.
      EXPECT_EQ(object.at("ok").text, "true") << object.at("tag").text;
      EXPECT_EQ(object.at("status").text, "0");
      byTag[object.at("tag").text].push_back(object);
    }
    for (const std::string& name : names) {
      // Ends the test before the lines below index an entry that is not there.
      ASSERT_EQ(byTag[name].size(), 2u) << name;
      EXPECT_EQ(byTag[name][0].at("cycle").text, "1");
      EXPECT_EQ(byTag[name][1].at("cycle").text, "2");
    }
    // Values of the demonstration memory, and one that counts its reads.
    EXPECT_EQ(byTag["line.temperature"][0].at("value").text, "21.5");
    EXPECT_EQ(byTag["line.total"][0].at("value").text, "-100000");
    EXPECT_EQ(byTag["line.name"][0].at("value").text, "Kühlung Süd");
    EXPECT_EQ(byTag["line.running"][0].at("type").text, "Bit");
    // The size is in bytes of UTF-8. Above 81 bytes a text comes back as a long text, so this tag
    // covers that path through velmo-host.
    EXPECT_GT(byTag["line.message"][0].at("value").text.size(), 81u);
    // A higher value in the second cycle shows that the device was read again and not repeated
    // from the first.
    EXPECT_GT(std::stoi(byTag["line.counter"][1].at("value").text),
              std::stoi(byTag["line.counter"][0].at("value").text));
  }
}

// RunProcess connects standard output to a pipe, so velmo-host sees no terminal and must print
// plain lines, free of escape characters.
TEST(VelmoHostScan, PlainLinesWithStatisticsWhenNotATerminal) {
  ProcessResult run =
      RunProcess(kHost, {"scan", "--cycles", "2", "--interval", "100", kExampleList});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no cursor sequences in a pipe";
  EXPECT_NE(run.out.find("cycle 2 of 2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("line.temperature"), std::string::npos);
  EXPECT_NE(run.out.find("group 1: DM0 at 127.0.0.1:"), std::string::npos) << run.out;
  // Two cycles make two calls with one request each, so the group at DM0 fits into a single
  // request.
  EXPECT_NE(run.out.find("calls 2, failures 0, requests 2"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace e2e
