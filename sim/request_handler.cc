/*
 * Turns one request line into a checked Request and carries it out on the device memory.
 * ParseRequest strips the line end, splits the rest into fields and passes them to ParseReadWrite
 * or ParseSetReset, which both decode the device through ParseAddress. The first check that fails
 * decides the error reply, so the order of the checks is part of the protocol. ExecuteRequest
 * makes no checks of its own and runs under one hold of the memory lock. The limit check, the
 * range check and the loops over points share NumbersPerPoint and must keep agreeing on it.
 */
#include "sim/request_handler.h"

#include <cinttypes>
#include <cstdio>

namespace velmosim {

namespace {

// Timers and counters are not among these forms, so a point of theirs takes one device number even
// with ".D".
bool HoldsWords(Device device) {
  DeviceForm form = InfoOf(device).form;
  return form == DeviceForm::kRelay || form == DeviceForm::kWord;
}

// Device numbers that one point takes: two words for ".D" on a word or relay device.
uint32_t NumbersPerPoint(Device device, bool doubleWord) {
  return doubleWord && HoldsWords(device) ? 2 : 1;
}

// Exactly `text.size()` digits of the base, upper-case for hexadecimal; at most ten.
std::optional<uint64_t> ParseDigits(std::string_view text, bool hex) {
  // Ten digits stay far below the 64-bit range in either base (at most 9999999999, or 40 bits in
  // hexadecimal), so the sum below cannot overflow. Callers compare the result with their own
  // limit.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // "1F" in hexadecimal goes 0, 1, then 1 * 16 + 15 = 31.
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
  }
  return value;
}

// Splits at single spaces; none when a field is empty (a leading, trailing or doubled space).
std::optional<std::vector<std::string_view>> SplitFields(std::string_view body) {
  std::vector<std::string_view> fields;
  while (true) {
    // Without a space this is npos, and substr then takes the whole rest as the last field. The
    // views point into the caller's bytes, which must outlive them.
    size_t space = body.find(' ');
    std::string_view field = body.substr(0, space);
    if (field.empty()) return std::nullopt;
    fields.push_back(field);
    if (space == std::string_view::npos) return fields;
    body.remove_prefix(space + 1);
  }
}

struct Address {
  Device device;
  uint32_t number;
  uint32_t bit;
};

// Wire name, device number (channel for relays) in its fixed width, then the relay's digits.
// A number written in the wide width must need it: R099900 is malformed, R100000 is not.
std::optional<Address> ParseAddress(std::string_view text) {
  size_t nameLength = 0;
  std::optional<Device> device = MatchDevicePrefix(text, &nameLength);
  if (!device) return std::nullopt;
  const DeviceInfo& info = InfoOf(*device);
  std::string_view digits = text.substr(nameLength);
  // At least one digit must be left for the number. This also keeps the subtraction below from
  // wrapping around.
  if (digits.size() <= info.bitDigits) return std::nullopt;
  std::string_view numberText = digits.substr(0, digits.size() - info.bitDigits);
  // A wideDigits of 0 means that the device has no wide width. With two relay digits, R100000
  // splits into 1000 and 00, while R099900 gives 0999, which is too small for the wide width.
  bool wide = info.wideDigits != 0 && numberText.size() == info.wideDigits;
  if (numberText.size() != info.digits && !wide) return std::nullopt;
  std::optional<uint64_t> number = ParseDigits(numberText, info.hex);
  if (!number || (wide && *number < info.wideFrom)) return std::nullopt;
  uint64_t bit = 0;
  if (info.bitDigits != 0) {
    std::optional<uint64_t> parsed = ParseDigits(digits.substr(numberText.size()), info.hex);
    if (!parsed) return std::nullopt;
    bit = *parsed;
  }
  return Address{*device, static_cast<uint32_t>(*number), static_cast<uint32_t>(bit)};
}

// The reply is kept as a view, so it must refer to text that outlives the result, as the kReply
// constants do.
ParseResult Refuse(std::string_view reply) { return ParseResult{std::nullopt, reply}; }

// Fields are the command, device with suffix, count, then the values of a write. Errors of form
// come first (E1), then a read-only device (E4), the count limit (E1) and the range (E0). A
// malformed write to a read-only device therefore gets E1, and a well-formed one with too large a
// count gets E4.
ParseResult ParseReadWrite(const std::vector<std::string_view>& fields, bool write) {
  if (fields.size() < 3 || (!write && fields.size() != 3)) return Refuse(kReplyE1);
  std::string_view target = fields[1];
  size_t dot = target.find('.');
  if (dot == std::string_view::npos) return Refuse(kReplyE1);
  std::string_view suffix = target.substr(dot + 1);
  if (suffix != "U" && suffix != "D") return Refuse(kReplyE1);
  bool doubleWord = suffix == "D";
  std::optional<Address> address = ParseAddress(target.substr(0, dot));
  // Reads and writes address whole channels: the relay digits are always zero.
  if (!address || address->bit != 0) return Refuse(kReplyE1);
  const DeviceInfo& info = InfoOf(address->device);
  // Devices that are neither relays nor words are accepted with ".D" only.
  if (!doubleWord && !HoldsWords(address->device)) return Refuse(kReplyE1);

  // The width is exact: if countDigits is 2, "05" is a count and "5" is refused.
  std::optional<uint64_t> count =
      fields[2].size() == info.countDigits ? ParseDigits(fields[2], false) : std::nullopt;
  if (!count) return Refuse(kReplyE1);

  Request request{write ? Command::kWrite : Command::kRead,
                  address->device,
                  address->number,
                  0,
                  doubleWord,
                  static_cast<uint32_t>(*count),
                  {}};
  if (write) {
    // The subtraction cannot wrap, as at least three fields are present. A count of zero without
    // values passes here and is refused by the zero test below.
    if (fields.size() - 3 != *count) return Refuse(kReplyE1);
    // Five digits can spell up to 99999, so the width alone does not keep a value within 16 bits:
    // 65535 passes and 65536 is refused.
    size_t width = doubleWord ? 10 : 5;
    uint64_t largest = doubleWord ? UINT32_MAX : UINT16_MAX;
    request.values.reserve(fields.size() - 3);
    for (size_t i = 3; i < fields.size(); ++i) {
      std::optional<uint64_t> value =
          fields[i].size() == width ? ParseDigits(fields[i], false) : std::nullopt;
      if (!value || *value > largest) return Refuse(kReplyE1);
      request.values.push_back(static_cast<uint32_t>(*value));
    }
    if (info.readOnly) return Refuse(kReplyE4);
  }

  // The table's limits count device numbers. Dividing turns them into points: a limit of 1000
  // allows 500 double words on a word device.
  uint32_t limit = write ? info.writeLimit : info.readLimit;
  limit /= NumbersPerPoint(address->device, doubleWord);
  // Zero must be refused before LastNumber, which would otherwise yield the number before the
  // first.
  if (request.count == 0 || request.count > limit) return Refuse(kReplyE1);
  // On a word device of size 100, one ".D" point at 98 ends at 99 and fits; at 99 it ends at 100
  // and gets E0.
  if (request.LastNumber() >= info.size) return Refuse(kReplyE0);
  return ParseResult{std::move(request), {}};
}

// "ST"/"RS" on the contact of T/C or one relay of a relay device.
ParseResult ParseSetReset(const std::vector<std::string_view>& fields, bool set) {
  if (fields.size() != 2) return Refuse(kReplyE1);
  std::optional<Address> address = ParseAddress(fields[1]);
  if (!address) return Refuse(kReplyE1);
  DeviceForm form = InfoOf(address->device).form;
  if (form != DeviceForm::kRelay && form != DeviceForm::kTimerCounter) return Refuse(kReplyE1);
  if (address->bit > 15) return Refuse(kReplyE0);
  return ParseResult{Request{set ? Command::kSet : Command::kReset,
                             address->device,
                             address->number,
                             address->bit,
                             false,
                             1,
                             {}},
                     {}};
}

// Appends one point in its fixed-width form. The timer/counter test must come first: such a point
// is read with ".D", so the double-word branch would otherwise take it and lose the contact and
// the preset.
void AppendElement(const Request& request, uint32_t index, const DeviceMemory& memory,
                   std::string* reply) {
  char text[32];
  uint32_t number = request.number + index * NumbersPerPoint(request.device, request.doubleWord);
  if (InfoOf(request.device).form == DeviceForm::kTimerCounter) {
    TimerCounterState state = memory.TimerCounter(request.device, number);
    // The longest element: 1 + 1 + 10 + 1 + 10 = 23 characters, which fits the buffer with its
    // terminator.
    std::snprintf(text, sizeof text, "%c,%010" PRIu32 ",%010" PRIu32, state.contact ? '1' : '0',
                  state.current, state.preset);
  } else if (request.doubleWord) {
    std::snprintf(text, sizeof text, "%010" PRIu32, memory.DoubleWord(request.device, number));
  } else {
    std::snprintf(text, sizeof text, "%05u",
                  static_cast<unsigned>(memory.Word(request.device, number)));
  }
  reply->append(text);
}

}  // namespace

