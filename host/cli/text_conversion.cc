/*
 * Converts text between UTF-8 and UTF-16 by way of single code points. The direction into the host
 * is strict and refuses the whole text at the first fault, writing the result only on success; the
 * way back always yields text, replacing what cannot be encoded.
 */
#include "host/cli/text_conversion.h"

#include <cstdint>

namespace velmohost {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Writes one code point in its shortest form, for example U+00E9 as C3 A9. The caller keeps
// surrogates out.
void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The first byte of a sequence: its length, its payload bits and the least code point that the
// length may carry (anything less is an overlong form).
struct Lead {
  size_t length;
  uint32_t bits;
  uint32_t least;
};

// Refuses bytes that cannot begin a character: continuation bytes 80 to BF, C0 and C1, which could
// only start overlong forms, and F5 upward, beyond U+10FFFF.
bool LeadOf(unsigned char c, Lead* lead) {
  if (c < 0x80) {
    *lead = {1, c, 0};
  } else if (c >= 0xC2 && c <= 0xDF) {
    *lead = {2, c & 0x1Fu, 0x80};
  } else if (c >= 0xE0 && c <= 0xEF) {
    *lead = {3, c & 0x0Fu, 0x800};
  } else if (c >= 0xF0 && c <= 0xF4) {
    *lead = {4, c & 0x07u, 0x10000};
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool Utf8ToHost(std::string_view utf8, HostString* out) {
  HostString text;
  // Enough for any input, as a character never takes more UTF-16 units than UTF-8 bytes.
  text.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    Lead lead;
    if (!LeadOf(static_cast<unsigned char>(utf8[i]), &lead)) return false;
    size_t length = lead.length;
    uint32_t code = lead.bits;
    // Checked before the continuation bytes are read, so a sequence cut off at the end is not read
    // past.
    if (utf8.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      unsigned char c = static_cast<unsigned char>(utf8[i + k]);
      if (!IsContinuation(c)) return false;
      code = (code << 6) | (c & 0x3F);
    }
    // The lead byte alone does not settle these: E0 80 80 is overlong, ED A0 80 is a surrogate and
    // F4 90 80 80 lies above U+10FFFF.
    if (code < lead.least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0) {
      return false;
    }
    if (code >= 0x10000) {
      // U+1F600 becomes 0xF600 here, whose upper ten bits give D83D and lower ten DE00.
      code -= 0x10000;
      text.push_back(static_cast<HostChar>(0xD800 | (code >> 10)));
      text.push_back(static_cast<HostChar>(0xDC00 | (code & 0x3FF)));
    } else {
      text.push_back(static_cast<HostChar>(code));
    }
    i += length;
  }
  *out = std::move(text);
  return true;
}

std::string HostToUtf8(HostStringView text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t unit = static_cast<uint16_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      uint32_t next = static_cast<uint16_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), &utf8);
        // Skips the low surrogate just used; without a valid partner, the next unit is examined on
        // its own turn.
        ++i;
        continue;
      }
    }
    AppendUtf8(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit, &utf8);
  }
  return utf8;
}

}  // namespace velmohost
