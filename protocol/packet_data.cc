/*
 * Derives reply element widths from the catalogue rows and gives each packet two zero-filled
 * buffers, which its unique_ptr members free.
 */
#include "protocol/packet_data.h"

namespace velmo {

uint32_t ElementWidth(DeviceIndex device) {
  if (GetDeviceRow(device).unit == UnitWord) return 6;
  if (device == kRowT || device == kRowC)
    return 24;  // "T" and "C": contact, current value, preset.
  return 11;
}

PacketData::PacketData()
    : sendBuffer(new uint8_t[kPacketBufferSize]()),
      receiveBuffer(new uint8_t[kPacketBufferSize]()) {}

PacketData::~PacketData() = default;

int32_t PacketData::Parse() { return 0; }

}  // namespace velmo
