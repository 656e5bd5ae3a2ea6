/*
 * Checks the table of stations: how a station text becomes an address, a port and a key, and how
 * lookups create, share and purge nodes under that key. A lookup first needs an opened transport,
 * which supplies the handle; a handle of 0 means no node. Each lookup also removes other nodes
 * that have been idle for 30 minutes, so the tests set the fake clock before they look up a
 * station and then count the nodes.
 */
#include "station/plc_interface.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/status_codes.h"
#include "tests/unit/doubles/host_doubles.h"

namespace velmo {
namespace {

struct StationCase {
  const char* name;
  std::u16string text;
  std::u16string address;
  int32_t port;
  std::u16string key;
};

class StationTextTest : public testing::TestWithParam<StationCase> {};

TEST_P(StationTextTest, SplitsAddressAndPortAndFormsTheKey) {
  const StationCase& c = GetParam();
  // Both outputs start with wrong values, so an empty address or a port of 0 must have been
  // written.
  HostString address = u"stale";
  int32_t port = -1;
  // Parsing succeeds for each text in the table, even without a digit in the port.
  EXPECT_TRUE(PLCInterface::ParseStation(c.text, &address, &port));
  EXPECT_EQ(address, c.address);
  EXPECT_EQ(port, c.port);
  EXPECT_EQ(PLCInterface::MakeStationKey(address, port), c.key);
}

const StationCase kStations[] = {
    {"AddressAndPort", u"10.0.0.5:8501", u"10.0.0.5", 8501, u"10.0.0.5:8501"},
    {"LeadingZeros", u"10.0.0.5:08501", u"10.0.0.5", 8501, u"10.0.0.5:8501"},
    {"BlanksBeforePort", u"10.0.0.5: \t8501", u"10.0.0.5", 8501, u"10.0.0.5:8501"},
    {"NoColonTakesDefaultPort", u"10.0.0.5", u"10.0.0.5", 8501, u"10.0.0.5:8501"},
    {"SecondColonIgnored", u"10.0.0.5:8501:7", u"10.0.0.5", 8501, u"10.0.0.5:8501"},
    {"TextAfterNumberIgnored", u"plc:12ab", u"plc", 12, u"plc:12"},
    {"NoDigits", u"plc:abc", u"plc", 0, u"plc:0"},
    {"EndsInColon", u"plc:", u"plc", 0, u"plc:0"},
    {"SignThenBlank", u"plc:- 5", u"plc", 0, u"plc:0"},
    {"EmptyAddress", u":8501", u"", 8501, u":8501"},
    {"AddressKeepsBlanksAndCase", u" PLC a:1", u" PLC a", 1, u" PLC a:1"},
    {"PlusSign", u"plc:+7", u"plc", 7, u"plc:7"},
    {"Negative", u"plc:-12", u"plc", -12, u"plc:-12"},
    {"AboveRange", u"plc:99999999999", u"plc", 2147483647, u"plc:2147483647"},
    {"BelowRange", u"plc:-99999999999", u"plc", -2147483647 - 1, u"plc:-2147483648"},
};
INSTANTIATE_TEST_SUITE_P(Station, StationTextTest, testing::ValuesIn(kStations),
                         [](const auto& param) { return std::string(param.param.name); });

// Holds one table per test and looks stations up in it, keeping the last status in a member for
// the checks.
class StationTableTest : public testing::Test {
 protected:
  void SetUp() override { fake::ResetHostDoubles(); }

  VELMO_Node* Lookup(const char16_t* station, int32_t* handle = nullptr) {
    VELMO_Node* node = &sentinel;  // GetNode always overwrites it.
    int32_t h = plc.GetNode(station, &node, &status);
    if (handle != nullptr) *handle = h;
    return node;
  }

  PLCInterface plc;
  // Stands in the output before a lookup, so a null result can be told from an output left
  // untouched.
  VELMO_Node sentinel{u"sentinel", 0};
  int32_t status = 0;
};

TEST_F(StationTableTest, TextsOfOneAddressAndPortShareANode) {
  plc.GetTransport().Open(true, 0);
  VELMO_Node* node = Lookup(u"10.0.0.5:8501");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Lookup(u"10.0.0.5:08501"), node);
  EXPECT_EQ(Lookup(u"10.0.0.5: 8501"), node);
  EXPECT_EQ(Lookup(u"10.0.0.5"), node);
  EXPECT_EQ(node->address, u"10.0.0.5");
  EXPECT_EQ(node->port, 8501);
  EXPECT_EQ(plc.nodeCount(), 1u);

