/*
 * Builds the JSON object by appending its members in a fixed order; the outcome's ok flag decides
 * whether the value and kind are taken from it or replaced.
 */
#include "host/cli/tag_json.h"

#include "driver/status_codes.h"

namespace velmohost {

std::string TagJson(const TagOutcome& outcome) {
  std::string json = "{";
  // The comma can follow directly because the tag member is written in every case.
  if (outcome.cycle > 0) json += "\"cycle\":" + std::to_string(outcome.cycle) + ",";
  json += "\"tag\":" + JsonString(outcome.tag);
  json += ",\"address\":" + JsonString(outcome.address);
  json += ",\"station\":" + JsonString(outcome.station);
  json += ",\"header\":" + JsonString(outcome.header);
  json += ",\"item\":" + JsonString(outcome.item);
  json += ",\"type\":" + JsonString(outcome.type);
  // Inserted without JsonString, since the value is already JSON text; quoting it again would turn
  // numbers into strings.
  json += ",\"value\":" + (outcome.ok ? outcome.value.json : std::string("null"));
  json += ",\"kind\":" + JsonString(outcome.ok ? outcome.value.kind : std::string("none"));
  json += std::string(",\"ok\":") + (outcome.ok ? "true" : "false");
  json += ",\"status\":" + std::to_string(outcome.status);
  json += ",\"finishStatus\":" + std::to_string(outcome.finishStatus);
  // A failure with status 0 gets its own name and text; looking up 0 would label it a success.
  bool silentFailure = !outcome.ok && outcome.status == 0;
  json += ",\"statusName\":" + JsonString(silentFailure ? "failed" : StatusName(outcome.status));
  json += ",\"statusText\":" + JsonString(silentFailure
                                              ? "failed without a status code (see the trace log)"
                                              : velmo::StatusText(outcome.status));
  return json + "}";
}

}  // namespace velmohost
