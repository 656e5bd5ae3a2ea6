// libFuzzer target: any bytes through the simulator's request handler. The reply must be one of
// the protocol's forms (an error reply, the acknowledgement, or a data reply of exactly the
// points and element form that the request asks for), and what a write or set/reset stores must
// read back as written.
//
// Input: the request bytes as the simulator receives them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_memory.h"
#include "sim/devices.h"
#include "sim/request_handler.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using velmosim::Command;
using velmosim::DeviceForm;

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

uint64_t NumberOf(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
  return value;
}

// One element of a data reply, of the form the request asks for.
bool IsElement(std::string_view element, const velmosim::Request& request) {
  if (velmosim::InfoOf(request.device).form == DeviceForm::kTimerCounter) {
    // Contact, current value and preset: "c,dddddddddd,dddddddddd".
    return element.size() == 23 && (element[0] == '0' || element[0] == '1') && element[1] == ',' &&
           IsDigits(element.substr(2, 10)) && element[12] == ',' &&
           IsDigits(element.substr(13, 10)) && NumberOf(element.substr(2, 10)) <= UINT32_MAX &&
           NumberOf(element.substr(13, 10)) <= UINT32_MAX;
  }
  size_t digits = request.doubleWord ? 10 : 5;
  return element.size() == digits && IsDigits(element) &&
         NumberOf(element) <= (request.doubleWord ? UINT32_MAX : UINT16_MAX);
}

// The elements of a data reply to `request`, or none when it is not exactly that reply.
bool ElementsOf(std::string_view reply, const velmosim::Request& request,
                std::vector<std::string_view>* elements) {
  if (reply.size() < 2 || reply.substr(reply.size() - 2) != "\r\n") return false;
  std::string_view body = reply.substr(0, reply.size() - 2);
  elements->clear();
  while (true) {
    size_t space = body.find(' ');
    elements->push_back(body.substr(0, space));
    if (!IsElement(elements->back(), request)) return false;
    if (space == std::string_view::npos) break;
    body.remove_prefix(space + 1);
  }
  return elements->size() == request.count;
}

// Reads back what a write stored, through a "RDS" of the same address and count.
void CheckWriteReadsBack(std::string_view bytes, const velmosim::Request& request,
                         velmosim::DeviceMemory& memory) {
  std::string_view body = bytes.substr(0, bytes.find('\r'));
  size_t target = body.find(' ') + 1;
  size_t countAt = body.find(' ', target) + 1;
  size_t valuesAt = body.find(' ', countAt);
  std::string read = "RDS " + std::string(body.substr(target, valuesAt - target)) + "\r";
  velmosim::ParseResult parsed = velmosim::ParseRequest(read);
  if (!parsed.request) return;  // A count that one read may not carry.
  std::string reply = velmosim::HandleRequest(read, memory);
  std::vector<std::string_view> elements;
  FUZZ_CHECK(ElementsOf(reply, *parsed.request, &elements));
  for (size_t i = 0; i < elements.size(); ++i) {
    FUZZ_CHECK(NumberOf(elements[i]) == request.values[i]);
  }
}

void CheckSetResetStored(const velmosim::Request& request, const velmosim::DeviceMemory& memory) {
  bool on = request.command == Command::kSet;
  if (velmosim::InfoOf(request.device).form == DeviceForm::kRelay) {
    FUZZ_CHECK(memory.Relay(request.device, request.number, request.bit) == on);
  } else {
    FUZZ_CHECK(memory.TimerCounter(request.device, request.number).contact == on);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static velmosim::DeviceMemory* memory = new velmosim::DeviceMemory();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  velmosim::ParseResult parsed = velmosim::ParseRequest(bytes);
  std::string reply = velmosim::HandleRequest(bytes, *memory);
  if (!parsed.request) {
    FUZZ_CHECK(reply == parsed.errorReply);
    FUZZ_CHECK(reply == velmosim::kReplyE0 || reply == velmosim::kReplyE1 ||
               reply == velmosim::kReplyE4);
    return 0;
  }
  const velmosim::Request& request = *parsed.request;
  std::vector<std::string_view> elements;
  switch (request.command) {
    case Command::kRead:
      FUZZ_CHECK(ElementsOf(reply, request, &elements));
      break;
    case Command::kWrite:
      FUZZ_CHECK(reply == velmosim::kReplyOk);
      CheckWriteReadsBack(bytes, request, *memory);
      break;
    case Command::kSet:
    case Command::kReset:
      FUZZ_CHECK(reply == velmosim::kReplyOk);
      CheckSetResetStored(request, *memory);
      break;
  }
  return 0;
}
