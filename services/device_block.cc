#include "services/device_block.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "protocol/device_catalogue.h"

namespace velmo {
namespace {

constexpr uint16_t kTcpWriteCap = 338;

// The device texts whose base numbers the controller writes in hexadecimal.
constexpr const char16_t* kHexNumberedDevices[] = {u"X",  u"Y",  u"B",  u"SB",  u"W",
                                                   u"SW", u"CT", u"CU", u"RCU", u"TC"};

bool IsHexNumbered(HostStringView device) {
  for (const char16_t* name : kHexNumberedDevices) {
    size_t length = std::char_traits<char16_t>::length(name);
    if (device.size() == length && std::equal(device.begin(), device.end(), name)) return true;
  }
  return false;
}

// The leading decimal digits of `base` written in lower-case hexadecimal: the hexadecimal text
// read back as if it were decimal. A text that begins with a letter has no such digits: 0.
uint32_t HexDigitsAsDecimal(int32_t base) {
  char text[kPieceSize];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(base));
  uint32_t value = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) value = value * 10 + (*c - '0');
  return std::min(value, kDeviceNumberLimit);
}

}  // namespace

uint32_t ResolveConvertedDeviceNumber(HostStringView device, int32_t base, int32_t offset,
                                      int32_t* cache) {
  uint32_t first = static_cast<uint32_t>(base);
  if (*cache != 0) {
    first = static_cast<uint32_t>(*cache);
  } else if (IsHexNumbered(device)) {
    *cache = static_cast<int32_t>(HexDigitsAsDecimal(base));
    first = static_cast<uint32_t>(*cache);
  }
  // Two's-complement sum taken as unsigned: a negative number lands on the limit, not on 0.
  uint32_t raw = first + static_cast<uint32_t>(offset);
  return std::min(raw, kDeviceNumberLimit);
}

DeviceBlock::DeviceBlock(HostStringView deviceText, int32_t dataTypeCode, int32_t baseNumber,
                         const ItemRecord& item, bool convert, int32_t* cache)
    : start(static_cast<int32_t>(
          ResolveDeviceNumber(deviceText, baseNumber, item.offset, convert, cache))),
      subAddress(item.subAddress),
      device(deviceText),
      dataType(dataTypeCode) {}

bool DeviceBlock::IsSupportedType() const {
  constexpr int32_t kSupported[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 17, 26, 27};
  return std::find(std::begin(kSupported), std::end(kSupported), dataType) != std::end(kSupported);
}

bool DeviceBlock::FitsWriteLimit(int32_t n) const {
  DeviceIndex index = DeviceIndexOfName(device);
  if (index == NoDevice) return false;
  uint32_t limit = GetDeviceRow(index).writeLimit;
  if (tcpCapped && limit > kTcpWriteCap) limit = kTcpWriteCap;
  return static_cast<uint32_t>(n) <= limit;
}

}  // namespace velmo
