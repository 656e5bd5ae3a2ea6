/*
 * Exercises the driver's exported UDrv* calls from the host's side, with the network, the support
 * library and the clock replaced by doubles. A test scripts the doubles, calls through the
 * fixture's helpers, then checks the return value, the status word, the value records and what the
 * doubles recorded. Reads and writes come in pairs, a start that does the exchange and a finish
 * that reports on it, so the order of calls is part of each case. One driver object serves the
 * fixture's tests, and what SetUp does not reset carries over from one test to the next.
 */
#include "driver/entry_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "driver/driver_instance.h"
#include "driver/host_records.h"
#include "driver/status_codes.h"
#include "station/plc_transport.h"
#include "tests/unit/doubles/host_doubles.h"

namespace velmo {
namespace {

constexpr HostChar kStation[] = u"10.0.0.5";
constexpr HostChar kHeader[] = u"DM0";
// Stand for item addresses. The doubles merely record them; which items a group holds is decided
// by nextItems.
constexpr intptr_t kEntries[] = {11, 22};
constexpr int32_t kUntouched = 99;  // Kind of a value record that the driver did not write.

// The driver object lives for the whole test program, as in the host's process; every test opens
// it afresh and starts from a packet whose last exchange was good.
class EntryPointTest : public testing::Test {
 protected:
  // The reset also clears the receive callback, so a test has to call Open before it expects a TCP
  // reply. The colon flag and the known stations are not reset here; a test that depends on the
  // flag sets it itself.
  void SetUp() override {
    fake::ResetHostDoubles();
    Driver().plcInterface.packet().status = kStatusOk;
    for (ValueRecord& value : values) value.kind = kUntouched;
  }

  void Open(const char16_t* transport, uint16_t parameter = 0) {
    OpenRecord record{};
    // Copies no terminator; the zeroed record supplies it.
    std::copy_n(transport, std::char_traits<char16_t>::length(transport), record.transportName);
    record.parameter = parameter;
    HostChar version[4];
    int32_t openStatus = -1;
    // A failed ASSERT leaves this helper only, so the calling test runs on after it.
    ASSERT_EQ(UDrvOpenW(0, &record, version, &openStatus), 1);
  }

  // A group of Int16 items on "DM" at the given offsets.
  static void NextGroup(std::initializer_list<int32_t> offsets, int32_t dataType = DataTypeInt16) {
    // Scripts the next fill and does not touch the current descriptor, so it must come before the
    // start that is to use it.
    fake::Support().nextItems.clear();
    for (int32_t offset : offsets) {
      fake::Support().nextItems.push_back(fake::Item(dataType, offset, offset));
    }
  }

  int32_t ReadStart(const HostChar* header = kHeader) {
    // The item count follows NextGroup. kEntries and values have two elements, so a group may hold
    // at most two items.
    return UDrvReadGroupStartW(kStation, header, kEntries,
                               static_cast<int32_t>(fake::Support().nextItems.size()), &status);
  }
  int32_t ReadFinish() { return UDrvReadGroupFinishW(values, 0, &status); }
  int32_t WriteGroupStart(const HostChar* header = kHeader) {
    return UDrvWriteGroupStartW(kStation, header, kEntries, values,
                                static_cast<int32_t>(fake::Support().nextItems.size()), &status);
  }
  int32_t WriteItemStart(const HostChar* header = kHeader) {
    return UDrvWriteItemStartW(kStation, header, kEntries[0], values, &status);
  }

