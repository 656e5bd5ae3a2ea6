// Faults on the way to the controller, injected by the simulator: a station that does not listen,
// no reply, every error reply (each reaching the trace log), a reply split into single bytes, a
// late reply, a reset connection. The driver reports each with its status, never presents a value
// it did not read, and recovers on the next call, over both transports.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/driver_fixture.h"

namespace e2e {
namespace {

using velmosim::Device;
using velmosim::FaultKind;
using velmosim::FaultRule;

FaultRule Rule(FaultKind kind, uint32_t arg = 0) {
  FaultRule rule;
  rule.kind = kind;
  rule.arg = arg;
  return rule;
}

FaultRule RuleFor(FaultKind kind, uint32_t arg, uint32_t dmFirst, uint32_t dmLast) {
  FaultRule rule = Rule(kind, arg);
  rule.range = velmosim::DeviceRange{Device::DM, dmFirst, dmLast};
  return rule;
}

class FaultsTest : public DriverTest {
 protected:
  // What a start reports when the station's reply is missing or refused.
  int32_t NoGoodReplyStatus() const { return tcp() ? 9 : -15; }

  // A read that must fail without presenting a value.
  Outcome ExpectReadFails(int32_t startStatus) {
    std::vector<ValueRecord> values;
    Outcome outcome = Read(u"DM0", {u"0", u"1"}, &values);
    EXPECT_EQ(outcome.started, 0) << outcome;
    EXPECT_EQ(outcome.startStatus, startStatus) << outcome;
    for (const ValueRecord& value : values) {
      EXPECT_NE(value.kind, ValueKindInteger) << "a value that was never read";
    }
    return outcome;
  }

  void ExpectReadsBack(uint16_t first, uint16_t second) {
    std::vector<ValueRecord> values;
    Outcome outcome = Read(u"DM0", {u"0", u"1"}, &values);
    ASSERT_TRUE(outcome.ok()) << outcome;
    EXPECT_EQ(values[0].value.integer, first);
    EXPECT_EQ(values[1].value.integer, second);
  }

