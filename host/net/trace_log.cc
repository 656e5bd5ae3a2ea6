/*
 * Turns lines of host text into time-stamped UTF-8 and writes them to a chosen file or, without
 * one, to stderr. Write formats first and then takes the mutex that SetFile also holds while it
 * swaps files, so the file cannot be closed in the middle of a line. FormatTraceLine joins
 * surrogate pairs into code points and passes each result to the escaper or the UTF-8 encoder, so
 * line breaks inside the text cannot split an entry.
 */
#include "host/net/trace_log.h"

#include <cstdint>

namespace hostnet {
namespace {

// Digits come out lowest first and are pushed back in reverse after the zero padding: 7 at width 3
// gives 007. The value must not be negative; 0 still yields one digit.
void AppendDigits(std::string* out, int64_t value, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 20);
  for (int i = n; i < width; ++i) out->push_back('0');
  while (n > 0) out->push_back(digits[--n]);
}

void AppendTimeStamp(std::string* out, std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto ms = floor<milliseconds>(when);
  // floor, unlike a duration cast, rounds towards the past, so the time of day left after taking
  // off the day is never negative, even before 1970.
  auto day = floor<days>(ms);
  year_month_day date(day);
  hh_mm_ss time(ms - day);
  AppendDigits(out, static_cast<int>(date.year()), 4);
  out->push_back('-');
  AppendDigits(out, static_cast<unsigned>(date.month()), 2);
  out->push_back('-');
  AppendDigits(out, static_cast<unsigned>(date.day()), 2);
  out->push_back('T');
  AppendDigits(out, time.hours().count(), 2);
  out->push_back(':');
  AppendDigits(out, time.minutes().count(), 2);
  out->push_back(':');
  AppendDigits(out, time.seconds().count(), 2);
  out->push_back('.');
  AppendDigits(out, time.subseconds().count(), 3);
  out->push_back('Z');
}

void AppendHex(std::string* out, const char* prefix, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out->push_back(kHex[(value >> shift) & 0xF]);
}

bool IsEscaped(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void AppendEscaped(std::string* out, uint32_t c) {
  switch (c) {
    case '\r':
      *out += "\\r";
      return;
    case '\n':
      *out += "\\n";
      return;
    case '\t':
      *out += "\\t";
      return;
  }
  if (c <= 0x7F) {
    AppendHex(out, "\\x", c, 2);
  } else {
    AppendHex(out, "\\u", c, 4);
  }
}

void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For example, 0x20AC gives E2 82 AC.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

TraceLog::~TraceLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TraceLog::SetFile(const char* path) {
  std::FILE* opened = nullptr;
  if (path != nullptr && path[0] != '\0') {
    // Opened before the old file is given up, so a failure leaves the trace going where it went
    // before.
    opened = std::fopen(path, "a");
    if (opened == nullptr) return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = opened;
  return true;
}

void TraceLog::Write(velmo::HostStringView line) {
  std::string text = FormatTraceLine(std::chrono::system_clock::now(), line);
  text.push_back('\n');
  std::lock_guard<std::mutex> lock(mutex_);
  std::FILE* out = file_ != nullptr ? file_ : stderr;
  std::fwrite(text.data(), 1, text.size(), out);
  // Flushed after each line, so that lines already written are not lost in the stream's buffer if
  // the process crashes.
  std::fflush(out);
}

std::string FormatTraceLine(std::chrono::system_clock::time_point when,
                            velmo::HostStringView line) {
  std::string text;
  text.reserve(32 + line.size());
  AppendTimeStamp(&text, when);
  text.push_back(' ');
  for (size_t i = 0; i < line.size(); ++i) {
    uint32_t c = line[i];
    if (IsHighSurrogate(c) && i + 1 < line.size() && IsLowSurrogate(line[i + 1])) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(line[i + 1]) - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // Half a pair on its own has no valid UTF-8 form.
      c = kReplacementCharacter;
    }
    if (IsEscaped(c)) {
      AppendEscaped(&text, c);
    } else {
      AppendUtf8(&text, c);
    }
  }
  return text;
}

}  // namespace hostnet