  ValueRecord values[2];
  int32_t status = -1;
};

// The name becomes the suffix of the test's name, where googletest accepts just letters, digits
// and underscores.
struct TransportCase {
  const char* name;
  std::u16string transportName;
  bool tcp;
};

class OpenTest : public EntryPointTest, public testing::WithParamInterface<TransportCase> {};

TEST_P(OpenTest, TransportNameChoosesTcpOrUdp) {
  OpenRecord record{};
  std::copy(GetParam().transportName.begin(), GetParam().transportName.end(), record.transportName);
  record.parameter = 750;
  // Filled with 9 so that the check below can tell written units from untouched ones: "1.0" and
  // its NUL take four, and the fifth must still be 9.
  HostChar version[5] = {9, 9, 9, 9, 9};
  status = -1;
  EXPECT_EQ(UDrvOpenW(0, &record, version, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::u16string(version, 5), std::u16string(u"1.0\0\x09", 5));
  const bool tcp = GetParam().tcp;
  EXPECT_EQ(Driver().plcInterface.GetTransport().tcpMode(), tcp);
  // A TCP open registers the callback. For UDP it must still be null, as SetUp left it.
  EXPECT_EQ(fake::Network().callback, tcp ? &OnReceiveByte : nullptr);
  // The parameter must reach the chosen transport and leave the other one's list empty.
  EXPECT_EQ(fake::Network().tcpParameters,
            tcp ? std::vector<uint16_t>{750} : std::vector<uint16_t>{});
  EXPECT_EQ(fake::Network().udpParameters,
            tcp ? std::vector<uint16_t>{} : std::vector<uint16_t>{750});
  EXPECT_EQ(fake::Support().driverNames, (std::vector<HostString>{u"VELMO"}));
  EXPECT_EQ(groupDescriptor, &fake::Support().descriptor);
}

// The letters' case is ignored, but the whole name has to match: a trailing blank, a shorter name
// and an empty one all select UDP.
INSTANTIATE_TEST_SUITE_P(EntryPoints, OpenTest,
                         testing::Values(TransportCase{"Upper", u"TCP", true},
                                         TransportCase{"Lower", u"tcp", true},
                                         TransportCase{"Mixed", u"tCp", true},
                                         TransportCase{"TrailingBlank", u"TCP ", false},
                                         TransportCase{"Prefix", u"TC", false},
                                         TransportCase{"Udp", u"UDP", false},
                                         TransportCase{"Empty", u"", false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EntryPointTest, CloseReleasesTheSupportLibraryAndKeepsTheStations) {
  fake::Network().udpSocket = 7;
  Open(u"UDP");
  // A start with an empty group succeeds without a scripted reply, which is enough to bring the
  // station into play before the close.
  NextGroup({});
  ASSERT_EQ(ReadStart(), 1);
  size_t nodes = Driver().plcInterface.nodeCount();
  // An unusual result, to show that UDrvClose passes on the library's answer and not a fixed 1.
  fake::Support().releaseResult = 5;
  EXPECT_EQ(UDrvClose(), 5);
  EXPECT_EQ(fake::Network().udpClosedSockets, (std::vector<int32_t>{7}));
  EXPECT_EQ(Driver().plcInterface.nodeCount(), nodes);
}

TEST_F(EntryPointTest, ReadReportsSuccessAndDecodesAtTheFinish) {
  Open(u"TCP");
  NextGroup({0});
  // Queued before the start, because the double delivers the reply while the driver is still
  // inside its send.
  fake::Network().tcpReplies = {"00012\r\n"};
  EXPECT_EQ(ReadStart(), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fake::Support().fillItemCounts, (std::vector<int32_t>{1}));
  EXPECT_EQ(ReadFinish(), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(values[0].kind, ValueKindInteger);
  EXPECT_EQ(values[0].value.integer, 12);
}

TEST_F(EntryPointTest, RefusedGroupReachesNoServiceAndKeepsTheColonFlag) {
  Open(u"TCP");
  // Set by hand against a header that has no colon: a start that updated the flag before learning
  // of the refusal would clear it, and the check at the end would notice.
  Driver().headerHasColon = true;
  NextGroup({0});
  fake::Support().fillResult = 104;
  EXPECT_EQ(ReadStart(u"DM0"), 0);
  EXPECT_EQ(status, 104);
  EXPECT_EQ(WriteGroupStart(u"DM0"), 0);
  EXPECT_EQ(status, 104);
  EXPECT_EQ(WriteItemStart(u"DM0"), 0);
  EXPECT_EQ(status, 104);
  EXPECT_TRUE(Driver().headerHasColon);
  // Neither a request nor a connect may appear: the refusal has to end the call before the network
  // is used.
  EXPECT_TRUE(fake::Network().requests.empty());
  EXPECT_TRUE(fake::Network().connectAddresses.empty());
}

TEST_F(EntryPointTest, ColonFlagFollowsTheGroupStarts) {
  Open(u"TCP");
  // Empty groups need no reply, so these starts test the flag alone. The item write below does
  // send a request and gets an "OK" for it.
  NextGroup({});
  ASSERT_EQ(ReadStart(u"DM:0"), 1);
  EXPECT_TRUE(Driver().headerHasColon);
  NextGroup({0});
  values[0].kind = ValueKindInteger;
  values[0].value.integer = 7;
  fake::Network().tcpReplies = {"OK\r\n"};
  ASSERT_EQ(WriteItemStart(u"DM0"), 1);
  EXPECT_TRUE(Driver().headerHasColon);  // The item write leaves it alone.
  NextGroup({});
  ASSERT_EQ(WriteGroupStart(u"DM0"), 1);
  // The group write replaces the flag with the answer for its own header, "DM0", which has no
  // colon.
  EXPECT_FALSE(Driver().headerHasColon);
}

TEST_F(EntryPointTest, UnreachableStationFailsEveryStart) {
  Open(u"TCP");
  // A handle of 0 makes each connect fail, so the three starts must each report it themselves.
  fake::Network().connectHandle = 0;
  NextGroup({0});
  EXPECT_EQ(ReadStart(), 0);
  EXPECT_EQ(status, kStatusUnreachable);
  EXPECT_EQ(WriteGroupStart(), 0);
  EXPECT_EQ(status, kStatusUnreachable);
  EXPECT_EQ(WriteItemStart(), 0);
  EXPECT_EQ(status, kStatusUnreachable);
}

TEST_F(EntryPointTest, ItemWriteFillsAOneEntryGroupAndClearsTheStatus) {
  fake::Network().udpSocket = 7;
  fake::Network().udpReceiveStatus = 42;  // Left in the status word by every receive.
  Open(u"UDP");
  NextGroup({0});
  values[0].kind = ValueKindInteger;
  values[0].value.integer = 7;
  fake::Network().udpDatagrams = {{kStation, 8501, "OK\r\n"}};
  EXPECT_EQ(WriteItemStart(), 1);
  // The receive left 42 in the word, so a 0 here shows that a successful item write clears it. The
  // group write in the next test differs on this point.
  EXPECT_EQ(status, 0);
  // One fill with one entry: the single item address has been turned into a list of length one.
  EXPECT_EQ(fake::Support().fillItemEntries, (std::vector<std::vector<intptr_t>>{{kEntries[0]}}));
  EXPECT_EQ(fake::Network().requests.size(), 1u);
  EXPECT_EQ(UDrvWriteItemFinish(&status), 1);
  EXPECT_EQ(status, 0);
}

TEST_F(EntryPointTest, GroupWriteSuccessKeepsTheStatusWord) {
  fake::Network().udpSocket = 7;
  fake::Network().udpReceiveStatus = 42;
  Open(u"UDP");
  NextGroup({0});
  values[0].kind = ValueKindInteger;
  values[0].value.integer = 7;
  fake::Network().udpDatagrams = {{kStation, 8501, "OK\r\n"}};
  EXPECT_EQ(WriteGroupStart(), 1);
  // The 42 from the receive survives a successful group write start; it is the finish that sets
  // the word to 0.
  EXPECT_EQ(status, 42);
  EXPECT_EQ(UDrvWriteGroupFinish(&status), 1);
  EXPECT_EQ(status, 0);
}

// Packet status 6 comes only from the UDP receive loop; the group write calls hide it in UDP mode
// only, the other finish calls always report it.
TEST_F(EntryPointTest, NoReplyStatusIsHiddenFromGroupWritesInUdpModeOnly) {
  fake::Network().udpSocket = 7;
  // With a time-out of 0 and no datagram queued, the receive loop gives up without a reply.
  fake::Network().udpTimeoutMs = 0;
  Open(u"UDP");
  NextGroup({0});
  ASSERT_EQ(ReadStart(), 0);
  // Two codes arise from one failure: the start reports its own, while the packet keeps
  // kStatusNoReply. The finish calls below are checked against the packet's.
  ASSERT_EQ(status, kStatusUdpNoGoodReply);
  ASSERT_EQ(Driver().plcInterface.packet().status, kStatusNoReply);

  EXPECT_EQ(UDrvWriteGroupFinish(&status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(UDrvWriteItemFinish(&status), 1);
  EXPECT_EQ(status, kStatusNoReply);
  EXPECT_EQ(ReadFinish(), 1);
  EXPECT_EQ(status, kStatusNoReply);
  // An empty group causes no exchange, so the packet still holds the no-reply status that the next
  // calls are tested on.
  NextGroup({});
  EXPECT_EQ(WriteGroupStart(), 1);
  EXPECT_EQ(status, 0);

  Open(u"TCP");  // The packet keeps the status of its last exchange.
  // The same call with the same packet status as before the reopen; just the transport mode
  // differs, and now the status shows.
  EXPECT_EQ(WriteGroupStart(), 1);
  EXPECT_EQ(status, kStatusNoReply);
  EXPECT_EQ(UDrvWriteGroupFinish(&status), 1);
  EXPECT_EQ(status, kStatusNoReply);
}

TEST_F(EntryPointTest, ReadFinishAfterAnErrorReplyLeavesTheValues) {
  Open(u"TCP");
  NextGroup({0});
  fake::Network().tcpReplies = {"E0\r\n"};
  EXPECT_EQ(ReadStart(), 0);
  // The finish call itself succeeds; the failure appears in the status word alone, and the record
  // keeps its marker kind.
  EXPECT_EQ(ReadFinish(), 1);
  EXPECT_EQ(status, kStatusBadReply);
  EXPECT_EQ(values[0].kind, kUntouched);
}

// A read finish never presents data that its own start did not read.
TEST_F(EntryPointTest, FinishOfARefusedStartDecodesNothing) {
  Open(u"TCP");
  NextGroup({0});
  fake::Network().tcpReplies = {"00012\r\n"};
  ASSERT_EQ(ReadStart(), 1);  // The reader now holds this group's words.
  // The first read succeeded, so its value 12 is still there to be decoded. A finish that ignored
  // the refused start would hand it out as fresh data.
  fake::Support().fillResult = 103;
  ASSERT_EQ(ReadStart(), 0);
  EXPECT_EQ(ReadFinish(), 1);
  EXPECT_EQ(status, 103);
  EXPECT_EQ(values[0].kind, kUntouched);
}

TEST_F(EntryPointTest, FinishOfAnUnreachableStartDecodesNothing) {
  Open(u"TCP");
  NextGroup({0});
  fake::Network().tcpReplies = {"00012\r\n"};
  ASSERT_EQ(ReadStart(), 1);
  // The earlier start connected, yet this one must fail: a start may not rely on the previous
  // connection having worked.
  fake::Network().connectHandle = 0;
  ASSERT_EQ(ReadStart(), 0);
  EXPECT_EQ(ReadFinish(), 1);
  EXPECT_EQ(status, kStatusUnreachable);
  EXPECT_EQ(values[0].kind, kUntouched);
}

TEST_F(EntryPointTest, FinishOfAPartlyReadStartPresentsItsOwnValuesAndItsStatus) {
  Open(u"TCP");
  NextGroup({0, 2000});                            // Beyond one request's reach: two requests.
  fake::Network().tcpReplies = {"00012\r\n", ""};  // The second send gets no reply.
  ASSERT_EQ(ReadStart(), 0);
  ASSERT_EQ(status, kStatusTcpSendFailed);
  // The first reply was good and the second never came, so the packet still says OK. The finish
  // therefore has to take its status from the start, not from the packet.
  ASSERT_EQ(Driver().plcInterface.packet().status, kStatusOk);
  EXPECT_EQ(ReadFinish(), 1);
  EXPECT_EQ(status, kStatusTcpSendFailed);
  EXPECT_EQ(values[0].kind, ValueKindInteger);
  EXPECT_EQ(values[0].value.integer, 12);
  // None instead of the marker kind: the finish did write this record, but with no value, since
  // the second request brought no data.
  EXPECT_EQ(values[1].kind, ValueKindNone);
}

TEST_F(EntryPointTest, FinishOfAStartThatFailedWithoutAStatusReportsABadReply) {
  Open(u"TCP");
  NextGroup({0}, 6);  // Data type 6 is not supported: no request, status word left at 0.
  ASSERT_EQ(ReadStart(), 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(fake::Network().traceLines,
            (std::vector<std::string>{"[VELMO Error]: Unsupported Datatype"}));
  EXPECT_EQ(ReadFinish(), 1);
  EXPECT_EQ(status, kStatusBadReply);
  // Rules out a decoded number and leaves open whether the record is untouched or set to None.
  EXPECT_NE(values[0].kind, ValueKindInteger);
}

// A write finish never reports success for a start that failed before any reply set the packet
// status (which still says 0 from the last good exchange).
TEST_F(EntryPointTest, WriteFinishOfAFailedStartReportsTheStart) {
  // In each case the start fails before a request is sent. finishStatus is what the finish must
  // report; kStatusBadReply stands in when the start left no status of its own.
  struct Case {
    const char* what;
    bool reachable;
    int32_t dataType;
    int32_t kind;
    int32_t finishStatus;
  };
  const Case cases[] = {
      {"unreachable station", false, DataTypeInt16, ValueKindInteger, kStatusUnreachable},
      {"value of no kind", true, DataTypeInt16, ValueKindNone, kStatusUnconvertibleValue},
      {"unsupported data type, no status", true, 6, ValueKindInteger, kStatusBadReply},
  };
  for (const Case& c : cases) {
    for (bool group : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (group ? ", group write" : ", item write"));
      // SetUp runs once per test, not once per round, so the reset is repeated here, and the
      // driver has to be opened again after it.
      fake::ResetHostDoubles();
      Open(u"TCP");
      // Puts the packet back to OK, so that a finish which looked at the packet alone would report
      // success and fail the check.
      Driver().plcInterface.packet().status = kStatusOk;
      fake::Network().connectHandle = c.reachable ? 1 : 0;
      NextGroup({0}, c.dataType);
      values[0].kind = c.kind;
      values[0].value.integer = 7;
      ASSERT_EQ(group ? WriteGroupStart() : WriteItemStart(), 0);
      EXPECT_TRUE(fake::Network().requests.empty());
      EXPECT_EQ(group ? UDrvWriteGroupFinish(&status) : UDrvWriteItemFinish(&status), 1);
      EXPECT_EQ(status, c.finishStatus);
    }
  }
}

TEST_F(EntryPointTest, FaultInsideACallBecomesAFailedCall) {
  Open(u"TCP");
  NextGroup({0});
  fake::Network().tcpReplies = {"00012\r\n"};
  // A good read first, so that there is a value which the finish after the fault could wrongly
  // present.
  ASSERT_EQ(ReadStart(), 1);
  fake::Support().fillThrows = true;
  // The support library's exception must not leave the entry point: the host gets a return value
  // of 0 and a status instead.
  EXPECT_EQ(ReadStart(), 0);
  EXPECT_EQ(status, kStatusDriverFault);
  EXPECT_EQ(ReadFinish(), 1);
  EXPECT_EQ(status, kStatusDriverFault);
  EXPECT_EQ(values[0].kind, kUntouched);
  EXPECT_EQ(WriteGroupStart(), 0);
  EXPECT_EQ(status, kStatusDriverFault);
  EXPECT_EQ(WriteItemStart(), 0);
  EXPECT_EQ(status, kStatusDriverFault);
}

TEST_F(EntryPointTest, ValidationQuestionsGoToTheSupportLibraryUnchanged) {
  // An arbitrary number, so that a fixed answer from the driver could not pass for the library's.
  fake::Support().queryResult = 17;
  EXPECT_EQ(UDrvValidHeaderW(1), 17);
  EXPECT_EQ(UDrvValidAddressW(2, 3), 17);
  EXPECT_EQ(UDrvValidAddressExW(4), 17);
  EXPECT_EQ(UDrvCompareAddressW(5, 6, 7, 8), 17);
  EXPECT_EQ(fake::Support().driverNames, std::vector<HostString>(4, u"VELMO"));
  // The comparison passes its arguments in the order 1, 3, 2, 4, with the first two out-words 0.
  EXPECT_EQ(fake::Support().validationArguments,
            (std::vector<std::vector<intptr_t>>{{1}, {2, 3}, {4}, {5, 7, 6, 8, 0, 0}}));
}

struct HeaderAddressCase {
  const char* name;
  int32_t libraryResult;
  int32_t error1;
  int32_t error2;
  bool records;
  int32_t value1;
  int32_t value2;
  int32_t expected;
};

class HeaderAddressTest : public EntryPointTest,
                          public testing::WithParamInterface<HeaderAddressCase> {};

// The two values are compared when the library returns 1, both error words are 0 and the records
// were handed out. Otherwise the library's result is returned as it is.
TEST_P(HeaderAddressTest, ComparesTheRecordsOnlyAfterAClearSuccess) {
  const HeaderAddressCase& c = GetParam();
  fake::SupportDouble& support = fake::Support();
  support.headerAddressResult = c.libraryResult;
  support.headerAddressError1 = c.error1;
  support.headerAddressError2 = c.error2;
  support.headerAddressRecords = c.records;
  support.record1Value296 = c.value1;
  support.record2Value296 = c.value2;
  EXPECT_EQ(UDrvGetHeaderAddressW(1, 2, 3, 4, 5, 6), c.expected);
  // The second and third arguments change places on the way to the library, and the driver adds
  // the two sizes 80 and 1024.
  EXPECT_EQ(support.validationArguments,
            (std::vector<std::vector<intptr_t>>{{1, 3, 2, 4, 5, 6, 80, 1024}}));
}

// The two error cases and NoRecords use the differing values 4 and 5 but expect 1: had the
// comparison run, the answer would be 0. ZeroResultWins works the other way, with equal values and
// a result of 0.
INSTANTIATE_TEST_SUITE_P(
    EntryPoints, HeaderAddressTest,
    testing::Values(HeaderAddressCase{"SameValues", 1, 0, 0, true, 4, 4, 1},
                    HeaderAddressCase{"DifferentValues", 1, 0, 0, true, 4, 5, 0},
                    HeaderAddressCase{"OtherResultWins", 7, 0, 0, true, 4, 5, 7},
                    HeaderAddressCase{"ZeroResultWins", 0, 0, 0, true, 4, 4, 0},
                    HeaderAddressCase{"FirstError", 1, 3, 0, true, 4, 5, 1},
                    HeaderAddressCase{"SecondError", 1, 0, 3, true, 4, 5, 1},
                    HeaderAddressCase{"NoRecords", 1, 0, 0, false, 4, 5, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The first unit decides and its case matters: "SB" gives 3 for its S, while "s" gives 1 like a
// null or empty text.
TEST(GetTypeTest, FirstUnitChoosesTheType) {
  EXPECT_EQ(UDrvGetTypeW(0, nullptr), 1);
  EXPECT_EQ(UDrvGetTypeW(0, u"F"), 2);
  EXPECT_EQ(UDrvGetTypeW(0, u"SB"), 3);
  EXPECT_EQ(UDrvGetTypeW(0, u"f"), 1);
  EXPECT_EQ(UDrvGetTypeW(0, u"s"), 1);
  EXPECT_EQ(UDrvGetTypeW(0, u""), 1);
  EXPECT_EQ(UDrvGetTypeW(0, u"DM"), 1);
}

TEST(DriverInstanceTest, StartsClosedAndClosesItsTransportWhenDestroyed) {
  fake::ResetHostDoubles();
  // An instance of its own, because the shared driver object is not destroyed until the program
  // ends.
  auto driver = std::make_unique<DriverInstance>();
  EXPECT_FALSE(driver->headerHasColon);
  EXPECT_EQ(driver->plcInterface.packet().status, 0);
  EXPECT_FALSE(driver->plcInterface.GetTransport().tcpMode());
  // The double would answer a connect with handle 1, so the 0 comes from the transport, which has
  // not been opened.
  EXPECT_EQ(driver->plcInterface.GetTransport().Connect(u"plc", 1), 0);
  fake::Network().udpSocket = 7;
  driver->plcInterface.GetTransport().Open(false, 0);
  driver.reset();
  EXPECT_EQ(fake::Network().udpClosedSockets, (std::vector<int32_t>{7}));
  // The TCP side is stopped as well, although this transport was opened for UDP.
  EXPECT_EQ(fake::Network().tcpStopCalls, 1);
}

}  // namespace
}  // namespace velmo
