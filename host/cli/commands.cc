/*
 * Runs the read and write commands on a driver session and reports how they went. Both take the
 * header from the first operand, convert the texts to the host's string type, make one session
 * call and turn its CallResult into an exit code. Bad input is refused before the read or write
 * call is made, so exit code 2 means that no transfer was started. Results go to context.out and
 * messages about failures to context.err.
 */
#include "host/cli/commands.h"

#include <algorithm>

#include "host/cli/command_line.h"
#include "host/cli/item_values.h"
#include "host/cli/tag_json.h"

namespace velmohost {
namespace {

// Owns the converted strings. The session passes pointers into them to the driver, so they must
// stay alive and unchanged during the call.
struct Texts {
  HostString station;
  HostString header;
  std::vector<HostString> items;
};

// Stops at the first text that cannot be converted and prints it; `texts` may then be partly
// filled and must not be used.
bool Widen(const CommandContext& context, const std::string& header,
           const std::vector<std::string>& items, Texts* texts) {
  auto refuse = [&](const std::string& text) {
    std::fprintf(context.err, "velmo-host: '%s' is not valid UTF-8 text\n", text.c_str());
    return false;
  };
  if (!Utf8ToHost(context.station, &texts->station)) return refuse(context.station);
  if (!Utf8ToHost(header, &texts->header)) return refuse(header);
  texts->items.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (!Utf8ToHost(items[i], &texts->items[i])) return refuse(items[i]);
  }
  return true;
}

std::string Where(const CommandContext& context, const std::string& header) {
  return header + " at " + context.station + " over " + context.transport;
}

}  // namespace

// Needs at least the header in `operands`; the command line parser has already required an item as
// well.
int RunRead(const CommandContext& context, const std::vector<std::string>& operands) {
  const std::string& header = operands[0];
  std::vector<std::string> items(operands.begin() + 1, operands.end());
  Texts texts;
  if (!Widen(context, header, items, &texts)) return kExitBadInput;
  std::vector<ValueRecord> values;
  // Sizes `values` to the item count, so values[i] belongs to items[i] below.
  CallResult result = context.session->ReadGroup(texts.station, texts.header, texts.items, &values);
  if (context.json) {
    // Prints one object per item even when the read failed. The group has a single result, so the
    // objects share the same status.
    for (size_t i = 0; i < items.size(); ++i) {
      TagOutcome outcome;
      outcome.tag = items[i];
      outcome.address = header + " " + items[i];
      outcome.station = context.station;
      outcome.header = header;
      outcome.item = items[i];
      outcome.type = DataTypeOf(header, items[i]);
      outcome.ok = result.ok;
      // Left unset after a failure, so that an unread record is not shown as a reading.
      if (result.ok) outcome.value = ShowValue(values[i]);
      outcome.status = result.status;
      outcome.finishStatus = result.finishStatus;
      std::fprintf(context.out, "%s\n", TagJson(outcome).c_str());
    }
  } else if (result.ok) {
    std::fprintf(context.out, "read %s: ok\n", Where(context, header).c_str());
    // A first pass finds the widest entries and the second pads to them: with items "0" and
    // "20:String(16)" the item column is 13 characters wide.
    size_t itemWidth = 4;
    size_t typeWidth = 4;
    for (const std::string& item : items) {
      itemWidth = std::max(itemWidth, item.size());
      typeWidth = std::max(typeWidth, DataTypeOf(header, item).size());
    }
    for (size_t i = 0; i < items.size(); ++i) {
      std::string type = DataTypeOf(header, items[i]);
      std::fprintf(context.out, "  %-*s  %-*s  %s\n", static_cast<int>(itemWidth), items[i].c_str(),
                   static_cast<int>(typeWidth), type.c_str(), ShowValue(values[i]).text.c_str());
    }
  }
  // Applies to both output forms; with JSON the message stays out of the object stream because it
  // goes to context.err.
  if (!result.ok) {
    std::fprintf(context.err, "velmo-host: read %s failed: %s\n", Where(context, header).c_str(),
                 DescribeFailure(result).c_str());
    return kExitCallFailed;
  }
  return kExitOk;
}

int RunWrite(const CommandContext& context, const std::vector<std::string>& operands) {
  const std::string& header = operands[0];
  std::vector<std::string> items;
  std::vector<std::string> valueTexts;
  for (size_t i = 1; i < operands.size(); ++i) {
    // Only the first equals sign separates, so "0:String(8)=a=b" writes "a=b". Position 0 is
    // refused because no item would be left, while an empty value passes on to ParseWriteValue.
    size_t equals = operands[i].find('=');
    if (equals == std::string::npos || equals == 0) {
      std::fprintf(context.err, "velmo-host: '%s' is not ITEM=VALUE (such as 0:Int16=-5)\n",
                   operands[i].c_str());
      return kExitBadInput;
    }
    items.push_back(operands[i].substr(0, equals));
    valueTexts.push_back(operands[i].substr(equals + 1));
  }
  Texts texts;
  if (!Widen(context, header, items, &texts)) return kExitBadInput;
  std::vector<WriteValue> writeValues(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    HostString typeName;
    Utf8ToHost(TypeNameOf(items[i]), &typeName);
    // The driver itself says which kind of value the type takes, so no second list of types is
    // kept here.
    int32_t kind = context.session->ValueKindOfType(typeName);
    std::string reason;
    // The values are parsed in full before the session call: if the third of three is bad, the
    // first two are not written either.
    if (!ParseWriteValue(kind, valueTexts[i], &writeValues[i], &reason)) {
      std::fprintf(context.err, "velmo-host: the value of %s %s: %s\n", header.c_str(),
                   items[i].c_str(), reason.c_str());
      return kExitBadInput;
    }
  }
  std::vector<ValueRecord> records(items.size());
  for (size_t i = 0; i < items.size(); ++i) FillRecord(writeValues[i], &records[i]);
  // Two or more items need the group call, because the item call below passes only the first; a
  // single item uses it only when --group was given.
  bool asGroup = context.group || items.size() > 1;
  CallResult result =
      asGroup
          ? context.session->WriteGroup(texts.station, texts.header, texts.items, &records)
          : context.session->WriteItem(texts.station, texts.header, texts.items[0], &records[0]);
  std::string what = asGroup ? "group write of " + std::to_string(items.size()) + " items to "
                             : "write of " + items[0] + " to ";
  if (!result.ok) {
    std::fprintf(context.err, "velmo-host: %s%s failed: %s\n", what.c_str(),
                 Where(context, header).c_str(), DescribeFailure(result).c_str());
    return kExitCallFailed;
  }
  std::fprintf(context.out, "%s%s: ok\n", what.c_str(), Where(context, header).c_str());
  return kExitOk;
}

}  // namespace velmohost
