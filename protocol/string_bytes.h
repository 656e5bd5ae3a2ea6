// The bytes of a host text as a string value on the controller: the UTF-16 text encoded as UTF-8
// (a surrogate pair as one four-byte character, a lone surrogate as U+FFFD), cut at the last whole
// character that fits `length` bytes, then zero bytes. A cursor over a text that the caller owns;
// allocates nothing. Not thread-safe.
#ifndef VELMO_PROTOCOL_STRING_BYTES_H_
#define VELMO_PROTOCOL_STRING_BYTES_H_

#include <cstdint>

#include "driver/host_text.h"

namespace velmo {

class StringBytes {
 public:
  // REQUIRES: `text` outlives the cursor.
  StringBytes(HostStringView text, uint32_t length) : text_(text), room_(length) {}

  // The next byte: text bytes while they last and fit, zero bytes after them.
  uint8_t Next();

  // Passes over the next `n` bytes.
  void Skip(uint32_t n);

 private:
  // Encodes the next character into pending_; false at the end of the text or when the
  // character does not fit the bytes left.
  bool EncodeNext();

  HostStringView text_;
  size_t unit_ = 0;  // Next code unit of text_ to encode.
  uint32_t room_;    // Bytes of `length` not yet taken by whole characters.
  bool ended_ = false;
  uint8_t pending_[4] = {};
  uint8_t pendingCount_ = 0;
  uint8_t pendingNext_ = 0;
};

}  // namespace velmo

#endif  // VELMO_PROTOCOL_STRING_BYTES_H_
