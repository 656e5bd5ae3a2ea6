// libFuzzer target: reply bytes after every kind of request, through both exchanges, the reply
// check, the stored values and the value decoder (see reply_target.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/reply_case.h"
#include "tests/fuzz/reply_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmofuzz::RunReplyCase(velmofuzz::DecodeReplyCase(data, size));
  return 0;
}
