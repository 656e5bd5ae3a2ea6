// Microbenchmarks of the block reader: planning groups of 10 to 10,000 items in four layouts,
// whole reads (plan, every exchange through the network double, decoding) of the same groups, and
// the decoding alone.
// Each reports the requests that its plan sends and the fewest that the read limit allows.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_groups.h"
#include "services/plc_reader.h"
#include "station/plc_interface.h"
#include "tests/unit/doubles/host_doubles.h"

namespace velmo::bench {
namespace {

constexpr const char16_t* kStation = u"127.0.0.1:8501";
constexpr int64_t kDmReadLimit = 1000;

// A reader whose station answers every read over TCP through the network double.
struct ReaderSetup {
  ReaderSetup() {
    fake::ResetHostDoubles();
    plc.GetTransport().Open(true, 0);
    AnswerReadsOverTcp();
  }

  // Reads the group once and gives the number of requests; -1 when the read failed.
  int64_t CountRequests(BenchGroup& group) {
    fake::Network().requests.clear();
    int32_t status = 0;
    if (!reader.StartRead(kStation, group.get(), &status)) return -1;
    return static_cast<int64_t>(fake::Network().requests.size());
  }

  PLCInterface plc;
  PLCReader reader{&plc};
};

void ReportPlan(benchmark::State& state, ReaderSetup& setup, BenchGroup& group) {
  int64_t requests = setup.CountRequests(group);
  if (requests < 0) state.SkipWithError("the read failed");
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["fewest"] = static_cast<double>(FewestRequests(group.items(), kDmReadLimit));
  state.counters["blocks"] = static_cast<double>(setup.reader.blocks().size());
  state.SetLabel(LayoutName(static_cast<Layout>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_PlanGroup(benchmark::State& state) {
  ReaderSetup setup;
  BenchGroup group(static_cast<Layout>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    setup.reader.PlanBlocks(*group.get());
    benchmark::ClobberMemory();
  }
  ReportPlan(state, setup, group);
}

// StartRead and FinishRead: the plan, its exchanges with the double's station, the decoding.
void BM_ReadGroup(benchmark::State& state) {
  ReaderSetup setup;
  BenchGroup group(static_cast<Layout>(state.range(0)), static_cast<int32_t>(state.range(1)));
  std::vector<ValueRecord> values(group.items().size());
  int32_t status = 0;
  for (auto _ : state) {
    fake::Network().requests.clear();
    if (!setup.reader.StartRead(kStation, group.get(), &status)) {
      state.SkipWithError("the read failed");
      break;
    }
    setup.reader.FinishRead(group.get(), values.data(), &status, false);
    benchmark::DoNotOptimize(values.data());
  }
  ReportPlan(state, setup, group);
}

// FinishRead alone: the decoding of every item from the data that one read left in its plan.
void BM_FinishRead(benchmark::State& state) {
  ReaderSetup setup;
  BenchGroup group(static_cast<Layout>(state.range(0)), static_cast<int32_t>(state.range(1)));
  std::vector<ValueRecord> values(group.items().size());
  int32_t status = 0;
  if (setup.CountRequests(group) < 0) state.SkipWithError("the read failed");
  for (auto _ : state) {
    setup.reader.FinishRead(group.get(), values.data(), &status, false);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetLabel(LayoutName(static_cast<Layout>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

void Layouts(benchmark::internal::Benchmark* b) {
  b->ArgNames({"layout", "items"});
  for (Layout layout :
       {Layout::kContiguous, Layout::kGapped, Layout::kDescending, Layout::kMixed}) {
    for (int64_t items : {10, 1000, 10000}) b->Args({static_cast<int64_t>(layout), items});
  }
}

BENCHMARK(BM_PlanGroup)->Apply(Layouts);
BENCHMARK(BM_ReadGroup)->Apply(Layouts);
BENCHMARK(BM_FinishRead)->Apply(Layouts);

}  // namespace
}  // namespace velmo::bench
