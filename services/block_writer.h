// The requests of one write block, shared by both writers: a "WRS" run, a string in slices of
// consecutive words, a contact or relay set or reset, or a bit of a data word. A BlockWriter builds
// them without sending (to refuse a write before its first request), then builds and sends them.
// It borrows the PLCInterface for one write call. Not thread-safe.
#ifndef VELMO_SERVICES_BLOCK_WRITER_H_
#define VELMO_SERVICES_BLOCK_WRITER_H_

#include <cstdint>

#include "driver/host_records.h"
#include "protocol/device_catalogue.h"
#include "services/device_block.h"
#include "station/plc_interface.h"

namespace velmo {

// Longest string that a write sends: room for the longest host text (1024 UTF-16 units, at most
// three UTF-8 bytes each).
inline constexpr int32_t kMaxStringWriteBytes = 4096;

enum class WriteForm {
  kValues,    // One "WRS" of the block's units, one value record per value.
  kString,    // The string's words, in as many "WRS" requests of consecutive words as it takes.
  kContact,   // "ST" or "RS" of one "T" or "C" contact.
  kRelayBit,  // "ST" or "RS" of one relay of a relay channel.
  kWordBit,  // One bit of a data word: a read of the word, then a write with only that bit changed.
};

WriteForm WriteFormOf(DeviceIndex device, int32_t dataType);

// Device units of one value in a "WRS" request: 2 for a two-word value on a UnitWord row, else 1.
int32_t WriteUnits(DeviceIndex device, int32_t dataType);

// Device units that one "WRS" request may carry: the row's write limit (338 at most when
// tcpCapped), within what the 6001-byte request buffer holds; at least 1, as one value always
// goes out.
int32_t WriteUnitsPerRequest(DeviceIndex device, bool tcpCapped);

class BlockWriter {
 public:
  // Sends to the station of `handle` and `node`; the status of an exchange goes to *status until
  // one fails, whose status then stays there.
  // REQUIRES: plcInterface, node and status outlive the writer.
  BlockWriter(PLCInterface* plcInterface, int32_t handle, VELMO_Node* node, int32_t* status);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // Leaves the packet pointing at no block: the blocks of a write live no longer than the call.
  ~BlockWriter();

  // Builds every request of the block, sending none: 0 when all can be built, else the status
  // that refuses the block (-45, -47, -48). Leaves the last request built in the packet.
  // `values` is the value record of the block's first value, the others following it.
  int32_t Check(DeviceBlock& block, const ValueRecord* values);

  // Builds and sends every request of the block. A failed request does not stop the ones after
  // it, here or in later blocks.
  void Send(DeviceBlock& block, const ValueRecord* values);

  // Whether every request sent so far was accepted.
  bool succeeded() const { return !failed_; }

 private:
  int32_t Run(DeviceBlock& block, const ValueRecord* values, bool send);
  int32_t RunString(DeviceBlock& block, DeviceIndex device, const ValueRecord* values, bool send);
  int32_t RunWordBit(DeviceBlock& block, DeviceIndex device, const ValueRecord* values, bool send);
  // Sends the request in the packet when `send`; 0, or the status that refuses the request.
  int32_t Emit(BuildOutcome outcome, bool send);
  bool Exchange();
  void Fail(int32_t status);

  PLCInterface* const plcInterface_;
  const int32_t handle_;
  VELMO_Node* const node_;
  int32_t* const status_;
  bool failed_ = false;
};

}  // namespace velmo

#endif  // VELMO_SERVICES_BLOCK_WRITER_H_