uint32_t Request::LastNumber() const {
  // Three double words from 10 on a word device: 10 + 3 * 2 - 1 = 15. The count must be at least
  // 1.
  return number + count * NumbersPerPoint(device, doubleWord) - 1;
}

ParseResult ParseRequest(std::string_view bytes) {
  // Only the LF goes; the CR stays for the next test, which requires it.
  if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") bytes.remove_suffix(1);
  if (bytes.empty() || bytes.back() != '\r') return Refuse(kReplyE1);
  std::string_view body = bytes.substr(0, bytes.size() - 1);
  // Two requests sent in one datagram are refused together here, not served one after the other.
  if (body.find_first_of("\r\n") != std::string_view::npos) return Refuse(kReplyE1);
  std::optional<std::vector<std::string_view>> fields = SplitFields(body);
  if (!fields) return Refuse(kReplyE1);
  // SplitFields gives at least one field when it succeeds, because an empty body is a failure.
  std::string_view command = (*fields)[0];
  if (command == "RDS") return ParseReadWrite(*fields, false);
  if (command == "WRS") return ParseReadWrite(*fields, true);
  if (command == "ST") return ParseSetReset(*fields, true);
  if (command == "RS") return ParseSetReset(*fields, false);
  return Refuse(kReplyE1);
}

