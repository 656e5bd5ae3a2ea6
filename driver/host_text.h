// Wide texts of the host boundary as C++ strings, and the widening of the driver's ASCII texts
// (numbers, trace lines) into them. The driver never relies on the width of wchar_t.
#ifndef VELMO_DRIVER_HOST_TEXT_H_
#define VELMO_DRIVER_HOST_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/abi.h"

namespace velmo {

using HostString = std::basic_string<HostChar>;
using HostStringView = std::basic_string_view<HostChar>;

// An ASCII literal as host text, converted at compile time, for the driver's fixed texts (its
// name, its version, trace lines): `constexpr HostLiteral kName("VELMO");` then kName.text.
template <size_t N>
struct HostLiteral {
  constexpr explicit HostLiteral(const char (&ascii)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = static_cast<HostChar>(ascii[i]);
  }
  HostChar text[N] = {};
};

// The text up to its NUL; a null pointer gives the empty text.
inline HostStringView ViewOf(const HostChar* text) {
  return text == nullptr ? HostStringView() : HostStringView(text);
}

// Widens ASCII into `out`, which holds `capacity` units, always NUL-terminating it (text beyond
// capacity - 1 units is dropped). Returns the number of units written, NUL excluded.
// REQUIRES: capacity > 0.
inline size_t WidenAscii(std::string_view ascii, HostChar* out, size_t capacity) {
  size_t n = ascii.size() < capacity - 1 ? ascii.size() : capacity - 1;
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<HostChar>(static_cast<unsigned char>(ascii[i]));
  out[n] = 0;
  return n;
}

inline HostString WidenAscii(std::string_view ascii) {
  HostString wide(ascii.size(), HostChar(0));
  for (size_t i = 0; i < ascii.size(); ++i)
    wide[i] = static_cast<HostChar>(static_cast<unsigned char>(ascii[i]));
  return wide;
}

}  // namespace velmo

#endif  // VELMO_DRIVER_HOST_TEXT_H_
