// The packet of one exchange: the request text that the builders write, the reply bytes that the
// transport delivers, and the outcome of the reply check. PLCInterface owns the one packet of the
// driver; its two buffers are allocated once and never reallocated, and nothing here allocates.
// Not thread-safe: the host calls one entry point at a time; in TCP mode FeedByte runs while the
// driver's thread waits inside the network library's send.
#ifndef VELMO_PROTOCOL_PACKET_DATA_H_
#define VELMO_PROTOCOL_PACKET_DATA_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/host_records.h"
#include "protocol/device_catalogue.h"

namespace velmo {

class DeviceBlock;

// Capacity of each buffer: the longest "RDS" reply within the read limits (1000 words of six
// characters each) plus one.
inline constexpr size_t kPacketBufferSize = 6001;

// Reply characters per element of a "RDS" reply, the separator included: 6 for UnitWord rows, 24
// for "T" and "C", 11 for all other rows.
uint32_t ElementWidth(DeviceIndex device);

class PacketData {
 public:
  PacketData();
  PacketData(const PacketData&) = delete;
  PacketData& operator=(const PacketData&) = delete;
  virtual ~PacketData();

  // Checks the reply; the base packet knows no protocol and answers 0.
  virtual int32_t Parse();

  uint16_t sendLength = 0;
  uint16_t receivedLength = 0;
  uint16_t expectedLength = 0;               // Length of the reply that the last request asks for.
  std::unique_ptr<uint8_t[]> sendBuffer;     // kPacketBufferSize bytes.
  std::unique_ptr<uint8_t[]> receiveBuffer;  // kPacketBufferSize bytes.
  uint8_t status = 0;  // 0 good, 5 error reply or not a complete good reply, 6 no reply.
  int32_t result = 0;  // 1 when a complete good reply is in receiveBuffer.
};

// What a builder did. Anything but kBuilt means the packet keeps the request it held before.
enum class BuildOutcome {
  kBuilt,
  kUnknownDevice,       // NoDevice: no request is ever formatted for it.
  kTooLong,             // The request would not fit sendBuffer.
  kUnconvertibleValue,  // None, Text or NaN for a number; anything but a text for a string.
  kNotSingle,           // BuildSetReset with a count other than 1.
  kNoSuchRelay,         // BuildRelaySetReset on a row without relays, or a bit above 15.
  kNumberTooWide,       // The device number has more digits than its row's request text holds.
};

class VELMO_PacketData : public PacketData {
 public:
  VELMO_PacketData() = default;
  ~VELMO_PacketData() override = default;

  // Request builders. Each starts a new request (sendLength 0, sendBuffer zero-filled) only when
  // it builds one; every other outcome leaves the packet exactly as it was.

  // "RDS": `count` points from `number` on.
  BuildOutcome BuildRead(uint32_t count, DeviceIndex device, uint32_t number);

  // "WRS": `count` units from `number` on with the values under `values`, which advances by one
  // record per value written. For a currentBlock of data type String only the head is written and
  // AppendStringValues (or AppendStringSlice) completes the request.
  // REQUIRES: currentBlock is set.
  BuildOutcome BuildWrite(uint32_t count, DeviceIndex device, uint32_t number,
                          const ValueRecord*& values);

  // Completes a "WRS" head with the text encoded as UTF-8, cut at the last whole character that
  // fits `length` bytes and filled with zero bytes up to `length`, packed two bytes to a word
  // (four to a double word), the first byte highest; then the carriage return.
  BuildOutcome AppendStringValues(DeviceUnit unit, uint32_t length, const HostChar* text);
  // The same with the text of a Text or TextRef value record: a Text ends at its NUL or with the
  // record's 82 units, a null TextRef is the empty text; any other kind is kUnconvertibleValue.
  BuildOutcome AppendStringValues(DeviceUnit unit, uint32_t length, const ValueRecord& value);

  // As AppendStringValues, but appends only the words of bytes firstByte to
  // firstByte + byteCount - 1 of that encoded and filled string, so that a long string can be
  // written with several requests of consecutive words.
  // REQUIRES: firstByte is a multiple of the unit's bytes per value (2 or 4).
  BuildOutcome AppendStringSlice(DeviceUnit unit, uint32_t length, const HostChar* text,
                                 uint32_t firstByte, uint32_t byteCount);
  BuildOutcome AppendStringSlice(DeviceUnit unit, uint32_t length, const ValueRecord& value,
                                 uint32_t firstByte, uint32_t byteCount);

  // "ST" or "RS" of one "T" or "C" contact, chosen by the lowest byte of `value`.
  BuildOutcome BuildSetReset(uint32_t count, DeviceIndex device, uint32_t number,
                             const ValueRecord& value);

  // "ST" or "RS" of one relay of a relay row ("R", "B", "MR", "LR", "CR", "VB"): the channel in
  // the row's number format, then the bit in place of the channel suffix (two decimal digits, or
  // one hexadecimal digit for "B" and "VB"); "ST" when `on`.
  BuildOutcome BuildRelaySetReset(DeviceIndex device, uint32_t channel, uint32_t bit, bool on);

  // Reply check.

  // Judges the first receivedLength bytes of receiveBuffer; sets status and result, writes the
  // trace line of an error reply. Returns result.
  int32_t Parse() override;

  // Appends one TCP reply byte and checks again; returns result. In line, since it runs for
  // every byte of every TCP reply.
  int32_t FeedByte(uint8_t b) {
    uint32_t n = receivedLength;
    // Past the length of an acknowledgement and short of the length asked for, a byte of a reply
    // that is not an error reply completes nothing: it is stored and the outcome stays bad. Nearly
    // every byte of a long reply takes this way, so it checks only the bound that
    // FeedCheckedByte set for it.
    if (n >= 4 && n < quietEnd_) {
      receiveBuffer[n] = b;
      receivedLength = static_cast<uint16_t>(n + 1);
      return 0;
    }
    return FeedCheckedByte(b);
  }

  // The bad outcome: result 0, then status 5 (the network library watches result from its own
  // thread, and a 1 must never be seen before the status 0 that goes with it). Returns 0.
  int32_t SetBadOutcome() {
    std::atomic_ref<int32_t>(result).store(0, std::memory_order_release);
    status = 5;
    return 0;
  }

  // Writes the trace line of the error reply in receiveBuffer and sets the bad outcome.
  void ReportErrorReply();

  // After a good "RDS" reply: stores the elements of currentBlock, which starts `offset`
  // elements into the reply of `count` points of row `device`, into the block's data buffer
  // (allocated on the first call, zero-filled, its size in dataSize; a later call reuses it and
  // stores no more than it holds). Element j of the block lands at data + j x (1, 2 or 4 bytes,
  // by the row's unit); an element not wholly within the received bytes is not stored.
  // REQUIRES: currentBlock is set.
  void StoreReplyValues(uint32_t offset, DeviceIndex device, uint32_t count);

  DeviceBlock* currentBlock = nullptr;  // Not owned.

 private:
  // The way of the bytes that may complete or spoil the reply; sets the bound of FeedByte's
  // unchecked way for the bytes that follow. Out of line, so that the unchecked way stays short.
  int32_t FeedCheckedByte(uint8_t b);

  // While receivedLength is from 4 up to this, the next byte needs no check (see FeedByte). Set
  // after every checked byte; a new exchange starts again at length 0, below the bound.
  uint16_t quietEnd_ = 0;
};

}  // namespace velmo

#endif  // VELMO_PROTOCOL_PACKET_DATA_H_
