// Tag list files for velmo-host's scan: one tag per line, "NAME ADDRESS [STATION]", fields
// separated by blanks or tabs; blank lines and everything from a '#' that begins a field are
// ignored. ADDRESS is a full tag address ("DM103.7:Bit"); STATION, when given, overrides the
// default station for that tag. The file is UTF-8. Pure parsing; thread-safe.
#ifndef VELMO_HOST_CLI_TAG_LIST_H_
#define VELMO_HOST_CLI_TAG_LIST_H_

#include <string>
#include <string_view>
#include <vector>

namespace velmohost {

struct TagEntry {
  std::string name;
  std::string address;
  std::string station;  // Empty: the default station.
  int line = 0;         // 1-based line in the file.
};

// Parses the contents of a tag list; false with "FILE:LINE: reason" in *error for the first bad
// line. A list without tags is an error too.
bool ParseTagList(std::string_view contents, const std::string& fileName,
                  std::vector<TagEntry>* tags, std::string* error);

// Reads and parses the tag list at `path` (at most 16 MiB).
bool ReadTagList(const std::string& path, std::vector<TagEntry>* tags, std::string* error);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_TAG_LIST_H_
