// Host texts for the support library tests: ASCII widened to UTF-16, and item address lists
// whose entries point at texts that live as long as the list.
#ifndef VELMO_TESTS_HOST_SUPPORT_SUPPORT_TEST_TEXTS_H_
#define VELMO_TESTS_HOST_SUPPORT_SUPPORT_TEST_TEXTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/host_text.h"

namespace supporttest {

inline velmo::HostString Wide(const std::string& ascii) { return velmo::WidenAscii(ascii); }

inline std::string Narrow(const HostChar* text) {
  std::string narrow;
  for (; text != nullptr && *text != 0; ++text) narrow.push_back(static_cast<char>(*text));
  return narrow;
}

// A text argument: the widened text, or a null pointer for nullptr.
class Text {
 public:
  Text(const char* ascii)
      : null_(ascii == nullptr), text_(null_ ? velmo::HostString() : Wide(ascii)) {}
  const HostChar* get() const { return null_ ? nullptr : text_.c_str(); }
  intptr_t arg() const { return reinterpret_cast<intptr_t>(get()); }

 private:
  bool null_;
  velmo::HostString text_;
};

class ItemList {
 public:
  ItemList(std::initializer_list<const char*> items) {
    texts_.reserve(items.size());
    for (const char* item : items) texts_.emplace_back(item);
    for (const Text& text : texts_) entries_.push_back(text.arg());
  }
  const intptr_t* data() const { return entries_.data(); }
  int32_t size() const { return static_cast<int32_t>(entries_.size()); }

 private:
  std::vector<Text> texts_;
  std::vector<intptr_t> entries_;
};

}  // namespace supporttest

#endif  // VELMO_TESTS_HOST_SUPPORT_SUPPORT_TEST_TEXTS_H_
