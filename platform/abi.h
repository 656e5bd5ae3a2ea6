// The host boundary's text unit and calling convention, the only two things of the binary
// interface that differ between operating systems. Everything exported or imported at the host
// boundary is extern "C", uses VELMO_CALL and passes texts as NUL-terminated HostChar arrays.
#ifndef VELMO_PLATFORM_ABI_H_
#define VELMO_PLATFORM_ABI_H_

#if defined(_WIN32)
#define VELMO_CALL __stdcall
using HostChar = wchar_t;
#else
#define VELMO_CALL
using HostChar = char16_t;
#endif

static_assert(sizeof(HostChar) == 2, "host texts are UTF-16");

#endif  // VELMO_PLATFORM_ABI_H_
