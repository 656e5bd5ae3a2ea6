/*
 * Lays out item offsets first, then turns each into a one-word item whose last offset equals its
 * own. The request counter works on such items without needing a driver, while the answering half
 * parses request text and formats the reply. AnswerReadsOverTcp ties that half to the network
 * double by setting its shared callback and responder.
 */
#include "bench/bench_groups.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "station/plc_transport.h"
#include "tests/unit/doubles/host_doubles.h"

namespace velmo::bench {

const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kContiguous:
      return "contiguous";
    case Layout::kGapped:
      return "gapped";
    case Layout::kDescending:
      return "descending";
    case Layout::kMixed:
      break;
  }
  return "mixed";
}

BenchGroup::BenchGroup(Layout layout, int32_t count) {
  constexpr int32_t kGapStride = 3;
  descriptor_.deviceName[0] = u'D';
  descriptor_.deviceName[1] = u'M';
  std::vector<int32_t> offsets(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    switch (layout) {
      case Layout::kContiguous:
        offsets[i] = i;
        break;
      case Layout::kDescending:
        offsets[i] = count - 1 - i;
        break;
      case Layout::kGapped:
      case Layout::kMixed:
        offsets[i] = i * kGapStride;
        break;
    }
  }
  if (layout == Layout::kMixed) {
    // The fixed seed repeats one order from run to run, though std::shuffle may order differently
    // under another standard library.
    std::mt19937 random(20240607);
    std::shuffle(offsets.begin(), offsets.end(), random);
  }
  for (int32_t offset : offsets) {
    ItemRecord item{};
    item.dataType = DataTypeUInt16;
    item.offset = offset;
    item.lastOffset = offset;
    items_.push_back(item);
  }
}

GroupDescriptor* BenchGroup::get() {
  // Set on each call, so the pointer follows the vector even in a copied group; it is valid only
  // while this group lives.
  descriptor_.items = items_.data();
  descriptor_.itemCount = static_cast<int32_t>(items_.size());
  return &descriptor_;
}

size_t FewestRequests(const std::vector<ItemRecord>& items, int64_t limit) {
  std::vector<int64_t> words;
  for (const ItemRecord& item : items) {
    for (int64_t w = item.offset; w <= item.lastOffset; ++w) words.push_back(w);
  }
  // Sorting lets one pass place each request at the lowest uncovered word. With limit 1000 and
  // words 0, 3, ..., 999, 1002, the first request covers 0 to 999 and the second starts at 1002.
  std::sort(words.begin(), words.end());
  size_t requests = 0;
  int64_t covered = -1;  // The last word of the latest request.
  for (int64_t w : words) {
    if (w <= covered) continue;
    ++requests;
    covered = w + limit - 1;
  }
  return requests;
}

std::string AnswerRead(const std::string& request, uint16_t word) {
  size_t space = request.rfind(' ');
  if (request.rfind("RDS ", 0) != 0 || request.find(".U ") == std::string::npos ||
      space == std::string::npos) {
    return "E1\r\n";
  }
  long count = std::strtol(request.c_str() + space + 1, nullptr, 10);
  if (count <= 0 || count > 1000) return "E1\r\n";
  char element[8];
  std::snprintf(element, sizeof element, "%05u ", static_cast<unsigned>(word));
  std::string reply;
  // Six characters per word, as 42 becomes "00042 ", plus the line feed. The last space turns into
  // the carriage return.
  reply.reserve(static_cast<size_t>(count) * 6 + 1);
  for (long i = 0; i < count; ++i) reply += element;
  reply.back() = '\r';
  return reply + "\n";
}

void AnswerReadsOverTcp() {
  fake::Network().callback = OnReceiveByte;
  fake::Network().responder = [](const std::string& request) { return AnswerRead(request); };
}

}  // namespace velmo::bench
