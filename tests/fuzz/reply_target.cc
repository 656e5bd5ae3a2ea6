#include "tests/fuzz/reply_target.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "driver/host_records.h"
#include "protocol/packet_data.h"
#include "services/device_block.h"
#include "services/plc_reader.h"
#include "services/value_decoder.h"
#include "station/plc_interface.h"
#include "station/plc_transport.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reply_oracle.h"
#include "tests/unit/doubles/host_doubles.h"

namespace velmofuzz {
namespace {

using velmo::BuildOutcome;
using velmo::HostString;

constexpr HostChar kStation[] = u"10.0.0.5:8501";
constexpr HostChar kAddress[] = u"10.0.0.5";
constexpr int32_t kPort = 8501;
constexpr int32_t kTcpHandle = 1;  // What the network double's connect answers.
constexpr int32_t kUdpSocket = 7;  // What its UDP open answers.
constexpr int32_t kUntouchedStatus = 12345;
constexpr uint8_t kUnparsedStatus = 0x42;  // A packet status that no reply check writes.
constexpr int32_t kUntouchedKind = 0x5A5A5A5A;
constexpr uint32_t kMaxCount = 1100;  // Beyond every read and write limit.
constexpr size_t kMaxItems = 32;
constexpr int kGroupRows = 24;  // The rows a device name resolves to: all but the second "CTC".
constexpr int kSecondContactCounterRow = 24;

struct Fixture {
  velmo::PLCTransport tcp;
  velmo::PLCTransport udp;
  velmo::VELMO_Node node{kAddress, kPort};
  velmo::VELMO_PacketData packet;
  velmo::PLCInterface station;
  velmo::PLCReader reader{&station};

  Fixture() {
    tcp.Open(true, 0);
    udp.Open(false, 0);
  }
};

// Built once and never destroyed, like the doubles it calls.
Fixture& TheFixture() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void PrepareDoubles() {
  fake::ResetHostDoubles();
  fake::Network().callback = &velmo::OnReceiveByte;
  fake::Network().udpTimeoutMs = 300;
}

// What the controller must answer to a request.
struct Expectation {
  bool data = false;  // A data reply; otherwise the acknowledgement.
  ElementForm form = ElementForm::kWord;
  uint32_t count = 0;

