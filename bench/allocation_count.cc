// Counts the heap allocations of the driver core. One exchange of each kind (build the request,
// send it through the network double, check the reply, store its values) must allocate nothing, and
// a repeated read of the same group nothing beyond its plan: the blocks that the plan keeps and
// their data buffers. This program's global operator new counts every allocation. The doubles of
// the host libraries record what the driver sends in strings of their own, so the count rests
// while the driver is inside them: the linker routes the driver's calls through the wrappers here.
// Exits with 1 when a count is above its goal.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_groups.h"
#include "driver/network_library.h"
#include "services/device_block.h"
#include "services/plc_reader.h"
#include "station/plc_interface.h"
#include "tests/unit/doubles/host_doubles.h"
#include "tests/unit/doubles/value_records.h"

namespace {

bool counting = false;
size_t allocations = 0;

void* Allocate(size_t size) {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
  if (counting) ++allocations;
  size_t align = static_cast<size_t>(alignment);
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

// The driver's receive callback, and whether the count ran, while the double's NetTcpSend runs.
NetReceiveCallback driverCallback = nullptr;
bool countingAtSend = false;

int32_t VELMO_CALL CountedCallback(int32_t ignored, int32_t value) {
  bool outer = counting;
  counting = countingAtSend;
  int32_t answer = driverCallback(ignored, value);
  counting = outer;
  return answer;
}

// Rests the count for as long as it lives.
class Resting {
 public:
  Resting() : was_(counting) { counting = false; }
  ~Resting() { counting = was_; }

 private:
  bool was_;
};

}  // namespace

void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(size_t size, std::align_val_t alignment) {
  if (void* p = AllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" {

int32_t __real_NetTcpConnect(const HostChar* address, int32_t port);
int32_t __real_NetTcpSend(int32_t handle, const uint8_t* bytes, uint16_t length, int32_t* result);
int32_t __real_NetUdpSendTo(int32_t socket, const HostChar* address, int32_t port,
                            const uint8_t* bytes, uint16_t length);
int32_t __real_NetUdpReceiveFrom(int32_t socket, HostChar* sourceAddress, int32_t* sourcePort,
                                 uint8_t* buffer, int32_t capacity, int32_t* status);
void __real_NetTrace(const HostChar* line);

int32_t __wrap_NetTcpConnect(const HostChar* address, int32_t port) {
  Resting resting;
  return __real_NetTcpConnect(address, port);
}

// The double feeds the reply to the driver's callback inside NetTcpSend: the callback's work is
// counted again.
int32_t __wrap_NetTcpSend(int32_t handle, const uint8_t* bytes, uint16_t length, int32_t* result) {
  fake::NetworkDouble& net = fake::Network();
  countingAtSend = counting;
  driverCallback = net.callback;
  Resting resting;
  net.callback = CountedCallback;
  int32_t r = __real_NetTcpSend(handle, bytes, length, result);
  net.callback = driverCallback;
  return r;
}

int32_t __wrap_NetUdpSendTo(int32_t socket, const HostChar* address, int32_t port,
                            const uint8_t* bytes, uint16_t length) {
  Resting resting;
  return __real_NetUdpSendTo(socket, address, port, bytes, length);
}

int32_t __wrap_NetUdpReceiveFrom(int32_t socket, HostChar* sourceAddress, int32_t* sourcePort,
                                 uint8_t* buffer, int32_t capacity, int32_t* status) {
  Resting resting;
  return __real_NetUdpReceiveFrom(socket, sourceAddress, sourcePort, buffer, capacity, status);
}

void __wrap_NetTrace(const HostChar* line) {
  Resting resting;
  __real_NetTrace(line);
}

}  // extern "C"

namespace velmo::bench {
namespace {

constexpr const char16_t* kStation = u"127.0.0.1:8501";
constexpr int kRounds = 20;
const DeviceIndex kDm = DeviceIndexOfName(u"DM");

bool allWithinGoal = true;

void Report(const std::string& what, size_t perRound, size_t goal, const std::string& goalText) {
  bool ok = perRound <= goal;
  allWithinGoal = allWithinGoal && ok;
  std::printf("allocations: %-52s %6zu   goal %-28s %s\n", what.c_str(), perRound, goalText.c_str(),
              ok ? "ok" : "ABOVE GOAL");
}

// The allocations of `body` per call, over kRounds calls after one call uncounted.
template <typename Body>
size_t AllocationsPerCall(Body body) {
  body();
  allocations = 0;
  counting = true;
  for (int i = 0; i < kRounds; ++i) body();
  counting = false;
  return allocations / kRounds;
}

// Exchanges of "RDS" for 1000 words and of "WRS" for 100 values with the double's station, over TCP
// or UDP.
void CountExchanges(bool tcp) {
  fake::ResetHostDoubles();
  PLCInterface plc;
  plc.GetTransport().Open(tcp, 0);
  AnswerReadsOverTcp();
  fake::Network().responder = [](const std::string& request) {
    return request.rfind("RDS ", 0) == 0 ? AnswerRead(request) : std::string("OK\r\n");
  };
  VELMO_Node* node = nullptr;
  int32_t status = 0;
  int32_t handle = plc.GetNode(kStation, &node, &status);
  VELMO_PacketData& packet = plc.packet();
  ItemRecord item{};
  item.dataType = DataTypeUInt16;
  int32_t cache = 0;
  DeviceBlock block(u"DM", DataTypeUInt16, 0, item, false, &cache);
  block.count = 1000;
  std::vector<ValueRecord> values(100, testing::IntegerValue(1234));
  bool good = true;
  const char* transport = tcp ? "tcp" : "udp";

  // The double answers each request over UDP once, counting them from the first.
  auto forgetRequests = [] {
    fake::Network().requests.clear();
    fake::Network().udpAnsweredRequests = 0;
  };
  size_t read = AllocationsPerCall([&] {
    forgetRequests();
    packet.currentBlock = &block;
    good = good && packet.BuildRead(1000, kDm, 0) == BuildOutcome::kBuilt &&
           plc.GetTransport().Exchange(handle, node, &status, &packet);
    packet.StoreReplyValues(0, kDm, 1000);
  });
  Report(std::string("exchange ") + transport + " RDS of 1000 words", read, 0, "0");

  size_t write = AllocationsPerCall([&] {
    forgetRequests();
    packet.currentBlock = &block;
    const ValueRecord* cursor = values.data();
    good = good && packet.BuildWrite(100, kDm, 0, cursor) == BuildOutcome::kBuilt &&
           plc.GetTransport().Exchange(handle, node, &status, &packet);
  });
  Report(std::string("exchange ") + transport + " WRS of 100 values", write, 0, "0");
  if (!good) {
    std::printf("allocations: an exchange over %s failed\n", transport);
    allWithinGoal = false;
  }
}

// A repeated read (StartRead and FinishRead) of the same group, against the allocations of its
// plan: each block that the plan keeps, and its data buffer. PlanBlocks alone is shown beside.
void CountRepeatedRead(Layout layout, int32_t count) {
  fake::ResetHostDoubles();
  PLCInterface plc;
  plc.GetTransport().Open(true, 0);
  AnswerReadsOverTcp();
  PLCReader reader(&plc);
  BenchGroup group(layout, count);
  std::vector<ValueRecord> values(group.items().size());
  int32_t status = 0;
  bool good = true;
  size_t plan = AllocationsPerCall([&] { reader.PlanBlocks(*group.get()); });
  size_t blocks = reader.blocks().size();
  size_t read = AllocationsPerCall([&] {
    fake::Network().requests.clear();
    good = good && reader.StartRead(kStation, group.get(), &status);
    reader.FinishRead(group.get(), values.data(), &status, false);
  });
  char what[96];
  std::snprintf(what, sizeof what, "read of %d %s items (%zu blocks)", count, LayoutName(layout),
                blocks);
  char goal[64];
  std::snprintf(goal, sizeof goal, "%zu blocks + %zu buffers", blocks, blocks);
  Report(what, read, 2 * blocks, goal);
  std::printf("allocations: %-52s %6zu\n", "  of which planning alone", plan);
  if (!good) {
    std::printf("allocations: the read of %s failed\n", what);
    allWithinGoal = false;
  }
}

}  // namespace
}  // namespace velmo::bench

int main() {
  using velmo::bench::Layout;
  velmo::bench::CountExchanges(true);
  velmo::bench::CountExchanges(false);
  for (Layout layout :
       {Layout::kContiguous, Layout::kGapped, Layout::kDescending, Layout::kMixed}) {
    velmo::bench::CountRepeatedRead(layout, 1000);
  }
  return velmo::bench::allWithinGoal ? 0 : 1;
}
