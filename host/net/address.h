// Address texts of the host (UTF-16 station addresses and ports) turned into IPv4 endpoints, and
// endpoints turned back into the numeric text that the library reports for UDP sources. Stateless
// apart from the system's resolver; thread-safe.
#ifndef VELMO_HOST_NET_ADDRESS_H_
#define VELMO_HOST_NET_ADDRESS_H_

#include <cstdint>
#include <string>

#include "driver/host_text.h"
#include "host/net/socket.h"

namespace hostnet {

// The endpoint of `address` and `port`. The address is a dotted-quad IPv4 number (four decimal
// parts of 0 to 255, no leading zeros) or a host name of letters, digits, '-', '_' and '.', looked
// up with the system's resolver. Texts that the resolver would read as a number in another
// notation (010.0.0.5 as octal, 0x0a.5 as hexadecimal, 10.5 as a short form) are refused, so a
// station never reaches a machine other than the one its text names. The port is 1 to 65535.
bool ResolveEndpoint(velmo::HostStringView address, int32_t port, Ipv4Endpoint* endpoint);

// "a.b.c.d" in decimal.
std::string FormatIpv4(uint32_t address);

}  // namespace hostnet

#endif  // VELMO_HOST_NET_ADDRESS_H_
