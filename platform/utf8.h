// Strict UTF-8 to UTF-16 conversion: overlong forms, encoded surrogates, values above U+10FFFF,
// stray continuation bytes and truncated sequences are rejected, as the host system's strict
// conversion rejects them. One implementation per operating system. Thread-safe, allocates nothing.
#ifndef VELMO_PLATFORM_UTF8_H_
#define VELMO_PLATFORM_UTF8_H_

#include <cstddef>
#include <cstdint>

#include "platform/abi.h"

namespace velmo {

// Converts all `length` bytes of `bytes` into at most `capacity` UTF-16 code units at `out`
// (NUL bytes convert to NUL units like any other character) and stores the number of units in
// *unitCount. Returns false, and leaves *unitCount at 0, when the input is not valid UTF-8 or its
// conversion needs more than `capacity` units.
// REQUIRES: out has room for `capacity` units; unitCount is not null.
bool Utf8ToUtf16Strict(const uint8_t* bytes, size_t length, HostChar* out, size_t capacity,
                       size_t* unitCount);

}  // namespace velmo

#endif  // VELMO_PLATFORM_UTF8_H_
