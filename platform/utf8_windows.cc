// The system's strict conversion: code page 65001 with MB_ERR_INVALID_CHARS, which refuses the
// whole input at its first invalid sequence instead of putting U+FFFD in its place.
#include <windows.h>

#include <climits>

#include "platform/utf8.h"

namespace velmo {

bool Utf8ToUtf16Strict(const uint8_t* bytes, size_t length, HostChar* out, size_t capacity,
                       size_t* unitCount) {
  *unitCount = 0;
  // The system refuses an empty input as an error; it converts to no units.
  if (length == 0) return true;
  // A capacity of 0 would ask the system for the size needed instead of converting.
  if (capacity == 0 || length > INT_MAX) return false;
  const int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                          static_cast<int>(length), out, room);
  if (units <= 0) return false;  // Invalid input, or more units than `capacity`.
  *unitCount = static_cast<size_t>(units);
  return true;
}

}  // namespace velmo
