// A controller's device memory for the service tests: answers "RDS", "WRS", "ST" and "RS" as the
// controller does, from its own table of device names (it shares nothing with the driver's
// catalogue), parsing every request strictly. A request it cannot parse, or whose count does not
// match its values, gets the error reply "E1" and lands in `errors`, so that a wrong request text
// fails the test instead of being mirrored. Single-threaded.
#ifndef VELMO_TESTS_UNIT_SERVICES_DEVICE_MEMORY_H_
#define VELMO_TESTS_UNIT_SERVICES_DEVICE_MEMORY_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmo::testing {

class DeviceMemory {
 public:
  // The value of one device: a word, a double word, or a contact (0 or 1) of "T" and "C"; a relay
  // channel's 16 relays are the bits of its word.
  uint32_t& at(const std::string& wireName, uint32_t number) { return values_[{wireName, number}]; }

  // Answers one request; the requests whose index (from 0) is in `failing` get "E0" instead.
  std::string Answer(const std::string& request) {
    int index = answered_++;
    if (failing.count(index) != 0) return "E0\r\n";
    std::string reply;
    if (Handle(request, &reply)) return reply;
    errors.push_back(request);
    return "E1\r\n";
  }

  std::set<int> failing;
  std::vector<std::string> errors;

 private:
  enum class Form { kWord, kDoubleWord, kContact };
  struct Kind {
    const char* name;
    Form form;
    bool hex;
    int suffix;  // Characters of the channel suffix that addresses bit 0 of a relay channel.
  };

  static const Kind* KindOf(const std::string& text, size_t* nameLength) {
    static const Kind kinds[] = {
        {"R", Form::kWord, false, 2},         {"B", Form::kWord, true, 1},
        {"MR", Form::kWord, false, 2},        {"LR", Form::kWord, false, 2},
        {"CR", Form::kWord, false, 2},        {"VB", Form::kWord, true, 1},
        {"T", Form::kContact, false, 0},      {"C", Form::kContact, false, 0},
        {"TS", Form::kDoubleWord, false, 0},  {"CS", Form::kDoubleWord, false, 0},
        {"TC", Form::kDoubleWord, false, 0},  {"CC", Form::kDoubleWord, false, 0},
        {"DM", Form::kWord, false, 0},        {"EM", Form::kWord, false, 0},
        {"FM", Form::kWord, false, 0},        {"ZF", Form::kWord, false, 0},
        {"TM", Form::kWord, false, 0},        {"CM", Form::kWord, false, 0},
        {"W", Form::kWord, true, 0},          {"VM", Form::kWord, false, 0},
        {"Z", Form::kDoubleWord, false, 0},   {"AT", Form::kDoubleWord, false, 0},
        {"CTH", Form::kDoubleWord, false, 0},
    };
    const Kind* best = nullptr;
    for (const Kind& kind : kinds) {
      std::string name = kind.name;
      if (text.compare(0, name.size(), name) == 0 &&
          (best == nullptr || name.size() > std::string(best->name).size())) {
        best = &kind;
      }
    }
    if (best != nullptr) *nameLength = std::string(best->name).size();
    return best;
  }

  static bool Number(const std::string& digits, bool hex, uint32_t* out) {
    if (digits.empty()) return false;
    uint64_t value = 0;
    for (char c : digits) {
      int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      value = value * (hex ? 16 : 10) + digit;
      if (value > 0xFFFFFFFFu) return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
  }

  static std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
      size_t space = text.find(' ', from);
      fields.push_back(text.substr(from, space - from));
      if (space == std::string::npos) return fields;
      from = space + 1;
    }
  }

  // "DM00100.U" or "R01200.U": the device kind and number; relays keep their suffix digits in
  // *bit when `bitInSuffix` (a set or reset of one relay), else the suffix must name bit 0.
  static bool Address(const std::string& text, const Kind** kind, uint32_t* number, uint32_t* bit,
                      bool bitInSuffix) {
    size_t nameLength = 0;
    *kind = KindOf(text, &nameLength);
    if (*kind == nullptr) return false;
    std::string digits = text.substr(nameLength);
    int suffix = (*kind)->suffix;
    if (suffix > 0) {
      if (digits.size() <= static_cast<size_t>(suffix)) return false;
      std::string bitText = digits.substr(digits.size() - suffix);
      digits.resize(digits.size() - suffix);
      if (!Number(bitText, (*kind)->hex, bit)) return false;
      if (!bitInSuffix && *bit != 0) return false;
      if (*bit > 15) return false;
    }
    return Number(digits, (*kind)->hex, number);
  }

  static std::string Element(Form form, uint32_t value) {
    char text[32];
    if (form == Form::kWord) {
      std::snprintf(text, sizeof text, "%05u", value & 0xFFFF);
    } else if (form == Form::kDoubleWord) {
      std::snprintf(text, sizeof text, "%010u", value);
    } else {
      std::snprintf(text, sizeof text, "%c,%010u,%010u", value != 0 ? '1' : '0', 0u, 0u);
    }
    return text;
  }

  bool Handle(const std::string& request, std::string* reply) {
    if (request.empty() || request.back() != '\r') return false;
    std::vector<std::string> fields = Split(request.substr(0, request.size() - 1));
    const std::string& command = fields[0];
    if ((command == "ST" || command == "RS") && fields.size() == 2) {
      return SetReset(command == "ST", fields[1], reply);
    }
    if ((command != "RDS" && command != "WRS") || fields.size() < 3) return false;
    size_t dot = fields[1].find('.');
    if (dot == std::string::npos || dot + 2 != fields[1].size()) return false;
    const Kind* kind;
    uint32_t number;
    uint32_t bit = 0;
    if (!Address(fields[1].substr(0, dot), &kind, &number, &bit, false)) return false;
    if (fields[1][dot + 1] != (kind->form == Form::kWord ? 'U' : 'D')) return false;
    uint32_t count;
    if (!Number(fields[2], false, &count) || count == 0) return false;
    if (command == "RDS") {
      if (fields.size() != 3) return false;
      for (uint32_t k = 0; k < count; ++k) {
        *reply += Element(kind->form, at(kind->name, number + k));
        *reply += k + 1 < count ? " " : "\r\n";
      }
      return true;
    }
    if (fields.size() != 3 + count) return false;
    size_t width = kind->form == Form::kWord ? 5 : 10;
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t value;
      const std::string& text = fields[3 + k];
      if (text.size() != width || !Number(text, false, &value)) return false;
      if (kind->form == Form::kWord && value > 0xFFFF) return false;
      at(kind->name, number + k) = value;
    }
    *reply = "OK\r\n";
    return true;
  }

  bool SetReset(bool on, const std::string& address, std::string* reply) {
    const Kind* kind;
    uint32_t number;
    uint32_t bit = 0;
    if (!Address(address, &kind, &number, &bit, true)) return false;
    if (kind->form == Form::kContact) {
      at(kind->name, number) = on ? 1 : 0;
    } else if (kind->suffix > 0) {
      uint32_t& word = at(kind->name, number);
      word = on ? word | 1u << bit : word & ~(1u << bit);
    } else {
      return false;
    }
    *reply = "OK\r\n";
    return true;
  }

  std::map<std::pair<std::string, uint32_t>, uint32_t> values_;
  int answered_ = 0;
};

}  // namespace velmo::testing

#endif  // VELMO_TESTS_UNIT_SERVICES_DEVICE_MEMORY_H_
