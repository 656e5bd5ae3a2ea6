/*
 * Converts between a reply case and the flat bytes of a fuzz input. Decoding accepts any bytes,
 * because the cursor gives zeros past the end, and encoding writes the same fields in the same
 * order, so a change to one function needs its match in the other.
 */
#include "tests/fuzz/reply_case.h"

#include "tests/fuzz/fuzz_input.h"

namespace velmofuzz {

ReplyCase DecodeReplyCase(const uint8_t* data, size_t size) {
  InputCursor in(data, size);
  ReplyCase c;
  uint8_t head = in.Byte();
  c.kind = static_cast<RequestKind>((head & 0x0F) % kRequestKindCount);
  c.tcp = (head & 0x10) != 0;
  c.strayDatagram = (head & 0x20) != 0;
  c.row = in.Byte();
  c.number = in.Bytes(3);
  c.count = static_cast<uint16_t>(in.Bytes(2));
  c.option = in.Byte();
  uint8_t itemCount = in.Byte();
  // Stops at the end of the input, so a large count with little data does not produce empty items.
  for (uint8_t i = 0; i < itemCount && !in.AtEnd(); ++i) {
    ItemCase item;
    uint8_t type = in.Byte();
    item.type = type & 0x1F;
    item.textLengthFromExtra = (type & 0x80) != 0;
    item.place = in.Bytes(3);
    item.extra = static_cast<uint16_t>(in.Bytes(2));
    item.subAddress = static_cast<int16_t>(in.Bytes(2));
    c.items.push_back(item);
  }
  while (!in.AtEnd()) c.replies.emplace_back(in.Take(in.Bytes(2)));
  return c;
}

// Decoding gives the same case back only while there are at most 255 items and each reply is
// shorter than 65536 bytes, as the counts are cut to their fields.
std::string EncodeReplyCase(const ReplyCase& c) {
  std::string out;
  uint8_t head = static_cast<uint8_t>(c.kind);
  if (c.tcp) head |= 0x10;
  if (c.strayDatagram) head |= 0x20;
  PutBytes(&out, head, 1);
  PutBytes(&out, c.row, 1);
  PutBytes(&out, c.number, 3);
  PutBytes(&out, c.count, 2);
  PutBytes(&out, c.option, 1);
  PutBytes(&out, static_cast<uint32_t>(c.items.size()), 1);
  for (const ItemCase& item : c.items) {
    PutBytes(&out, item.type | (item.textLengthFromExtra ? 0x80 : 0), 1);
    PutBytes(&out, item.place, 3);
    PutBytes(&out, item.extra, 2);
    PutBytes(&out, static_cast<uint16_t>(item.subAddress), 2);
  }
  for (const std::string& reply : c.replies) {
    PutBytes(&out, static_cast<uint32_t>(reply.size()), 2);
    out += reply;
  }
  return out;
}

}  // namespace velmofuzz
