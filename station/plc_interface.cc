/*
 * Turns a station text into a connection handle and a station node. A lookup splits the text, asks
 * the transport for a handle and only then builds the key and finds or creates the node, so an
 * unreachable station adds no entry to the table. Each lookup, failed or not, ends with a sweep of
 * the idle nodes.
 */
#include "station/plc_interface.h"

#include <climits>
#include <cstdio>
#include <utility>

#include "driver/status_codes.h"
#include "platform/clock.h"

namespace velmo {
namespace {

bool IsBlank(HostChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The signed decimal number that `text` begins with, after blanks; 0 without digits, and the
// nearest 32-bit limit for a number beyond them.
int32_t LeadingInteger(HostStringView text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // The negative side reaches one further, 2147483648 against 2147483647. Holding the magnitude at
  // the limit after each digit keeps the next multiplication by ten well inside 64 bits, however
  // many digits follow.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    if (magnitude > limit) magnitude = limit;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

PLCInterface::~PLCInterface() {
  for (auto& entry : stations_) entry.second.reset();
  stations_.clear();
}

int32_t PLCInterface::GetNode(HostStringView station, VELMO_Node** node, int32_t* status) {
  *node = nullptr;
  int32_t port = 0;
  ParseStation(station, &address_, &port);
  int32_t handle = transport_.Connect(address_.c_str(), port);
  if (handle == 0) {
    *status = kStatusUnreachable;
    PurgeIdleNodes(nullptr);
    return 0;
  }
  MakeStationKey(address_, port, &key_);
  auto it = stations_.find(key_);
  if (it == stations_.end()) {
    auto created = std::make_unique<VELMO_Node>(address_, port);
    it = stations_.emplace(key_, std::move(created)).first;
  }
  *node = it->second.get();
  // The lookup itself does not refresh the node's last use, so a station that returns after 30
  // minutes counts as idle here; unless spared, it would be freed and the caller left with a
  // dangling pointer.
  PurgeIdleNodes(*node);
  return handle;
}

PLCTransport& PLCInterface::GetTransport() { return transport_; }

bool PLCInterface::ParseStation(HostStringView station, HostString* address, int32_t* port) {
  size_t colon = station.find(u':');
  if (colon == HostStringView::npos) {
    address->assign(station);
    *port = kDefaultPort;
    return true;
  }
  // "plc1:9000x" gives port 9000, and "plc1:" gives 0, not the default port.
  address->assign(station.substr(0, colon));
  *port = LeadingInteger(station.substr(colon + 1));
  return true;
}

HostString PLCInterface::MakeStationKey(HostStringView address, int32_t port) {
  HostString key;
  MakeStationKey(address, port, &key);
  return key;
}

void PLCInterface::MakeStationKey(HostStringView address, int32_t port, HostString* key) {
  char digits[20];
  // The longest result, -2147483648, takes 11 characters and the terminating zero.
  int n = std::snprintf(digits, sizeof digits, "%d", port);
  key->assign(address);
  key->push_back(u':');
  for (int i = 0; i < n; ++i) key->push_back(static_cast<HostChar>(digits[i]));
}

void PLCInterface::PurgeIdleNodes(const VELMO_Node* spared) {
  const uint32_t now = TickCount();
  for (auto it = stations_.begin(); it != stations_.end();) {
    if (it->second.get() != spared && it->second->IsIdleAt(now)) {
      // Erasing invalidates the iterator, so the loop goes on from the one returned.
      it = stations_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace velmo
