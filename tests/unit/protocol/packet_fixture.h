// Helpers of the protocol tests: a packet with a block of a chosen data type, value records of
// each kind, and the request text as a string.
#ifndef VELMO_TESTS_UNIT_PROTOCOL_PACKET_FIXTURE_H_
#define VELMO_TESTS_UNIT_PROTOCOL_PACKET_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "driver/host_records.h"
#include "protocol/packet_data.h"
#include "services/device_block.h"
#include "tests/unit/doubles/host_doubles.h"
#include "tests/unit/doubles/value_records.h"

namespace velmo::testing {

class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::ResetHostDoubles(); }

  // Points the packet at a new block of `dataType` on `device` from 0.
  DeviceBlock& UseBlock(int32_t dataType, HostStringView device = u"DM") {
    int32_t cache = 0;
    block_ = std::make_unique<DeviceBlock>(device, dataType, 0, fake::Item(dataType, 0, 0), false,
                                           &cache);
    packet_.currentBlock = block_.get();
    return *block_;
  }

  std::string Request() const {
    return std::string(reinterpret_cast<const char*>(packet_.sendBuffer.get()), packet_.sendLength);
  }

  void Receive(const std::string& reply) {
    ASSERT_LE(reply.size(), kPacketBufferSize);
    std::memcpy(packet_.receiveBuffer.get(), reply.data(), reply.size());
    packet_.receivedLength = static_cast<uint16_t>(reply.size());
  }

  VELMO_PacketData packet_;
  std::unique_ptr<DeviceBlock> block_;
};

}  // namespace velmo::testing

#endif  // VELMO_TESTS_UNIT_PROTOCOL_PACKET_FIXTURE_H_
