// The texts that DrvSetLongText stores for value records: one buffer per record address, reused
// by every later text for the same record, so repeated reads never grow the store. A buffer
// stays valid until the next text for its record or until Clear (at DrvRelease). Not
// thread-safe: the host calls the support library one operation at a time.
#ifndef VELMO_HOST_SUPPORT_LONG_TEXT_STORE_H_
#define VELMO_HOST_SUPPORT_LONG_TEXT_STORE_H_

#include <cstdint>
#include <unordered_map>

#include "driver/host_records.h"
#include "driver/host_text.h"

namespace hostsupport {

class LongTextStore {
 public:
  // Copies `text` (null: the empty text) into the buffer of `record` and makes the record a
  // TextRef to it. Returns 0, or a code when the record is null or the text has more than
  // kLongTextUnits units; the record is then left as it was.
  int32_t Set(ValueRecord* record, const HostChar* text);

  // Releases every buffer; TextRef values handed out before no longer point at valid text.
  void Clear();

 private:
  std::unordered_map<const ValueRecord*, velmo::HostString> buffers_;
};

}  // namespace hostsupport

#endif  // VELMO_HOST_SUPPORT_LONG_TEXT_STORE_H_
