// The two clocks of the driver: the system's 32-bit millisecond tick count (station node ages,
// which wrap after about 49.7 days) and a monotonic clock of nanosecond resolution (the UDP reply
// time-out). One implementation per operating system; the unit tests link a settable one instead.
// Thread-safe.
#ifndef VELMO_PLATFORM_CLOCK_H_
#define VELMO_PLATFORM_CLOCK_H_

#include <cstdint>

namespace velmo {

// Milliseconds since an arbitrary origin, modulo 2^32.
uint32_t TickCount();

// Nanoseconds since an arbitrary origin; never goes backwards.
uint64_t MonotonicNanoseconds();

}  // namespace velmo

#endif  // VELMO_PLATFORM_CLOCK_H_
