/*
 * Both clocks read CLOCK_MONOTONIC, which setting the system time does not move.
 */
#include <time.h>

#include "platform/clock.h"

namespace velmo {

uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // The cast drops the high bits: 4294967296 ms becomes 0.
  return static_cast<uint32_t>(ms);
}

uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace velmo
