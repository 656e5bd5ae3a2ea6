// libFuzzer target: station texts through ParseStation, MakeStationKey and GetNode with the
// network double, judged by the target's own reading of a station text and its own model of the
// station table (one node per key, kept until a lookup finds it idle for thirty minutes).
//
// Input: up to eight lookups, each a flags byte and a station text (fuzz_input.h). Flags: 0x01 the
// connection fails; the other bits count the minutes that pass before the lookup.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "station/plc_interface.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/unit/doubles/host_doubles.h"

namespace {

using velmo::HostString;
using velmo::HostStringView;

constexpr int kLookups = 8;
constexpr int32_t kPortWithoutColon = 8501;
constexpr uint32_t kIdleMs = 1800000;
constexpr uint32_t kMinuteMs = 60000;

bool IsBlank(HostChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The port as the runtime's wide text-to-integer conversion reads the text after the colon.
int32_t PortOf(HostStringView text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

struct ModelNode {
  velmo::VELMO_Node* node;
  uint32_t createdTick;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::ResetHostDoubles();
  velmo::PLCInterface station;
  station.GetTransport().Open(true, 0);
  std::map<HostString, ModelNode> model;
  velmofuzz::InputCursor in(data, size);
  for (int lookup = 0; lookup < kLookups && !in.AtEnd(); ++lookup) {
    uint8_t flags = in.Byte();
    HostString text = in.Text();
    bool fails = (flags & 1) != 0;
    fake::Clock().tick += (flags >> 1) * kMinuteMs;
    fake::Network().connectHandle = fails ? 0 : 1;

    size_t colon = text.find(u':');
    HostString address = text.substr(0, colon);
    int32_t port = colon == HostString::npos ? kPortWithoutColon
                                             : PortOf(HostStringView(text).substr(colon + 1));
    HostString parsedAddress;
    int32_t parsedPort = 0;
    FUZZ_CHECK(velmo::PLCInterface::ParseStation(text, &parsedAddress, &parsedPort));
    FUZZ_CHECK(parsedAddress == address && parsedPort == port);
    HostString key = address + u":" + velmo::WidenAscii(std::to_string(port));
    FUZZ_CHECK(velmo::PLCInterface::MakeStationKey(address, port) == key);

    velmo::VELMO_Node* node = nullptr;
    int32_t status = 0;
    int32_t handle = station.GetNode(text, &node, &status);
    const fake::NetworkDouble& net = fake::Network();
    FUZZ_CHECK(net.connectAddresses.back() == address && net.connectPorts.back() == port);
    uint32_t now = fake::Clock().tick;
    const velmo::VELMO_Node* spared = nullptr;
    if (fails) {
      FUZZ_CHECK(handle == 0 && node == nullptr && status == 8);
    } else {
      FUZZ_CHECK(handle == 1 && node != nullptr && status == 0);
      FUZZ_CHECK(node->address == address && node->port == port);
      auto found = model.find(key);
      if (found == model.end()) {
        FUZZ_CHECK(node->lastUseTick == now && node->connectedTick == velmo::kNotConnectedTick);
        model[key] = {node, now};
      } else {
        FUZZ_CHECK(found->second.node == node);  // Texts of one key share one node.
      }
      spared = node;
    }
    for (auto it = model.begin(); it != model.end();) {
      bool idle = it->second.node != spared && now - it->second.createdTick >= kIdleMs;
      it = idle ? model.erase(it) : std::next(it);
    }
    FUZZ_CHECK(station.nodeCount() == model.size());
  }
  return 0;
}
