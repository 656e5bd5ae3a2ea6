// Microbenchmark of the station table: GetNode with 1, 100 and 1,000 known stations, each lookup
// finding an existing node (and walking the table for idle nodes, as every lookup does).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "driver/host_text.h"
#include "station/plc_interface.h"
#include "tests/unit/doubles/host_doubles.h"

namespace velmo::bench {
namespace {

void BM_GetNode(benchmark::State& state) {
  fake::ResetHostDoubles();
  PLCInterface plc;
  plc.GetTransport().Open(false, 0);  // UDP: every station gets the one socket.
  std::vector<HostString> stations;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::string text =
        "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":8501";
    stations.push_back(WidenAscii(text));
  }
  VELMO_Node* node = nullptr;
  int32_t status = 0;
  for (const HostString& station : stations) plc.GetNode(station, &node, &status);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plc.GetNode(stations[next], &node, &status));
    next = next + 1 == stations.size() ? 0 : next + 1;
  }
  if (plc.nodeCount() != stations.size()) state.SkipWithError("a node went missing");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetNode)->ArgName("stations")->Arg(1)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace velmo::bench
