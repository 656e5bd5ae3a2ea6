#include "host/support/long_text_store.h"

#include <cstring>

#include "host/support/support_status.h"

namespace hostsupport {

int32_t LongTextStore::Set(ValueRecord* record, const HostChar* text) {
  if (record == nullptr) return kSupportNullArgument;
  size_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0) {
      if (length == kLongTextUnits) return kSupportTextTooLong;
      ++length;
    }
  }
  velmo::HostString& buffer = buffers_[record];
  // Room for the longest text from the start, so the buffer never moves while it is reused.
  buffer.reserve(kLongTextUnits + 1);
  static constexpr HostChar kEmpty[1] = {0};
  buffer.assign(text == nullptr ? kEmpty : text, length);
  record->kind = ValueKindTextRef;
  std::memset(record->value.bytes, 0, sizeof(record->value.bytes));
  record->value.textRef = buffer.c_str();
  return 0;
}

void LongTextStore::Clear() { buffers_.clear(); }

}  // namespace hostsupport
