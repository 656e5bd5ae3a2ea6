/*
 * Turns UTF-16 text into a stream of UTF-8 bytes, one character at a time. Next and Skip both draw
 * on pending_, which EncodeNext refills once it is used up. When the text ends or a character
 * exceeds room_, ended_ is set and Next gives zeros.
 */
#include "protocol/string_bytes.h"

namespace velmo {
namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

uint8_t StringBytes::Next() {
  if (pendingNext_ == pendingCount_ && !EncodeNext()) return 0;
  return pending_[pendingNext_++];
}

// Skipped bytes are encoded too and use up room_, so the text is cut at the same character
// whichever slice is read.
void StringBytes::Skip(uint32_t n) {
  for (; n > 0; --n) {
    if (pendingNext_ == pendingCount_ && !EncodeNext()) return;  // Only zero bytes follow.
    ++pendingNext_;
  }
}

bool StringBytes::EncodeNext() {
  if (ended_ || unit_ >= text_.size() || text_[unit_] == 0) {
    ended_ = true;
    return false;
  }
  uint32_t code = static_cast<uint16_t>(text_[unit_]);
  size_t units = 1;
  if (IsHighSurrogate(code) && unit_ + 1 < text_.size() &&
      IsLowSurrogate(static_cast<uint16_t>(text_[unit_ + 1]))) {
    uint32_t low = static_cast<uint16_t>(text_[unit_ + 1]);
    // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    units = 2;
  } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
    // An unpaired surrogate takes one unit and becomes three bytes, EF BF BD.
    code = kReplacementCharacter;
  }
  uint8_t count;
  if (code < 0x80) {
    pending_[0] = static_cast<uint8_t>(code);
    count = 1;
  } else if (code < 0x800) {
    pending_[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
    pending_[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    count = 2;
  } else if (code < 0x10000) {
    pending_[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
    pending_[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    pending_[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    count = 3;
  } else {
    pending_[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
    pending_[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
    pending_[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    pending_[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    count = 4;
  }
  // A character that does not fit whole is dropped, and with it the rest of the text.
  if (count > room_) {
    // pendingNext_ still equals pendingCount_, so the bytes just put in pending_ are not read.
    ended_ = true;
    return false;
  }
  room_ -= count;
  unit_ += units;
  pendingCount_ = count;
  pendingNext_ = 0;
  return true;
}

}  // namespace velmo
