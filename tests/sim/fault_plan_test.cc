/*
 * Tests how fault rules are parsed, how a plan chooses one for a request and how a chosen rule
 * alters a reply. Choose goes through the rules in the order they were added, matches the
 * request's devices against a rule's range and draws against its probability. Apply then works on
 * the reply text alone. The plan carries its random state and its counts from call to call, so the
 * tests build a new plan wherever a draw must repeat.
 */
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/request_handler.h"

namespace velmosim {
namespace {

// Dereferences the parsed request unchecked, so the text has to be a valid request.
Request Read(std::string_view text) { return *ParseRequest(text).request; }

FaultRule Rule(FaultKind kind, uint32_t arg) { return FaultRule{kind, arg, 1.0, std::nullopt}; }

// A kind without an argument takes its own default, such as 500 for "delay" and 2000 for "late".
// The code of "error" may be written "E4" or plain "6".
TEST(FaultRuleTest, ParsesKindArgumentAndRange) {
  struct Row {
    std::string text;
    FaultKind kind;
    uint32_t arg;
  };
  const std::vector<Row> rows = {
      {"delay:200", FaultKind::kDelay, 200}, {"delay", FaultKind::kDelay, 500},
      {"noreply", FaultKind::kNoReply, 0},   {"error:E4", FaultKind::kError, 4},
      {"error:6", FaultKind::kError, 6},     {"error", FaultKind::kError, 1},
      {"short", FaultKind::kShort, 0},       {"short:3", FaultKind::kShort, 3},
      {"garble", FaultKind::kGarble, 1},     {"split:5", FaultKind::kSplit, 5},
      {"late", FaultKind::kLate, 2000},      {"dup", FaultKind::kDuplicate, 0},
      {"reset", FaultKind::kReset, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::optional<FaultRule> rule = ParseFaultRule(row.text);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->kind, row.kind);
    EXPECT_EQ(rule->arg, row.arg);
    EXPECT_FALSE(rule->range);
  }

  std::optional<FaultRule> ranged = ParseFaultRule("late:3000@DM100-199");
  ASSERT_TRUE(ranged && ranged->range);
  EXPECT_EQ(ranged->range->device, Device::DM);
  EXPECT_EQ(ranged->range->first, 100u);
  EXPECT_EQ(ranged->range->last, 199u);
  // A range without an end covers one device, so first and last are equal; B numbers are
  // hexadecimal.
  std::optional<FaultRule> hex = ParseFaultRule("reset@B1A");
  ASSERT_TRUE(hex && hex->range);
  EXPECT_EQ(hex->range->device, Device::B);
  EXPECT_EQ(hex->range->first, 0x1Au);
  EXPECT_EQ(hex->range->last, 0x1Au);

  // Includes a range that runs backwards, DM100-99, and one that starts past the last DM, 99999.
  for (std::string bad : {"", "bogus", "delay:", "delay:x", "delay:-1", "error:E10", "error:12",
                          "late@XX1", "delay:5@DM100-99", "noreply@DM100000", "dup@"}) {
    EXPECT_FALSE(ParseFaultRule(bad)) << bad;
  }
}

// A request matches when it overlaps the range at all. Three words from DM98 reach DM100, and the
// double word at DM199 touches the range with its first word. The rest fall through to the second
// rule, which has no range: two late and three delayed make five.
TEST(FaultPlanTest, FirstMatchingRuleWinsAndIsCounted) {
  FaultPlan plan;
  plan.Add({FaultKind::kLate, 100, 1.0, DeviceRange{Device::DM, 100, 199}});
  plan.Add({FaultKind::kDelay, 5, 1.0, std::nullopt});

  Request overlapsStart = Read("RDS DM00098.U 0003\r");
  Request overlapsEnd = Read("RDS DM00199.D 0001\r");
  Request outside = Read("RDS DM00200.U 0001\r");
  Request otherDevice = Read("RDS EM00150.U 0001\r");
  EXPECT_EQ(plan.Choose(&overlapsStart)->kind, FaultKind::kLate);
  EXPECT_EQ(plan.Choose(&overlapsEnd)->kind, FaultKind::kLate);
  EXPECT_EQ(plan.Choose(&outside)->kind, FaultKind::kDelay);
  EXPECT_EQ(plan.Choose(&otherDevice)->kind, FaultKind::kDelay);
  EXPECT_EQ(plan.Choose(nullptr)->kind, FaultKind::kDelay);  // A refused request names no device.
  EXPECT_EQ(plan.Injected(FaultKind::kLate), 2u);
  EXPECT_EQ(plan.Injected(), 5u);

  // Clear removes the rules but keeps the counts, and a choice that finds no rule adds nothing to
  // them.
  plan.Clear();
  EXPECT_FALSE(plan.Choose(&outside));
  EXPECT_EQ(plan.Injected(), 5u);
}

TEST(FaultPlanTest, ProbabilityDrawsAreSeeded) {
  Request request = Read("RDS DM00000.U 0001\r");
  // Each call builds its own plan, so the draws start from the seed again.
  auto draws = [&](uint64_t seed, double probability) {
    FaultPlan plan(seed);
    plan.Add({FaultKind::kNoReply, 0, probability, std::nullopt});
    std::vector<bool> hits;
    for (int i = 0; i < 2000; ++i) hits.push_back(plan.Choose(&request).has_value());
    return hits;
  };
  std::vector<bool> quarter = draws(7, 0.25);
  EXPECT_EQ(quarter, draws(7, 0.25));
  EXPECT_NE(quarter, draws(8, 0.25));
  // A rate of 0.25 over 2000 draws gives about 500 hits. The standard deviation is near 19, so the
  // bounds of 400 and 600 leave ample room for another generator or seed.
  long hits = std::count(quarter.begin(), quarter.end(), true);
  EXPECT_GT(hits, 400);
  EXPECT_LT(hits, 600);
  std::vector<bool> never = draws(7, 0.0);
  EXPECT_EQ(std::count(never.begin(), never.end(), true), 0);
}

// The reply has 19 characters. Cutting to 100 still drops the last one and leaves 18, and an
// argument of 0 picks a length from 1 to 18. Garbling spares the CR LF, so 100 requested changes
// become 17.
TEST(FaultPlanTest, ShortAndGarbledReplies) {
  FaultPlan plan(3);
  const std::string reply = "01234 00001 65535\r\n";
  EXPECT_EQ(plan.Apply(Rule(FaultKind::kShort, 5), reply), "01234");
  EXPECT_EQ(plan.Apply(Rule(FaultKind::kShort, 100), reply), reply.substr(0, reply.size() - 1));
  for (int i = 0; i < 50; ++i) {
    std::string cut = plan.Apply(Rule(FaultKind::kShort, 0), reply);
    EXPECT_GE(cut.size(), 1u);
    EXPECT_LT(cut.size(), reply.size());
    EXPECT_TRUE(reply.starts_with(cut));
  }
  for (uint32_t count : {1u, 3u, 100u}) {
    std::string garbled = plan.Apply(Rule(FaultKind::kGarble, count), reply);
    ASSERT_EQ(garbled.size(), reply.size());
    EXPECT_TRUE(garbled.ends_with("\r\n"));
    size_t changed = 0;
    for (size_t i = 0; i < reply.size(); ++i) {
      if (garbled[i] == reply[i]) continue;
      ++changed;
      // Changed characters come from outside those used in replies, so a garbled reply cannot pass
      // for one with a different number.
      EXPECT_EQ(std::string_view("0123456789 ,OKE\r\n").find(garbled[i]), std::string::npos);
    }
    EXPECT_EQ(changed, std::min<size_t>(count, reply.size() - 2));
  }
  EXPECT_EQ(plan.Apply(Rule(FaultKind::kDelay, 10), reply), reply);
}

}  // namespace
}  // namespace velmosim
