/*
 * Turns a tag list into entries in file order. ReadTagList loads the file under a size limit and
 * hands the text to ParseTagList, which splits it into lines, checks each one and stops at the
 * first bad one. The caller's vector is replaced only when the whole list is good, so a failure
 * leaves it as it was.
 */
#include "host/cli/tag_list.h"

#include <fstream>
#include <map>
#include <sstream>

#include "host/cli/text_conversion.h"

namespace velmohost {
namespace {

// 16 * 1048576 = 16777216 bytes; a file of exactly this size is still accepted.
constexpr std::streamoff kMaxFileBytes = 16 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of one line up to a field that begins with '#'.
std::vector<std::string_view> FieldsOf(std::string_view line) {
  // The views point into the caller's text and are valid only as long as it is.
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // A '#' inside a field does not start a comment: "A#1 X #note" gives the fields "A#1" and "X".
    if (i == line.size() || line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool IsPrintable(std::string_view field) {
  for (char c : field) {
    // The cast matters where char is signed: bytes from 0x80 up, parts of UTF-8 characters, would
    // otherwise be negative and count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool ParseTagList(std::string_view contents, const std::string& fileName,
                  std::vector<TagEntry>* tags, std::string* error) {
  // Some editors put this mark first; left in place it would become part of the first tag's name.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (contents.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    contents.remove_prefix(kByteOrderMark.size());
  }
  std::vector<TagEntry> parsed;
  // Maps each name to the line that first used it, for the duplicate message.
  std::map<std::string, int, std::less<>> lineOfName;
  int lineNumber = 0;
  while (!contents.empty()) {
    ++lineNumber;
    size_t newline = contents.find('\n');
    std::string_view line = contents.substr(0, newline);
    // The last line may lack a newline; then everything left is consumed and the loop ends.
    contents.remove_prefix(newline == std::string_view::npos ? contents.size() : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const std::string& reason) {
      *error = fileName + ":" + std::to_string(lineNumber) + ": " + reason;
      return false;
    };
    std::vector<std::string_view> fields = FieldsOf(line);
    // Blank and comment lines are skipped after being counted, so reported line numbers match the
    // file.
    if (fields.empty()) continue;
    if (fields.size() < 2) return fail("a tag needs a name and a tag address");
    if (fields.size() > 3) {
      return fail("too many fields: a tag is NAME ADDRESS [STATION], '" + std::string(fields[3]) +
                  "' is one too many");
    }
    for (std::string_view field : fields) {
      if (!IsPrintable(field)) return fail("control character in '" + std::string(field) + "'");
      // Converted only as a check; the entry keeps the UTF-8 form.
      HostString text;
      if (!Utf8ToHost(field, &text)) return fail("a field that is not valid UTF-8");
    }
    TagEntry entry;
    entry.name = fields[0];
    entry.address = fields[1];
    if (fields.size() == 3) entry.station = fields[2];
    entry.line = lineNumber;
    // emplace leaves an existing entry alone, so the iterator gives the earlier line. Names
    // differing in case are distinct.
    auto [it, inserted] = lineOfName.emplace(entry.name, lineNumber);
    if (!inserted) {
      return fail("the tag name '" + entry.name + "' is already used on line " +
                  std::to_string(it->second));
    }
    parsed.push_back(std::move(entry));
  }
  if (parsed.empty()) {
    *error = fileName + ": the tag list holds no tags";
    return false;
  }
  *tags = std::move(parsed);
  return true;
}

bool ReadTagList(const std::string& path, std::vector<TagEntry>* tags, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot open the tag list";
    return false;
  }
  std::ostringstream contents;
  char buffer[65536];
  std::streamoff total = 0;
  // The last short block makes read fail yet still delivers bytes, hence the gcount test: 70000
  // bytes arrive as 65536 and 4464.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    total += file.gcount();
    if (total > kMaxFileBytes) {
      *error = path + ": the tag list is larger than 16 MiB";
      return false;
    }
    contents.write(buffer, file.gcount());
  }
  // End of file also ends the loop; only bad() marks a real read error.
  if (file.bad()) {
    *error = path + ": cannot read the tag list";
    return false;
  }
  return ParseTagList(contents.str(), path, tags, error);
}

}  // namespace velmohost