std::string ExecuteRequest(const Request& request, DeviceMemory& memory) {
  // Held until the function returns, so that a block is read or written under a single hold and
  // not point by point.
  auto lock = memory.Lock();
  switch (request.command) {
    case Command::kRead: {
      memory.AdvanceAnimations(request.device, request.number, request.LastNumber());
      std::string reply;
      // An element takes at most 23 characters and a separator. The last one has no separator but
      // is followed by CR LF, hence the one extra.
      reply.reserve(request.count * 24 + 1);
      for (uint32_t i = 0; i < request.count; ++i) {
        if (i != 0) reply.push_back(' ');
        AppendElement(request, i, memory, &reply);
      }
      reply.append("\r\n");
      return reply;
    }
    case Command::kWrite:
      for (uint32_t i = 0; i < request.count; ++i) {
        uint32_t number = request.number + i * NumbersPerPoint(request.device, request.doubleWord);
        if (request.doubleWord) {
          memory.SetDoubleWord(request.device, number, request.values[i]);
        } else {
          // The cast loses nothing, as the parser caps values without ".D" at 65535.
          memory.SetWord(request.device, number, static_cast<uint16_t>(request.values[i]));
        }
      }
      break;
    case Command::kSet:
    case Command::kReset: {
      bool on = request.command == Command::kSet;
      // ParseSetReset lets through only relay and timer/counter devices, so the other branch is a
      // timer's or counter's contact.
      if (InfoOf(request.device).form == DeviceForm::kRelay) {
        memory.SetRelay(request.device, request.number, request.bit, on);
      } else {
        memory.SetContact(request.device, request.number, on);
      }
      break;
    }
  }
  return std::string(kReplyOk);
}

std::string HandleRequest(std::string_view bytes, DeviceMemory& memory) {
  ParseResult parsed = ParseRequest(bytes);
  if (!parsed.request) return std::string(parsed.errorReply);
  return ExecuteRequest(*parsed.request, memory);
}

}  // namespace velmosim