  // The leading blank belongs to the address, so this text gets a node of its own.
  EXPECT_NE(Lookup(u" 10.0.0.5:8501"), node);
  EXPECT_NE(Lookup(u"10.0.0.5:8502"), node);
  EXPECT_EQ(plc.nodeCount(), 3u);
}

// Sharing a node does not reuse its handle: the second lookup of the same station connects again.
TEST_F(StationTableTest, TcpAsksTheNetworkLibraryAtEveryLookup) {
  plc.GetTransport().Open(true, 0);
  fake::Network().connectHandle = 42;
  int32_t handle = 0;
  Lookup(u"plc", &handle);
  EXPECT_EQ(handle, 42);
  Lookup(u"plc", &handle);
  EXPECT_EQ(fake::Network().connectAddresses, (std::vector<HostString>{u"plc", u"plc"}));
  EXPECT_EQ(fake::Network().connectPorts, (std::vector<int32_t>{kDefaultPort, kDefaultPort}));
  EXPECT_EQ(kDefaultPort, 8501);
}

// The handle is the socket itself, and no connection is requested for either station.
TEST_F(StationTableTest, UdpHandsOutItsOneSocketForEveryStation) {
  fake::Network().udpSocket = 9;
  plc.GetTransport().Open(false, 0);
  int32_t first = 0;
  int32_t second = 0;
  Lookup(u"10.0.0.5", &first);
  Lookup(u"10.0.0.6:5000", &second);
  EXPECT_EQ(first, 9);
  EXPECT_EQ(second, 9);
  EXPECT_TRUE(fake::Network().connectAddresses.empty());
}

// "old" is exactly 1800000 ms idle when the lookup of "new" fails. A count of 0 shows both that
// the failed station was not added and that the purge ran despite the failure.
TEST_F(StationTableTest, UnreachableStationGetsNoNodeAndStillPurges) {
  plc.GetTransport().Open(true, 0);
  fake::Clock().tick = 0;
  Lookup(u"old");
  fake::Network().connectHandle = 0;
  fake::Clock().tick = 1800000;
  int32_t handle = -1;
  EXPECT_EQ(Lookup(u"new", &handle), nullptr);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(status, kStatusUnreachable);
  EXPECT_EQ(plc.nodeCount(), 0u);
}

TEST_F(StationTableTest, WithoutAnOpenNoStationIsReachable) {
  EXPECT_EQ(Lookup(u"plc"), nullptr);
  EXPECT_EQ(status, kStatusUnreachable);
}

struct PurgeCase {
  const char* name;
  uint32_t created;
  uint32_t lookup;
  // Whether the idle node is still there after the second lookup.
  bool survives;
};

class IdlePurgeTest : public StationTableTest, public testing::WithParamInterface<PurgeCase> {};

TEST_P(IdlePurgeTest, LookupOfAnotherStationPurgesIdleNodes) {
  plc.GetTransport().Open(true, 0);
  fake::Clock().tick = GetParam().created;
  Lookup(u"idle");
  fake::Clock().tick = GetParam().lookup;
  Lookup(u"busy");
  // "busy" was just created and always counts, so the idle node makes the difference between 2 and
  // 1.
  EXPECT_EQ(plc.nodeCount(), GetParam().survives ? 2u : 1u);
}

// Across the wrap of the 32-bit tick the age is still the unsigned difference: 0x100 - 0xFFFFFF00
// is 0x200, or 512 ms. In the last case it comes to exactly 1800000.
INSTANTIATE_TEST_SUITE_P(
    Station, IdlePurgeTest,
    testing::Values(PurgeCase{"JustBelowThirtyMinutes", 10, 10 + 1799999, true},
                    PurgeCase{"ThirtyMinutes", 10, 10 + 1800000, false},
                    PurgeCase{"AcrossWrapYoung", 0xFFFFFF00u, 0x100, true},
                    PurgeCase{"AcrossWrapExpired", 0xFFFFFF00u, 1800000 - 0x100, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(StationTableTest, PurgeSparesTheNodeItHandsOutWithoutRenewingIt) {
  plc.GetTransport().Open(true, 0);
  fake::Clock().tick = 0;
  VELMO_Node* a = Lookup(u"a");
  Lookup(u"b");
  fake::Clock().tick = 1800000;
  EXPECT_EQ(Lookup(u"a"), a);  // Idle itself, but handed out: kept; "b" goes.
  EXPECT_EQ(plc.nodeCount(), 1u);
  // The lookup alone did not renew the use, which is why "a" can be purged by the next lookup of
  // another station.
  EXPECT_EQ(a->lastUseTick, 0u);

  fake::Clock().tick = 1800001;
  VELMO_Node* b = Lookup(u"b");  // A fresh node for "b"; "a" is still idle and goes now.
  EXPECT_EQ(b->lastUseTick, 1800001u);
  EXPECT_EQ(plc.nodeCount(), 1u);
}

TEST_F(StationTableTest, DestructionClosesTheSocketAndStopsTcp) {
  // On the heap, so that the test decides when the table is destroyed and can check the doubles
  // afterwards.
  auto table = std::make_unique<PLCInterface>();
  fake::Network().udpSocket = 7;
  table->GetTransport().Open(false, 0);
  VELMO_Node* node = nullptr;
  table->GetNode(u"plc", &node, &status);
  table.reset();
  EXPECT_EQ(fake::Network().udpClosedSockets, (std::vector<int32_t>{7}));
  // TCP is stopped although the transport was opened for UDP only.
  EXPECT_EQ(fake::Network().tcpStopCalls, 1);
}

}  // namespace
}  // namespace velmo
