// The driver's gateway to its stations: the station table (one node per station key, owned
// here), the transport and the one packet through which every exchange of the driver runs.
// Member of DriverInstance. Not thread-safe: the host calls one entry point at a time.
#ifndef VELMO_STATION_PLC_INTERFACE_H_
#define VELMO_STATION_PLC_INTERFACE_H_

#include <cstdint>
#include <map>
#include <memory>

#include "driver/host_text.h"
#include "protocol/packet_data.h"
#include "station/plc_node.h"
#include "station/plc_transport.h"

namespace velmo {

// Port of a station text without a colon.
inline constexpr int32_t kDefaultPort = 8501;

class PLCInterface {
 public:
  PLCInterface() = default;
  PLCInterface(const PLCInterface&) = delete;
  PLCInterface& operator=(const PLCInterface&) = delete;
  // Destroys every node in key order, then the packet, then the transport.
  ~PLCInterface();

  // Splits the station text, asks the transport for a connection handle and finds or creates the
  // station's node; then purges idle nodes, sparing the one handed out. Returns the handle, or 0
  // with 8 in *status and a null *node when the station cannot be reached. A lookup of a known
  // station allocates nothing.
  // REQUIRES: node and status are not null.
  virtual int32_t GetNode(HostStringView station, VELMO_Node** node, int32_t* status);
  virtual PLCTransport& GetTransport();

  VELMO_PacketData& packet() { return packet_; }
  size_t nodeCount() const { return stations_.size(); }

  // The address is the text before the first colon (the whole text without one); the port the
  // signed decimal number that the text after that colon begins with, or kDefaultPort.
  static bool ParseStation(HostStringView station, HostString* address, int32_t* port);
  // address ":" port in decimal.
  static HostString MakeStationKey(HostStringView address, int32_t port);
  // The same into *key, reusing its room.
  static void MakeStationKey(HostStringView address, int32_t port, HostString* key);

 private:
  void PurgeIdleNodes(const VELMO_Node* spared);

  std::map<HostString, std::unique_ptr<VELMO_Node>> stations_;
  // The address and key of the latest lookup, kept so that their room serves the next one.
  HostString address_;
  HostString key_;
  PLCTransport transport_;
  VELMO_PacketData packet_;
};

}  // namespace velmo

#endif  // VELMO_STATION_PLC_INTERFACE_H_
