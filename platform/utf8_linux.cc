#include "platform/utf8.h"

namespace velmo {
namespace {

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Decodes the sequence that starts at bytes[*pos] into *codePoint and moves *pos past it. Returns
// false for every form the strict conversion refuses.
bool DecodeOne(const uint8_t* bytes, size_t length, size_t* pos, uint32_t* codePoint) {
  uint8_t lead = bytes[*pos];
  size_t extra;
  uint32_t value;
  uint32_t smallest;  // Values below it are overlong in this sequence length.
  if (lead < 0x80) {
    *codePoint = lead;
    ++*pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return false;  // A stray continuation byte, or a lead byte no sequence starts with.
  }
  if (length - *pos <= extra) return false;  // Truncated.
  for (size_t i = 1; i <= extra; ++i) {
    uint8_t b = bytes[*pos + i];
    if (!IsContinuation(b)) return false;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < smallest) return false;
  if (value >= 0xD800 && value <= 0xDFFF) return false;
  if (value > 0x10FFFF) return false;
  *codePoint = value;
  *pos += extra + 1;
  return true;
}

}  // namespace

bool Utf8ToUtf16Strict(const uint8_t* bytes, size_t length, HostChar* out, size_t capacity,
                       size_t* unitCount) {
  *unitCount = 0;
  size_t units = 0;
  size_t pos = 0;
  while (pos < length) {
    uint32_t codePoint;
    if (!DecodeOne(bytes, length, &pos, &codePoint)) return false;
    if (codePoint < 0x10000) {
      if (units + 1 > capacity) return false;
      out[units++] = static_cast<HostChar>(codePoint);
    } else {
      if (units + 2 > capacity) return false;
      codePoint -= 0x10000;
      out[units++] = static_cast<HostChar>(0xD800 + (codePoint >> 10));
      out[units++] = static_cast<HostChar>(0xDC00 + (codePoint & 0x3FF));
    }
  }
  *unitCount = units;
  return true;
}

}  // namespace velmo
