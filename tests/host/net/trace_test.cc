// The trace log: the line format with its UTC time stamp, the escaping that keeps one call on one
// line, the choice between standard error and a file, and writers on several threads.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/network_library.h"
#include "host/net/hostnet.h"

namespace {

// Groups 1 to 6 hold the date and time fields and group 7 the message; the milliseconds must be
// there but are not captured. The dot does not match a carriage return, so a message that still
// held a raw one would fail the match.
const std::regex kStampedLine(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.\d{3}Z (.*))");

// Binary mode keeps the bytes exactly as they were logged. A file that cannot be opened reads as
// an empty text, which the callers then notice by their line counts.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the line feed ends a line and is dropped; a carriage return stays in the line. An empty
// text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message of a stamped line, or "<unstamped>".
std::string Message(const std::string& line) {
  std::smatch parts;
  return std::regex_match(line, parts, kStampedLine) ? parts[7].str() : "<unstamped>";
}

// Each test logs to a file of its own process, named by the process id, so that test processes
// running side by side do not mix their lines.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = ::testing::TempDir() + "hostnet_trace_" + std::to_string(::getpid()) + ".log";
    // The log appends, so a file left by an earlier run would spoil the line counts.
    std::remove(path.c_str());
    ASSERT_EQ(NetSetTraceFile(path.c_str()), 0);
  }
  void TearDown() override {
    // Takes the log off the file before the file is deleted.
    NetSetTraceFile(nullptr);
    std::remove(path.c_str());
  }

  std::string path;
};

TEST_F(TraceTest, WritesOneLineStampedWithTheUtcTime) {
  NetTrace(u"[VELMO Error]: Abnormal command: 1001");
  std::time_t now = std::time(nullptr);
  std::vector<std::string> lines = Lines(ReadFile(path));
  ASSERT_EQ(lines.size(), 1u);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[0], parts, kStampedLine)) << lines[0];
  EXPECT_EQ(parts[7].str(), "[VELMO Error]: Abnormal command: 1001");

  // tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. timegm reads the
  // fields as UTC, so a stamp in local time one hour off would differ by 3600 seconds and exceed
  // the 60 allowed.
  std::tm stamp{};
  stamp.tm_year = std::stoi(parts[1]) - 1900;
  stamp.tm_mon = std::stoi(parts[2]) - 1;
  stamp.tm_mday = std::stoi(parts[3]);
  stamp.tm_hour = std::stoi(parts[4]);
  stamp.tm_min = std::stoi(parts[5]);
  stamp.tm_sec = std::stoi(parts[6]);
  EXPECT_LE(std::abs(std::difftime(::timegm(&stamp), now)), 60.0) << "not the UTC time";
}

TEST_F(TraceTest, ConvertsToUtf8AndEscapesWhatWouldBreakTheLine) {
  struct Case {
    std::u16string line;
    std::string written;
  };
  const Case cases[] = {
      {u"Timeout", "Timeout"},
      {u"", ""},
      {u"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::u16string(u"nul\0x", 5).substr(0, 3), "nul"},
      {u"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {u"\u0085\u2028\u2029", "\\u0085\\u2028\\u2029"},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, u'\xD800') + u"x" + std::u16string(1, u'\xDC00'),
       "\xEF\xBF\xBDx\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) NetTrace(c.line.c_str());
  NetTrace(nullptr);

  std::vector<std::string> lines = Lines(ReadFile(path));
  // The extra line comes from the null text, which is logged with an empty message instead of
  // being dropped.
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Message(lines[i]), cases[i].written);
  EXPECT_EQ(Message(lines.back()), "");
}

TEST_F(TraceTest, TheHostChoosesTheFileOrStandardError) {
  // A file keeps what it held; the log appends to it.
  NetSetTraceFile(nullptr);
  { std::ofstream(path) << "earlier line\n"; }
  ASSERT_EQ(NetSetTraceFile(path.c_str()), 0);
  NetTrace(u"to the file");

  // A file that cannot be opened leaves the log where it was.
  EXPECT_EQ(NetSetTraceFile("/nonexistent-dir/trace.log"), -1);
  NetTrace(u"still to the file");

  // A null name and an empty one both select standard error.
  for (const char* standardError : {static_cast<const char*>(nullptr), ""}) {
    std::string errPath = path + ".stderr";
    std::fflush(stderr);
    // Descriptor 2 is pointed at a capture file for one call, and this copy brings it back. The
    // flush before keeps older buffered output out of the capture.
    int saved = ::dup(2);
    std::FILE* capture = std::fopen(errPath.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    ::dup2(::fileno(capture), 2);
    ASSERT_EQ(NetSetTraceFile(standardError), 0);
    NetTrace(u"to standard error");
    // Must come while descriptor 2 still leads to the capture, or buffered text would go to the
    // real standard error.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(capture);
    std::vector<std::string> errLines = Lines(ReadFile(errPath));
    std::remove(errPath.c_str());
    ASSERT_EQ(errLines.size(), 1u);
    EXPECT_EQ(Message(errLines[0]), "to standard error");
    ASSERT_EQ(NetSetTraceFile(path.c_str()), 0);
  }

  std::vector<std::string> lines = Lines(ReadFile(path));
  // The earlier line and two traced ones: nothing meant for standard error reached the file.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_EQ(Message(lines[1]), "to the file");
  EXPECT_EQ(Message(lines[2]), "still to the file");
}

TEST_F(TraceTest, LinesFromSeveralThreadsStayWholeWhileTheHostSwitchesFiles) {
  const std::string other = path + ".other";
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([] {
      for (int i = 0; i < kLinesEach; ++i) NetTrace(u"[VELMO Error]: Write disabled: 1004");
    });
  }
  // Even rounds choose the other file and odd ones the first, while the writers are still running.
  for (int i = 0; i < 50; ++i) NetSetTraceFile((i % 2 == 0 ? other : path).c_str());
  for (std::thread& writer : writers) writer.join();
  NetSetTraceFile(path.c_str());

  std::vector<std::string> lines = Lines(ReadFile(path));
  std::vector<std::string> otherLines = Lines(ReadFile(other));
  std::remove(other.c_str());
  lines.insert(lines.end(), otherLines.begin(), otherLines.end());
  // Timing decides which file a line lands in, so only the sum is fixed: 4 threads with 200 lines
  // each make 800. A lost line lowers the sum, and a torn one fails the match below.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  for (const std::string& line : lines) {
    ASSERT_EQ(Message(line), "[VELMO Error]: Write disabled: 1004");
  }
}

}  // namespace
