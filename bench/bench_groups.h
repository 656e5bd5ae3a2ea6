// Read groups in the layouts that the benchmarks plan and read, the fewest requests that the read
// limit allows for them, and a station that answers their "RDS" requests through the network
// double. A BenchGroup owns its descriptor and items. Single-threaded.
#ifndef VELMO_BENCH_BENCH_GROUPS_H_
#define VELMO_BENCH_BENCH_GROUPS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/host_records.h"

namespace velmo::bench {

enum class Layout { kContiguous, kGapped, kDescending, kMixed };

const char* LayoutName(Layout layout);

// `count` UInt16 items on "DM" from base 0: contiguous (DM0, DM1, ...), gapped (every third word),
// descending (the contiguous words from the last one down) or mixed (the gapped words in a fixed
// shuffled order).
class BenchGroup {
 public:
  BenchGroup(Layout layout, int32_t count);

  GroupDescriptor* get();
  const std::vector<ItemRecord>& items() const { return items_; }

 private:
  GroupDescriptor descriptor_{};
  std::vector<ItemRecord> items_;
};

// The fewest "RDS" requests that read every word of the items when one request carries at most
// `limit` consecutive words.
size_t FewestRequests(const std::vector<ItemRecord>& items, int64_t limit);

// The reply of a controller to a "RDS" request for words: as many words as the request asks for,
// each of them `word`. Anything else gets the error reply "E1".
std::string AnswerRead(const std::string& request, uint16_t word = 42);

// Points the network double's TCP side at `AnswerRead` through the driver's receive callback.
void AnswerReadsOverTcp();

}  // namespace velmo::bench

#endif  // VELMO_BENCH_BENCH_GROUPS_H_
