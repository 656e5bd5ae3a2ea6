// Runs velmo-host as a child process for the end-to-end tests: its arguments in, its exit code,
// standard output and standard error out, within a time limit after which it is killed. Also a
// reader of the flat JSON objects that velmo-host prints, one per line.
#ifndef VELMO_TESTS_E2E_HOST_PROCESS_H_
#define VELMO_TESTS_E2E_HOST_PROCESS_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit by itself within the limit.
  std::string out;
  std::string err;
};

// Runs `program` with `args` (without the program name) and waits at most `limitMs`.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         int limitMs = 60000);

// One value of a flat JSON object: strings unescaped, everything else as written.
struct JsonValue {
  bool isString = false;
  std::string text;
};
using JsonObject = std::map<std::string, JsonValue>;

// A flat object ({"a":1,"b":"x","c":null}); none when `line` is not one.
std::optional<JsonObject> ParseJsonObject(const std::string& line);

std::vector<std::string> Lines(const std::string& text);

}  // namespace e2e

#endif  // VELMO_TESTS_E2E_HOST_PROCESS_H_