  uint64_t Length() const { return data ? uint64_t{count} * ElementWidth(form) + 1 : 4; }
  bool IsWellFormed(std::string_view reply) const {
    return data ? IsWellFormedData(form, count, reply) : IsAcknowledgement(reply);
  }
  // TCP: the network library stops at the byte that completes a good reply.
  bool TcpGood(std::string_view reply) const {
    return Length() <= kReplyCapacity && reply.size() >= Length() &&
           IsWellFormed(reply.substr(0, Length()));
  }
  // UDP: the datagram, as much of it as the reply buffer takes.
  bool UdpGood(std::string_view reply) const {
    return IsWellFormed(reply.substr(0, kReplyCapacity));
  }
};

ValueRecord Untouched() {
  ValueRecord value;
  std::memset(&value, 0xA5, sizeof value);
  value.kind = kUntouchedKind;
  return value;
}

ItemRecord MakeItem(const ItemCase& item) {
  ItemRecord record{};
  record.dataType = kCaseTypes[item.type % kCaseTypeCount];
  record.subAddress = item.subAddress;
  record.textLength = item.textLengthFromExtra ? item.extra : item.subAddress;
  return record;
}

std::string_view ReplyOf(const ReplyCase& replyCase, size_t k) {
  return k < replyCase.replies.size() ? std::string_view(replyCase.replies[k]) : "";
}

void CheckItem(const RowFacts& row, const ItemRecord& item, uint32_t first,
               const DeviceCandidates& candidates, const ValueRecord& value, size_t* nextLongText) {
  std::string reason;
  if (!CheckItemValue(row, item, first, candidates, value, fake::Support().longTexts, nextLongText,
                      &reason)) {
    std::fprintf(stderr, "item of type %d at device %u: %s\n", item.dataType, first,
                 reason.c_str());
    FUZZ_CHECK(!"the item's value is not what the reply carried");
  }
}

// A "RDS" reply in the packet: stores it into one block per item and decodes each item.
void CheckStoredValues(const ReplyCase& replyCase, int rowIndex, uint32_t number, uint32_t count,
                       std::string_view reply) {
  const RowFacts& row = Facts(rowIndex);
  velmo::VELMO_PacketData& packet = TheFixture().packet;
  std::vector<std::vector<uint32_t>> elements(count);
  DeviceCandidates candidates = [&](uint32_t device) -> const std::vector<uint32_t>* {
    if (device < number || device - number >= count) return nullptr;
    std::vector<uint32_t>& element = elements[device - number];
    if (element.empty()) element.push_back(ElementValue(row, reply, device - number));
    return &element;
  };
  fake::Support().longTexts.clear();
  size_t nextLongText = 0;
  for (size_t i = 0; i < std::min(replyCase.items.size(), kMaxItems); ++i) {
    ItemRecord item = MakeItem(replyCase.items[i]);
    uint32_t offset = replyCase.items[i].place % count;
    uint32_t units = std::max<uint32_t>(NeededUnits(row, item), 1);
    if (units > count - offset) continue;  // A reader never asks for less than its blocks hold.
    item.offset = static_cast<int32_t>(offset);
    item.lastOffset = static_cast<int32_t>(offset + units - 1);
    int32_t cache = 0;
    velmo::DeviceBlock block(row.name, item.dataType, static_cast<int32_t>(number), item, false,
                             &cache);
    block.count = static_cast<int32_t>(units);
    packet.currentBlock = &block;
    packet.StoreReplyValues(offset, static_cast<velmo::DeviceIndex>(rowIndex), count);
    ValueRecord value = Untouched();
    velmo::DecodeItem(block, static_cast<int32_t>(number), item, &value);
    FUZZ_CHECK(value.kind != kUntouchedKind);
    // The second "CTC" row is reached only by its code: a block's device name resolves to the
    // first, so its values are decoded as contacts and prove nothing about the row.
    if (rowIndex == kSecondContactCounterRow) continue;
    CheckItem(row, item, number + offset, candidates, value, &nextLongText);
    if (HasValue(row, item)) FUZZ_CHECK(value.kind != ValueKindNone);
  }
}

// The trace lines of an error reply that the packet judged `parses` times with four or more
// bytes received, and no other line but "Timeout".
void CheckTraceLines(std::string_view reply, size_t parses, bool timeout) {
  std::vector<std::string> expected;
  if (reply.size() >= 4 && reply[0] == 'E') expected.assign(parses, ErrorTraceLine(reply[1]));
  if (timeout) expected.push_back("Timeout");
  FUZZ_CHECK(fake::Network().traceLines == expected);
}

// The reply fed byte by byte through the TCP exchange, as the network library feeds it.
bool ExchangeTcp(const Expectation& expect, std::string_view reply) {
  Fixture& f = TheFixture();
  fake::NetworkDouble& net = fake::Network();
  net.traceLines.clear();
  net.tcpReplies = {std::string(reply)};
  f.packet.status = kUnparsedStatus;
  int32_t status = kUntouchedStatus;
  bool ok = f.tcp.Exchange(kTcpHandle, &f.node, &status, &f.packet);
  FUZZ_CHECK(ok == expect.TcpGood(reply));
  size_t stored = std::min(reply.size(), kReplyCapacity);
  if (ok) {
    size_t length = expect.Length();
    FUZZ_CHECK(status == kUntouchedStatus && f.packet.status == 0 && f.packet.result == 1);
    FUZZ_CHECK(f.packet.receivedLength == length);
    // Bytes after a complete reply are dropped.
    FUZZ_CHECK(f.packet.FeedByte('0') == 1 && f.packet.receivedLength == length);
    stored = length;
  } else {
    FUZZ_CHECK(status == 9 && f.packet.result == 0);
    FUZZ_CHECK(f.packet.status == (reply.empty() ? kUnparsedStatus : 5));
  }
  CheckTraceLines(reply, stored >= 4 ? stored - 3 : 0, false);
  return ok;
}

// The reply as one datagram from the station through the UDP exchange, after a datagram from
// another port when the case asks for one.
bool ExchangeUdp(const Expectation& expect, std::string_view reply, bool strayDatagram) {
  Fixture& f = TheFixture();
  fake::NetworkDouble& net = fake::Network();
  net.traceLines.clear();
  net.udpDatagrams.clear();
  if (strayDatagram) net.udpDatagrams.push_back({kAddress, kPort + 1, std::string(reply)});
  net.udpDatagrams.push_back({kAddress, kPort, std::string(reply)});
  f.packet.status = kUnparsedStatus;
  int32_t status = kUntouchedStatus;
  bool ok = f.udp.Exchange(kUdpSocket, &f.node, &status, &f.packet);
  FUZZ_CHECK(ok == expect.UdpGood(reply));
  std::string_view seen = reply.substr(0, kReplyCapacity);
  if (ok) {
    FUZZ_CHECK(status == 0 && f.packet.status == 0 && f.packet.result == 1);
    FUZZ_CHECK(f.packet.receivedLength == seen.size());
  } else {
    FUZZ_CHECK(status == -15 && f.packet.result == 0);
    FUZZ_CHECK(f.packet.status == (reply.empty() ? 6 : 5));
  }
  CheckTraceLines(seen, seen.size() >= 4 ? 1 : 0, reply.empty());
  return ok;
}

// A request built in the fixture's packet, and the reply it asks for.
struct BuiltRequest {
  bool built = false;
  int row = 0;
  uint32_t number = 0;
  Expectation expect;
  std::string_view prefix;  // The request text's beginning (set, reset and write requests).
};

BuiltRequest BuildRead(const ReplyCase& replyCase) {
  BuiltRequest r;
  r.row = replyCase.row % kRowCount;
  const RowFacts& row = Facts(r.row);
  r.number = replyCase.number % (row.maxNumber + 1);
  r.expect = {true, row.form, replyCase.count % kMaxCount};
  BuildOutcome outcome = TheFixture().packet.BuildRead(
      r.expect.count, static_cast<velmo::DeviceIndex>(r.row), r.number);
  FUZZ_CHECK(outcome == BuildOutcome::kBuilt);  // Every number within the row's range fits.
  r.built = true;
  return r;
}

// "WRS" of `count` values of the case's data type, taken from its items; a string takes the first
// item's length.
BuiltRequest BuildWrite(const ReplyCase& replyCase) {
  BuiltRequest r;
  r.row = replyCase.row % kRowCount;
  r.prefix = "WRS ";
  const RowFacts& row = Facts(r.row);
  r.number = replyCase.number % (row.maxNumber + 1);
  uint32_t count = replyCase.count % kMaxCount;
  ItemRecord blockItem{};
  blockItem.dataType = kCaseTypes[replyCase.option % kCaseTypeCount];
  if (!replyCase.items.empty()) blockItem.subAddress = replyCase.items[0].subAddress;
  std::vector<ValueRecord> values(std::max<uint32_t>(count, 1), ValueRecord{});
  for (size_t i = 0; i < values.size(); ++i) {
    ItemCase item =
        replyCase.items.empty() ? ItemCase{} : replyCase.items[i % replyCase.items.size()];
    auto integer = static_cast<int32_t>(item.place ^ uint32_t{uint16_t(item.subAddress)} << 16);
    ValueRecord& value = values[i];
    if (blockItem.dataType == DataTypeFloat32) {
      value.kind = ValueKindReal;
      value.value.real = integer / 8.0;
    } else if (blockItem.dataType == DataTypeString) {
      value.kind = ValueKindText;
      for (size_t k = 0; k < item.extra % kValueTextUnits; ++k) {
        value.value.text[k] = u"VELMO"[k % 5];
      }
    } else {
      value.kind = ValueKindInteger;
      value.value.integer = integer;
    }
  }
  int32_t cache = 0;
  velmo::DeviceBlock block(row.name, blockItem.dataType, static_cast<int32_t>(r.number), blockItem,
                           false, &cache);
  block.count = static_cast<int32_t>(count);
  velmo::VELMO_PacketData& packet = TheFixture().packet;
  packet.currentBlock = &block;
  const ValueRecord* cursor = values.data();
  auto device = static_cast<velmo::DeviceIndex>(r.row);
  BuildOutcome outcome = packet.BuildWrite(count, device, r.number, cursor);
  if (outcome == BuildOutcome::kBuilt && blockItem.dataType == DataTypeString) {
    auto length = static_cast<uint32_t>(std::clamp<int32_t>(blockItem.subAddress, 0, 4096));
    outcome = packet.AppendStringValues(velmo::GetDeviceRow(device).unit, length, values[0]);
  }
  packet.currentBlock = nullptr;
  r.built = outcome == BuildOutcome::kBuilt;
  return r;
}

BuiltRequest BuildSetReset(const ReplyCase& replyCase) {
  BuiltRequest r;
  r.row = 6 + (replyCase.row & 1);  // "T" or "C".
  ValueRecord value{};
  value.kind = ValueKindInteger;
  value.value.integer =
      replyCase.items.empty() ? 1 : static_cast<int32_t>(replyCase.items[0].place);
  r.prefix = (value.value.integer & 0xFF) == 1 ? "ST " : "RS ";
  BuildOutcome outcome = TheFixture().packet.BuildSetReset(
      replyCase.count % 3, static_cast<velmo::DeviceIndex>(r.row), replyCase.number % 10000, value);
  r.built = outcome == BuildOutcome::kBuilt;
  return r;
}

BuiltRequest BuildRelaySetReset(const ReplyCase& replyCase) {
  BuiltRequest r;
  r.row = replyCase.row % 6;  // The relay rows.
  bool on = (replyCase.option & 0x80) != 0;
  r.prefix = on ? "ST " : "RS ";
  BuildOutcome outcome = TheFixture().packet.BuildRelaySetReset(
      static_cast<velmo::DeviceIndex>(r.row), replyCase.number % (Facts(r.row).maxNumber + 1),
      (replyCase.option & 0x1F) % 20, on);
  r.built = outcome == BuildOutcome::kBuilt;
  return r;
}

std::vector<std::string> RunPacketCase(const ReplyCase& replyCase) {
  BuiltRequest r;
  switch (replyCase.kind) {
    case RequestKind::kRead:
      r = BuildRead(replyCase);
      break;
    case RequestKind::kWrite:
      r = BuildWrite(replyCase);
      break;
    case RequestKind::kSetReset:
      r = BuildSetReset(replyCase);
      break;
    case RequestKind::kRelaySetReset:
      r = BuildRelaySetReset(replyCase);
      break;
    case RequestKind::kGroupRead:
      break;
  }
  if (!r.built) return {};  // A refused request is never sent.
  const velmo::VELMO_PacketData& packet = TheFixture().packet;
  std::string request(reinterpret_cast<const char*>(packet.sendBuffer.get()), packet.sendLength);
  if (r.expect.data) {
    uint32_t number;
    uint32_t count;
    FUZZ_CHECK(ParseReadRequest(Facts(r.row), request, &number, &count));
    FUZZ_CHECK(number == r.number && count == r.expect.count);
  } else {
    FUZZ_CHECK(request.substr(0, r.prefix.size()) == r.prefix && request.back() == '\r');
  }

  std::string_view reply = ReplyOf(replyCase, 0);
  if (ExchangeTcp(r.expect, reply) && r.expect.data) {
    CheckStoredValues(replyCase, r.row, r.number, r.expect.count,
                      reply.substr(0, r.expect.Length()));
  }
  if (ExchangeUdp(r.expect, reply, replyCase.strayDatagram) && r.expect.data) {
    CheckStoredValues(replyCase, r.row, r.number, r.expect.count, reply);
  }
  return {request};
}

// Devices from an item's first on that a read of it may touch.
uint32_t Reach(const RowFacts& row, const ItemRecord& item, uint32_t declared) {
  uint32_t reach = std::max({declared, NeededUnits(row, item), 1u});
  if (item.dataType == DataTypeString) {
    uint32_t bytes = static_cast<uint32_t>(std::clamp<int32_t>(item.subAddress, 1, 1024));
    reach = std::max(reach, (bytes + row.deviceBytes - 1) / row.deviceBytes);
  }
  return reach;
}

// Whether the reader refuses the group before any request: a first item of an unsupported data
// type, or a string without a length.
bool RefusedBeforeRequests(const std::vector<ItemRecord>& items) {
  constexpr int32_t kSupported[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 17, 26, 27};
  if (!items.empty() && std::find(std::begin(kSupported), std::end(kSupported),
                                  items[0].dataType) == std::end(kSupported)) {
    return true;
  }
  return std::any_of(items.begin(), items.end(), [](const ItemRecord& item) {
    return item.dataType == DataTypeString && item.subAddress <= 0;
  });
}

std::vector<std::string> RunGroupRead(const ReplyCase& replyCase) {
  Fixture& f = TheFixture();
  int rowIndex = replyCase.row % kGroupRows;
  const RowFacts& row = Facts(rowIndex);
  uint32_t base = replyCase.number % (row.maxNumber + 1);
  uint32_t available = row.maxNumber - base + 1;
  std::vector<ItemRecord> items;
  for (size_t i = 0; i < std::min(replyCase.items.size(), kMaxItems); ++i) {
    const ItemCase& itemCase = replyCase.items[i];
    ItemRecord item = MakeItem(itemCase);
    // The span the record declares, which need not cover what the value needs: the reader
    // sizes each item by its type as well.
    uint32_t declared = 1 + itemCase.extra % 1024;
    uint32_t reach = Reach(row, item, declared);
    if (reach > available) continue;  // The support library refuses items beyond the range.
    uint32_t offset = std::min(itemCase.place % available, available - reach);
    item.offset = static_cast<int32_t>(offset);
    item.lastOffset = static_cast<int32_t>(offset + declared - 1);
    items.push_back(item);
  }
  GroupDescriptor descriptor{};
  std::copy_n(row.name, std::char_traits<char16_t>::length(row.name), descriptor.deviceName);
  descriptor.baseNumber = static_cast<int32_t>(base);
  descriptor.itemCount = static_cast<int32_t>(items.size());
  descriptor.items = items.data();
  descriptor.groupType = items.empty() ? 0 : items[0].dataType;

  fake::NetworkDouble& net = fake::Network();
  f.station.GetTransport().Open(replyCase.tcp, 0);
  if (replyCase.tcp) {
    net.tcpReplies.assign(replyCase.replies.begin(), replyCase.replies.end());
  } else {
    // An empty datagram is no datagram: the replies after it would answer the wrong requests.
    for (const std::string& reply : replyCase.replies) {
      if (reply.empty()) break;
      net.udpDatagrams.push_back({kAddress, kPort, reply});
    }
  }
  int32_t status = 0;
  bool ok = f.reader.StartRead(kStation, &descriptor, &status);

  std::vector<std::string> sent;
  for (const fake::SentRequest& request : net.requests) sent.push_back(request.bytes);
  if (RefusedBeforeRequests(items)) {
    FUZZ_CHECK(!ok && sent.empty());
  } else {
    FUZZ_CHECK(items.empty() || !sent.empty());
  }
  // Each request reads devices of the group's row within its read limit; the read goes on while
  // the replies are good and stops at the first that is not.
  std::unordered_map<uint32_t, std::vector<uint32_t>> read;
  for (size_t k = 0; k < sent.size(); ++k) {
    uint32_t number;
    uint32_t count;
    FUZZ_CHECK(ParseReadRequest(row, sent[k], &number, &count));
    FUZZ_CHECK(count >= 1 && count <= row.readLimit);
    Expectation expect{true, row.form, count};
    std::string_view reply = ReplyOf(replyCase, k);
    bool good = replyCase.tcp ? expect.TcpGood(reply) : expect.UdpGood(reply);
    if (k + 1 < sent.size()) FUZZ_CHECK(good);
    if (k + 1 == sent.size()) FUZZ_CHECK(ok == good);
    if (!good) break;
    for (uint32_t e = 0; e < count; ++e) {
      std::vector<uint32_t>& values = read[number + e];
      uint32_t value = ElementValue(row, reply, e);
      if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    }
  }
  if (ok) FUZZ_CHECK(status == 0);
  if (!ok && !sent.empty()) FUZZ_CHECK(status == (replyCase.tcp ? 9 : -15));

  // The finish, as the host's finish entry point runs it: only after a good last reply.
  if (f.station.packet().status != 0) return sent;
  std::vector<ValueRecord> values(items.size(), Untouched());
  fake::Support().longTexts.clear();
  f.reader.FinishRead(&descriptor, values.data(), &status, false);
  DeviceCandidates candidates = [&](uint32_t device) -> const std::vector<uint32_t>* {
    auto it = read.find(device);
    return it == read.end() ? nullptr : &it->second;
  };
  size_t nextLongText = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const ItemRecord& item = items[i];
    const ValueRecord& value = values[i];
    if (value.kind == kUntouchedKind) {
      FUZZ_CHECK(!ok);  // After a good read every item finds its block.
      continue;
    }
    CheckItem(row, item, base + static_cast<uint32_t>(item.offset), candidates, value,
              &nextLongText);
    bool sized = item.dataType != DataTypeString || item.textLength <= item.subAddress;
    if (ok && HasValue(row, item) && sized) {
      if (value.kind == ValueKindNone) {
        std::fprintf(stderr, "item %zu of type %d at device %u read as None\n", i, item.dataType,
                     base + item.offset);
      }
      FUZZ_CHECK(value.kind != ValueKindNone);
    }
  }
  return sent;
}

}  // namespace

std::vector<std::string> RunReplyCase(const ReplyCase& replyCase) {
  PrepareDoubles();
  TheFixture();
  if (replyCase.kind == RequestKind::kGroupRead) return RunGroupRead(replyCase);
  return RunPacketCase(replyCase);
}

}  // namespace velmofuzz
