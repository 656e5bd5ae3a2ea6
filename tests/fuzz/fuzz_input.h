// Reading the fuzz targets' inputs, and writing them for the seed generator: little-endian
// integers taken from the front of the input, and host texts whose code units are encoded so that
// ASCII stays readable in a corpus file. Header-only; each cursor is used by one thread.
#ifndef VELMO_TESTS_FUZZ_FUZZ_INPUT_H_
#define VELMO_TESTS_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/host_text.h"

namespace velmofuzz {

// Stops the fuzzer with the failed check; libFuzzer keeps the input that led here.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// A cursor over the input. Reading past the end gives zeros, so every input is a case.
class InputCursor {
 public:
  InputCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  uint32_t Bytes(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value |= uint32_t{Byte()} << (8 * i);
    return value;
  }

  // Up to `n` bytes, fewer when the input ends first.
  std::string_view Take(size_t n) {
    size_t count = n < size_ - pos_ ? n : size_ - pos_;
    std::string_view bytes(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return bytes;
  }

  // A host text: a byte below 0x80 is one code unit, a byte from 0x80 on is followed by the two
  // bytes of one unit (low byte first); a zero unit or the end of the input ends the text.
  velmo::HostString Text() {
    velmo::HostString text;
    while (pos_ < size_) {
      uint8_t b = Byte();
      HostChar unit = b;
      if (b >= 0x80) unit = static_cast<HostChar>(Bytes(2));
      if (unit == 0) break;
      text.push_back(unit);
    }
    return text;
  }

  bool AtEnd() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The writing side, for the seed generator.
inline void PutBytes(std::string* out, uint32_t value, int n) {
  for (int i = 0; i < n; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void PutText(std::string* out, velmo::HostStringView text) {
  for (HostChar unit : text) {
    if (unit != 0 && unit < 0x80) {
      out->push_back(static_cast<char>(unit));
    } else {
      out->push_back(static_cast<char>(0x80));
      PutBytes(out, unit, 2);
    }
  }
  out->push_back(0);
}

}  // namespace velmofuzz

#endif  // VELMO_TESTS_FUZZ_FUZZ_INPUT_H_
