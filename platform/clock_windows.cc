// The system's own clocks: GetTickCount is the 32-bit millisecond tick that wraps after about
// 49.7 days, the performance counter the monotonic clock.
#include <windows.h>

#include "platform/clock.h"

namespace velmo {

uint32_t TickCount() { return GetTickCount(); }

uint64_t MonotonicNanoseconds() {
  // The counter's frequency is fixed at boot and never fails to read on any supported system.
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
  // Whole seconds and the remainder apart, so that ticks * 10^9 never overflows; the remainder's
  // product stays below 2^64 for any frequency under 18 GHz.
  constexpr uint64_t kNanosecondsPerSecond = 1000000000u;
  return ticks / perSecond * kNanosecondsPerSecond +
         ticks % perSecond * kNanosecondsPerSecond / perSecond;
}

}  // namespace velmo