  void SetUp() override {
    DriverTest::SetUp();
    memory().SetWord(Device::DM, 0, 4242);
    memory().SetWord(Device::DM, 1, 17);
  }
};

TEST_P(FaultsTest, StationThatDoesNotListen) {
  uint16_t silentPort;
  {
    velmosim::SimulatorOptions options;
    options.port = 0;
    velmosim::Simulator closed(options);
    ASSERT_TRUE(closed.Start());
    silentPort = closed.port();
    closed.Stop();
  }
  Reopen(kShortTimeoutMs);
  UseStation(StationOf(silentPort));
  // TCP: no connection. UDP has no connection to refuse: the request goes unanswered.
  ExpectReadFails(tcp() ? 8 : -15);
  if (!tcp()) {
    EXPECT_NE(TraceLog().find("Timeout"), std::string::npos);
  }
}

TEST_P(FaultsTest, NoReplyEndsAtTheTimeOut) {
  Reopen(kShortTimeoutMs);
  simulator().faults().Add(Rule(FaultKind::kNoReply));
  Outcome outcome = ExpectReadFails(NoGoodReplyStatus());
  if (!tcp()) {
    EXPECT_EQ(outcome.finishStatus, 6);
    EXPECT_NE(TraceLog().find("Timeout"), std::string::npos);
  }
  simulator().faults().Clear();
  ExpectReadsBack(4242, 17);
}

TEST_P(FaultsTest, EveryErrorReplyReachesTheTraceLog) {
  struct Case {
    uint32_t code;
    const char* line;
  };
  const Case cases[] = {
      {0, "[VELMO Error]: Abnormal device number: 1000"},
      {1, "[VELMO Error]: Abnormal command: 1001"},
      {4, "[VELMO Error]: Write disabled: 1004"},
      {6, "[VELMO Error]: No Comments: 1006"},
      {2, "[VELMO Error]: Generic error: 5"},
      {9, "[VELMO Error]: Generic error: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    simulator().faults().Clear();
    simulator().faults().Add(Rule(FaultKind::kError, c.code));
    size_t logged = TraceLog().size();
    std::vector<ValueRecord> values;
    Outcome read = Read(u"DM0", {u"0"}, &values);
    EXPECT_EQ(read.started, 0) << read;
    EXPECT_EQ(read.finishStatus, 5) << read;
    EXPECT_NE(values[0].kind, ValueKindInteger);
    Outcome write = WriteItem(u"DM0", u"5", IntegerValue(1));
    EXPECT_EQ(write.started, 0) << write;
    EXPECT_EQ(write.finishStatus, 5) << write;
    std::string added = TraceLog().substr(logged);
    EXPECT_NE(added.find(c.line), std::string::npos) << added;
  }
  simulator().faults().Clear();
  ExpectReadsBack(4242, 17);
}

TEST_P(FaultsTest, ReplySplitIntoSingleBytes) {
  simulator().faults().Add(Rule(FaultKind::kSplit, 1));
  if (tcp()) {
    // A stream: the driver takes the reply byte by byte.
    ExpectReadsBack(4242, 17);
    ASSERT_TRUE(WriteItem(u"DM0", u"2", IntegerValue(99)).ok());
    EXPECT_EQ(memory().Word(Device::DM, 2), 99);
  } else {
    // One datagram per byte is no reply of the protocol: refused, nothing presented.
    ExpectReadFails(-15);
  }
}

TEST_P(FaultsTest, LateReplyNeverAnswersALaterRequest) {
  constexpr uint16_t kTimeoutMs = 4000;
  Reopen(kTimeoutMs);
  memory().SetWord(Device::DM, 100, 111);
  memory().SetWord(Device::DM, 200, 222);
  memory().SetWord(Device::DM, 201, 223);
  // The reply to DM100 comes well after its time-out, while the next request (to DM200, answered
  // late but well within its time-out) is waiting for its own reply.
  simulator().faults().Add(RuleFor(FaultKind::kLate, kTimeoutMs + 1500, 100, 100));
  simulator().faults().Add(RuleFor(FaultKind::kDelay, kTimeoutMs - 1500, 200, 201));
  std::vector<ValueRecord> values;
  Outcome first = Read(u"DM100", {u"0"}, &values);
  EXPECT_EQ(first.started, 0) << first;
  EXPECT_EQ(first.startStatus, NoGoodReplyStatus()) << first;

  Outcome second = Read(u"DM200", {u"0", u"1"}, &values);
  if (tcp()) {
    EXPECT_TRUE(second.ok()) << "the late reply went to a closed connection";
  }
  if (second.ok()) {
    EXPECT_EQ(values[0].value.integer, 222);
    EXPECT_EQ(values[1].value.integer, 223);
  }

  simulator().faults().Clear();
  // Replies still on their way carry the values of before: a read after they have all arrived
  // must give the new ones.
  memory().SetWord(Device::DM, 200, 333);
  memory().SetWord(Device::DM, 201, 334);
  std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs));
  Outcome third = Read(u"DM200", {u"0", u"1"}, &values);
  ASSERT_TRUE(third.ok()) << third;
  EXPECT_EQ(values[0].value.integer, 333);
  EXPECT_EQ(values[1].value.integer, 334);
  EXPECT_EQ(ReadOne(u"DM100", u"0").value.integer, 111);
}

TEST_P(FaultsTest, ResetConnectionRecoversOnTheNextCycle) {
  Reopen(kShortTimeoutMs);
  simulator().faults().Add(Rule(FaultKind::kReset));
  ExpectReadFails(NoGoodReplyStatus());
  simulator().faults().Clear();
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    ExpectReadsBack(4242, 17);
  }
  if (tcp()) {
    EXPECT_GE(simulator().stats().tcpConnections, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, FaultsTest,
                         ::testing::Values(Transport::kTcp, Transport::kUdp), TransportName);

}  // namespace
}  // namespace e2e
