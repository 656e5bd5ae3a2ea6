// One case of the reply target: which request the driver builds (or which group it reads), over
// which transport, and the reply bytes the controller sends to each request. The target decodes a
// case from its input; the seed generator encodes real request/reply pairs the same way. Plain
// data and two pure functions.
//
// Input layout, little-endian:
//   byte 0      request kind (modulo 5), 0x10 TCP, 0x20 a stray datagram from another port first
//   byte 1      device row
//   bytes 2-4   device number (the group's base for a group read)
//   bytes 5-6   count of points (of values for a write)
//   byte 7      option: the block's data type of a write; bit and 0x80 "on" of a relay set/reset
//   byte 8      number of items, then 8 bytes per item:
//                 type (low 5 bits; 0x80: the string's text length is `extra`), place (3 bytes),
//                 extra (2 bytes: device units declared beyond the value's), sub-address (2 bytes,
//                 signed)
//   then        replies, each a 2-byte length and that many bytes, one per request in turn
#ifndef VELMO_TESTS_FUZZ_REPLY_CASE_H_
#define VELMO_TESTS_FUZZ_REPLY_CASE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmofuzz {

enum class RequestKind : uint8_t { kRead, kWrite, kSetReset, kRelaySetReset, kGroupRead };
inline constexpr int kRequestKindCount = 5;

// The item data type codes a case chooses from: every code with a conversion, the accepted codes
// without one, and unsupported codes.
inline constexpr int32_t kCaseTypes[] = {0, 1, 2, 3, 5, 7, 9, 11, 17, 4, 8, 26, 27, 6, 12, 30, -1};
inline constexpr int kCaseTypeCount = sizeof kCaseTypes / sizeof kCaseTypes[0];

struct ItemCase {
  uint8_t type = 0;  // Index into kCaseTypes, reduced modulo kCaseTypeCount.
  bool textLengthFromExtra = false;
  uint32_t place = 0;  // 24 bits; the target reduces it into the devices of the request or group.
  uint16_t extra = 0;
  int16_t subAddress = 0;
};

struct ReplyCase {
  RequestKind kind = RequestKind::kRead;
  bool tcp = false;
  bool strayDatagram = false;
  uint8_t row = 0;
  uint32_t number = 0;  // 24 bits.
  uint16_t count = 0;
  uint8_t option = 0;
  std::vector<ItemCase> items;
  std::vector<std::string> replies;
};

ReplyCase DecodeReplyCase(const uint8_t* data, size_t size);
std::string EncodeReplyCase(const ReplyCase& replyCase);

}  // namespace velmofuzz

#endif  // VELMO_TESTS_FUZZ_REPLY_CASE_H_
