// One tag's outcome as one line of JSON, the form that `read --json` and `scan --json` print:
// {"cycle":1,"tag":...,"address":...,"station":...,"header":...,"item":...,"type":...,
//  "value":...,"kind":...,"ok":true,"status":0,"finishStatus":0,"statusName":"ok",
//  "statusText":"success"}. The name and text are those of "status".
// "cycle" only in a scan; a failed call gives the value null and the kind "none".
#ifndef VELMO_HOST_CLI_TAG_JSON_H_
#define VELMO_HOST_CLI_TAG_JSON_H_

#include <cstdint>
#include <string>

#include "host/cli/driver_session.h"
#include "host/cli/item_values.h"

namespace velmohost {

struct TagOutcome {
  int cycle = 0;  // 0: not part of a scan.
  std::string tag;
  std::string address;
  std::string station;
  std::string header;
  std::string item;
  std::string type;
  bool ok = false;  // The call succeeded; `value` is what it read.
  ShownValue value;
  int32_t status = 0;
  int32_t finishStatus = 0;
};

// The line without its newline.
std::string TagJson(const TagOutcome& outcome);

}  // namespace velmohost

#endif  // VELMO_HOST_CLI_TAG_JSON_H_
