// Microbenchmarks of one exchange's pieces: building "RDS" and "WRS" requests, checking and
// storing the longest reply (whole, and fed byte by byte as over TCP), and decoding one item of
// every data type.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_groups.h"
#include "protocol/packet_data.h"
#include "services/device_block.h"
#include "services/value_decoder.h"
#include "tests/unit/doubles/host_doubles.h"

namespace velmo::bench {
namespace {

const DeviceIndex kDm = DeviceIndexOfName(u"DM");
constexpr uint32_t kLargestRead = 1000;  // The read limit of "DM".
// The most UInt16 values whose "WRS" request fits the packet: 18 characters of head, 6 per value
// and the carriage return in 6001 bytes.
constexpr uint32_t kLargestWrite = 997;

ItemRecord ItemOf(int32_t dataType, int32_t offset, int32_t textLength = 0) {
  ItemRecord item{};
  item.dataType = dataType;
  item.offset = offset;
  item.lastOffset = offset;
  item.subAddress = dataType == DataTypeString ? textLength : 0;
  item.textLength = textLength;
  return item;
}

// A packet that holds the good reply to a read of `count` words from DM0, each of them "AB".
void PrepareReply(VELMO_PacketData& packet, uint32_t count) {
  packet.BuildRead(count, kDm, 0);
  std::string request(reinterpret_cast<char*>(packet.sendBuffer.get()), packet.sendLength);
  std::string reply = AnswerRead(request, 0x4142);
  std::memcpy(packet.receiveBuffer.get(), reply.data(), reply.size());
  packet.receivedLength = static_cast<uint16_t>(reply.size());
}

void BM_BuildRead(benchmark::State& state) {
  VELMO_PacketData packet;
  const auto count = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(packet.BuildRead(count, kDm, 100));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BuildRead)->Arg(1)->Arg(100)->Arg(kLargestRead);

void BM_BuildWrite(benchmark::State& state) {
  VELMO_PacketData packet;
  const auto count = static_cast<uint32_t>(state.range(0));
  int32_t cache = 0;
  DeviceBlock block(u"DM", DataTypeUInt16, 0, ItemOf(DataTypeUInt16, 0), false, &cache);
  packet.currentBlock = &block;
  std::vector<ValueRecord> values(count);
  for (uint32_t i = 0; i < count; ++i) {
    values[i].kind = ValueKindInteger;
    values[i].value.integer = static_cast<int32_t>(i * 7);
  }
  for (auto _ : state) {
    const ValueRecord* cursor = values.data();
    if (packet.BuildWrite(count, kDm, 100, cursor) != BuildOutcome::kBuilt) {
      state.SkipWithError("the request was not built");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BuildWrite)->Arg(1)->Arg(100)->Arg(kLargestWrite);

// Parse and StoreReplyValues of the longest reply into one block of all its words.
void BM_ParseAndStoreLargestReply(benchmark::State& state) {
  VELMO_PacketData packet;
  int32_t cache = 0;
  DeviceBlock block(u"DM", DataTypeUInt16, 0, ItemOf(DataTypeUInt16, 0), false, &cache);
  block.count = kLargestRead;
  packet.currentBlock = &block;
  PrepareReply(packet, kLargestRead);
  for (auto _ : state) {
    if (packet.Parse() != 1) {
      state.SkipWithError("the reply was refused");
      break;
    }
    packet.StoreReplyValues(0, kDm, kLargestRead);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLargestRead);
  state.SetBytesProcessed(state.iterations() * packet.receivedLength);
}
BENCHMARK(BM_ParseAndStoreLargestReply);

// The longest reply delivered as over TCP: FeedByte for every byte, then StoreReplyValues.
void BM_FeedAndStoreLargestReply(benchmark::State& state) {
  VELMO_PacketData packet;
  int32_t cache = 0;
  DeviceBlock block(u"DM", DataTypeUInt16, 0, ItemOf(DataTypeUInt16, 0), false, &cache);
  block.count = kLargestRead;
  packet.currentBlock = &block;
  PrepareReply(packet, kLargestRead);
  const std::vector<uint8_t> reply(packet.receiveBuffer.get(),
                                   packet.receiveBuffer.get() + packet.receivedLength);
  for (auto _ : state) {
    packet.result = 0;
    packet.receivedLength = 0;
    int32_t result = 0;
    for (uint8_t byte : reply) result = packet.FeedByte(byte);
    if (result != 1) {
      state.SkipWithError("the reply was refused");
      break;
    }
    packet.StoreReplyValues(0, kDm, kLargestRead);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLargestRead);
  state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_FeedAndStoreLargestReply);

struct DecodeCase {
  const char* name;
  int32_t dataType;
  int32_t textLength;
};

constexpr DecodeCase kDecodeCases[] = {
    {"Bit", DataTypeBit, 0},          {"Int8", DataTypeInt8, 0},
    {"UInt8", DataTypeUInt8, 0},      {"Int16", DataTypeInt16, 0},
    {"UInt16", DataTypeUInt16, 0},    {"Int32", DataTypeInt32, 0},
    {"UInt32", DataTypeUInt32, 0},    {"Float32", DataTypeFloat32, 0},
    {"String20", DataTypeString, 20}, {"String200", DataTypeString, 200},
};

// One item at DM10 of a block of 200 words read from DM0, decoded into its value record. The long
// text goes to the support library's double, whose record of it is cleared every time.
void BM_DecodeItem(benchmark::State& state) {
  const DecodeCase& c = kDecodeCases[state.range(0)];
  state.SetLabel(c.name);
  VELMO_PacketData packet;
  int32_t cache = 0;
  ItemRecord item = ItemOf(c.dataType, 10, c.textLength);
  DeviceBlock block(u"DM", c.dataType, 0, item, false, &cache);
  block.count = 200;
  packet.currentBlock = &block;
  PrepareReply(packet, 200);
  packet.Parse();
  packet.StoreReplyValues(0, kDm, 200);
  ValueRecord value{};
  for (auto _ : state) {
    DecodeItem(block, 0, item, &value);
    benchmark::DoNotOptimize(value);
    fake::Support().longTexts.clear();
  }
  if (value.kind == ValueKindNone) state.SkipWithError("the item decoded as None");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeItem)->DenseRange(0, std::size(kDecodeCases) - 1);

}  // namespace
}  // namespace velmo::bench
