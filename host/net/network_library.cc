// The exported calls of the network library. Every call catches whatever the library's inner
// working throws, so nothing crosses into the host or the driver.
#include "driver/network_library.h"

#include "host/net/hostnet.h"
#include "host/net/reply_timeout.h"
#include "host/net/tcp_connections.h"
#include "host/net/trace_log.h"
#include "host/net/udp_sockets.h"

namespace hostnet {
namespace {

struct Library {
  TraceLog trace;
  TcpConnections tcp;
  UdpSockets udp;
  NetReceiveCallback callback = nullptr;
};

// Created on first use and destroyed only when the library itself is unloaded (after the
// process's static destructors and the finalizers of every library that depends on this one), so
// the driver's own static destructors can still call in at unload. A call after that finds no
// library and does nothing.
Library* library = nullptr;
bool unloaded = false;

__attribute__((destructor)) void DestroyLibrary() {
  delete library;
  library = nullptr;
  unloaded = true;
}

template <typename Result, typename Call>
Result Guarded(Result onFailure, Call call) noexcept {
  try {
    if (library == nullptr) {
      if (unloaded) return onFailure;
      library = new Library;
    }
    return call(*library);
  } catch (...) {
    return onFailure;
  }
}

template <typename Call>
void Guarded(Call call) noexcept {
  Guarded(0, [&](Library& lib) {
    call(lib);
    return 0;
  });
}

}  // namespace
}  // namespace hostnet

using hostnet::Guarded;
using hostnet::Library;

extern "C" {

void VELMO_CALL NetTrace(const HostChar* line) {
  Guarded([&](Library& library) { library.trace.Write(velmo::ViewOf(line)); });
}

int32_t VELMO_CALL NetSetTraceFile(const char* path) {
  return Guarded(-1, [&](Library& library) { return library.trace.SetFile(path) ? 0 : -1; });
}

void VELMO_CALL NetSetReceiveCallback(NetReceiveCallback callback) {
  Guarded([&](Library& library) { library.callback = callback; });
}

void VELMO_CALL NetTcpStart(void) {
  Guarded([](Library& library) { library.tcp.Start(); });
}

void VELMO_CALL NetTcpSetParameter(uint16_t parameter) {
  Guarded(
      [&](Library& library) { library.tcp.SetTimeout(hostnet::TimeoutFromParameter(parameter)); });
}

int32_t VELMO_CALL NetTcpConnect(const HostChar* address, int32_t port) {
  return Guarded(
      0, [&](Library& library) { return library.tcp.Connect(velmo::ViewOf(address), port); });
}

int32_t VELMO_CALL NetTcpSend(int32_t handle, const uint8_t* bytes, uint16_t length,
                              int32_t* /*result: the callback's answer is the same value*/) {
  return Guarded(1, [&](Library& library) {
    return library.tcp.Send(handle, bytes, length, library.callback);
  });
}

void VELMO_CALL NetTcpStop(void) {
  Guarded([](Library& library) { library.tcp.Stop(); });
}

int32_t VELMO_CALL NetUdpOpen(int32_t* /*unused*/) {
  return Guarded(0, [](Library& library) { return library.udp.Open(); });
}

void VELMO_CALL NetUdpSetParameter(int32_t socket, uint16_t parameter) {
  Guarded([&](Library& library) {
    library.udp.SetTimeout(socket, hostnet::TimeoutFromParameter(parameter));
  });
}

int32_t VELMO_CALL NetUdpSendTo(int32_t socket, const HostChar* address, int32_t port,
                                const uint8_t* bytes, uint16_t length) {
  return Guarded(1, [&](Library& library) {
    return library.udp.SendTo(socket, velmo::ViewOf(address), port, bytes, length);
  });
}

int32_t VELMO_CALL NetUdpReceiveFrom(int32_t socket, HostChar* sourceAddress, int32_t* sourcePort,
                                     uint8_t* buffer, int32_t capacity, int32_t* status) {
  return Guarded(0, [&](Library& library) {
    return library.udp.ReceiveFrom(socket, sourceAddress, sourcePort, buffer, capacity, status);
  });
}

uint32_t VELMO_CALL NetUdpTimeout(int32_t socket) {
  return Guarded(0u, [&](Library& library) { return library.udp.Timeout(socket); });
}

void VELMO_CALL NetUdpClose(int32_t socket) {
  Guarded([&](Library& library) { library.udp.Close(socket); });
}

}  // extern "C"
