/*
 * Turns a station's address text and port into an IPv4 endpoint, and an address back into text.
 * ResolveEndpoint filters the characters, tries the strict dotted quad, refuses other numeric
 * notations and only then asks the system's resolver. The number holds the first part in its
 * highest byte, the order in which FormatIpv4 reads it back.
 */
#include "host/net/address.h"

#include <cstddef>
#include <string_view>

namespace hostnet {
namespace {

// Longest host name the resolver accepts.
constexpr size_t kMaxNameLength = 253;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsNameCharacter(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
         c == '.';
}

// Calls `visit` with each dot-separated part of `text`; stops at the first part it refuses.
template <typename Visit>
bool EveryPart(std::string_view text, Visit visit) {
  // Empty parts are visited too: "10..5" yields "10", "" and "5", and an empty text yields one
  // empty part.
  size_t begin = 0;
  while (true) {
    size_t end = text.find('.', begin);
    if (!visit(text.substr(begin, end == std::string_view::npos ? end : end - begin))) {
      return false;
    }
    if (end == std::string_view::npos) return true;
    begin = end + 1;
  }
}

bool ParseDottedQuad(std::string_view text, uint32_t* address) {
  uint32_t value = 0;
  int parts = 0;
  bool ok = EveryPart(text, [&](std::string_view part) {
    // Three digits at most keep the number below 1000, so it cannot overflow before the range
    // check.
    if (++parts > 4 || part.empty() || part.size() > 3) return false;
    // A lone "0" is fine, but "010" is refused because it could be read as octal 8.
    if (part.size() > 1 && part[0] == '0') return false;
    uint32_t number = 0;
    for (char c : part) {
      if (!IsDigit(c)) return false;
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (number > 255) return false;
    value = (value << 8) | number;
    return true;
  });
  if (!ok || parts != 4) return false;
  *address = value;
  return true;
}

// True when every part is a decimal, octal or hexadecimal number, the forms in which classic
// resolvers read numeric addresses.
bool LooksNumeric(std::string_view text) {
  return EveryPart(text, [](std::string_view part) {
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
      // A bare "0x" also counts as numeric, since no digit is left to refuse it.
      part.remove_prefix(2);
      for (char c : part) {
        if (!IsHexDigit(c)) return false;
      }
      return true;
    }
    if (part.empty()) return false;
    for (char c : part) {
      if (!IsDigit(c)) return false;
    }
    return true;
  });
}

}  // namespace

bool ResolveEndpoint(velmo::HostStringView address, int32_t port, Ipv4Endpoint* endpoint) {
  if (port < 1 || port > 65535) return false;
  if (address.empty() || address.size() > kMaxNameLength) return false;
  std::string text;
  text.reserve(address.size());
  for (HostChar unit : address) {
    // The range test must precede the cast, which could cut a wide unit down to a harmless-looking
    // letter: U+0141 would become 'A'.
    if (unit > 0x7F || !IsNameCharacter(static_cast<char>(unit))) return false;
    text.push_back(static_cast<char>(unit));
  }
  uint32_t number = 0;
  if (!ParseDottedQuad(text, &number)) {
    // The order matters: "10.5" fails as a quad and is refused here before the resolver could
    // expand it, while "plc-1" goes on to the lookup.
    if (LooksNumeric(text) || !LookUpIpv4(text.c_str(), &number)) return false;
  }
  endpoint->address = number;
  // Fits in 16 bits because of the range check at the top.
  endpoint->port = static_cast<uint16_t>(port);
  return true;
}

std::string FormatIpv4(uint32_t address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text.push_back('.');
    text += std::to_string((address >> shift) & 0xFF);
  }
  return text;
}

}  // namespace hostnet
