// Conversions between the UTF-8 of the command line, the tag list and the output, and the UTF-16
// texts of the host boundary. Pure functions; thread-safe.
#ifndef VELMO_HOST_CLI_TEXT_CONVERSION_H_
#define VELMO_HOST_CLI_TEXT_CONVERSION_H_

#include <string>
#include <string_view>

#include "driver/host_text.h"

namespace velmohost {

using velmo::HostString;
using velmo::HostStringView;

// Strict: false for invalid UTF-8 (overlong forms, surrogates, values above U+10FFFF, stray or
// missing continuation bytes), and for a NUL, which would end the text early at the boundary.
bool Utf8ToHost(std::string_view utf8, HostString* out);

// A lone surrogate becomes U+FFFD.
std::string HostToUtf8(HostStringView text);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_TEXT_CONVERSION_H_
