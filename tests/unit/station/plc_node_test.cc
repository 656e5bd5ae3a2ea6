/*
 * Checks the two clocks of a station node, the tick of its last use and the tick of its
 * connection, against a fake clock. The first decides when the node counts as idle, the second
 * when it needs a new connection. Connecting and asking for a reconnect renew the use;
 * disconnecting does not.
 */
#include "station/plc_node.h"

#include <gtest/gtest.h>

#include "tests/unit/doubles/host_doubles.h"

namespace velmo {
namespace {

class NodeTest : public testing::Test {
 protected:
  void SetUp() override { fake::ResetHostDoubles(); }
  void At(uint32_t tick) { fake::Clock().tick = tick; }
};

TEST_F(NodeTest, StartsNotConnectedAndNotIdle) {
  At(5000);
  VELMO_Node node(u"10.0.0.5", 8501);
  EXPECT_EQ(node.connectedTick, kNotConnectedTick);
  EXPECT_EQ(node.lastUseTick, 5000u);
  EXPECT_FALSE(node.IsIdleExpired());
}

struct IdleCase {
  const char* name;
  uint32_t lastUse;
  uint32_t now;
  bool idle;
};

class NodeIdleTest : public NodeTest, public testing::WithParamInterface<IdleCase> {};

TEST_P(NodeIdleTest, AgeIsTheUnsignedDifferenceOfTicks) {
  At(GetParam().lastUse);
  VELMO_Node node(u"plc", 1);
  At(GetParam().now);
  EXPECT_EQ(node.IsIdleExpired(), GetParam().idle);
}

// The limit itself already counts as idle. Across the wrap, (1800000 - 0x10) - 0xFFFFFFF0 is again
// 1800000 in unsigned arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Node, NodeIdleTest,
    testing::Values(IdleCase{"JustBelowThirtyMinutes", 1000, 1000 + 1799999, false},
                    IdleCase{"ThirtyMinutes", 1000, 1000 + 1800000, true},
                    IdleCase{"AcrossWrapYoung", 0xFFFFFF00u, 0x100, false},
                    IdleCase{"AcrossWrapJustBelow", 0xFFFFFFF0u, 1799999 - 0x10, false},
                    IdleCase{"AcrossWrapExpired", 0xFFFFFFF0u, 1800000 - 0x10, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(NodeTest, MarkConnectedRenewsTheUseAndNeverStoresTheNotConnectedTick) {
  At(0);
  VELMO_Node node(u"plc", 1);
  At(0xFFFFFFFFu);
  node.MarkConnected();
  // The current tick equals the mark for "not connected", so one less is stored; otherwise a fresh
  // connection would look like none.
  EXPECT_EQ(node.connectedTick, 0xFFFFFFFEu);
  EXPECT_EQ(node.lastUseTick, 0xFFFFFFFFu);
  At(0xFFFFFFFFu + 1799999u);  // Wraps to 1799998.
  EXPECT_FALSE(node.IsIdleExpired());
}

TEST_F(NodeTest, MarkDisconnectedIsNotAUse) {
  At(100);
  VELMO_Node node(u"plc", 1);
  node.MarkConnected();
  At(100 + 1800000);
  node.MarkDisconnected();
  EXPECT_EQ(node.connectedTick, kNotConnectedTick);
  // Still the tick of the connection, so a station that keeps failing can expire.
  EXPECT_EQ(node.lastUseTick, 100u);
  EXPECT_TRUE(node.IsIdleExpired());
}

TEST_F(NodeTest, NeedsReconnectWhenNotConnectedOrConnectedTenMinutesAgo) {
  At(0);
  VELMO_Node node(u"plc", 1);
  EXPECT_TRUE(node.NeedsReconnect());
  At(1000);
  node.MarkConnected();
  // One millisecond below the ten minutes, counted from the connection at 1000.
  At(1000 + 599999);
  EXPECT_FALSE(node.NeedsReconnect());
  At(1000 + 600000);
  EXPECT_TRUE(node.NeedsReconnect());
  EXPECT_EQ(node.lastUseTick, 1000u + 600000u);  // The query counts as a use.
}

}  // namespace
}  // namespace velmo
