/*
 * Turns the program's arguments into a CommandLine record, or into a sentence that says why they
 * were refused. One pass from left to right sorts them into the command word, operands and
 * options, so options may stand before, between or after the operands. Checks that depend on the
 * command wait until that pass is over, because an option can come before the command it belongs
 * to. The record is built locally and handed over only on success, so a refused command line
 * leaves the caller's record as it was.
 */
#include "host/cli/command_line.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace velmohost {

// The limits and defaults quoted here are plain text. They must be kept in step by hand with the
// bounds in ParseCommandLine, the initialisers of CommandLine and the kExit constants.
const char kUsage[] =
    "velmo-host: reads, writes and scans controller tags through the VELMO driver.\n"
    "\n"
    "Usage:\n"
    "  velmo-host read  [options] HEADER ITEM...          read one group\n"
    "  velmo-host write [options] HEADER ITEM=VALUE...    write one item, or a group of items\n"
    "  velmo-host scan  [options] TAG_LIST                scan a tag list every interval\n"
    "  velmo-host --help\n"
    "\n"
    "Options:\n"
    "  --station ADDR[:PORT]  the controller; without it velmo-host starts the embedded\n"
    "                         simulator on 127.0.0.1 and uses it\n"
    "  --tcp, --udp           the transport (default TCP)\n"
    "  --timeout MS           reply time-out in milliseconds, 0 to 65535; 0 selects 1000\n"
    "                         (default 1000)\n"
    "  --trace FILE|-         append the driver's trace log to FILE, or write it to standard\n"
    "                         error with - (the default)\n"
    "  --driver PATH          the driver library (default: libvelmo.so, on Windows velmo.dll,\n"
    "                         next to velmo-host)\n"
    "  --json                 read, scan: one JSON object per tag, one per line\n"
    "  --cycles N             scan: number of cycles, 0 until interrupted (default 10)\n"
    "  --interval MS          scan: from the start of one cycle to the next (default 1000)\n"
    "  --group                write: a group write even for a single item\n"
    "\n"
    "HEADER and ITEM follow the driver's address syntax (DM100 and 2:Int32); a tag list holds\n"
    "one tag per line: NAME ADDRESS [STATION], with full tag addresses such as DM102:Int32.\n"
    "\n"
    "Examples:\n"
    "  velmo-host read DM0 0 1:Int16 8:Float32 20:String(16)\n"
    "  velmo-host write DM100 0:Int16=-5 2:Float32=1.5\n"
    "  velmo-host scan examples/plant.tags --cycles 5 --interval 500\n"
    "\n"
    "Exit status: 0 success, 1 a driver call failed, 2 bad command line or input, 3 the driver\n"
    "library, the trace file or the simulator could not be set up.\n";

namespace {

// Reads a whole decimal number from 0 to `most`, or gives nothing.
std::optional<int64_t> NumberOf(std::string_view text, int64_t most) {
  int64_t value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing `end` with the end of the text refuses trailing characters: "12x" stops at the x. An
  // empty text and a number too large for 64 bits are reported through `failure`, while "-1"
  // parses and is refused by the sign test.
  if (failure != std::errc() || end != text.data() + text.size() || value < 0 || value > most) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error) {
  CommandLine parsed;
  // Needed because parsed.command starts as kHelp, which does not tell whether a command word has
  // been seen.
  bool haveCommand = false;
  // Records that --cycles or --interval was given; the values alone cannot show it, since a user
  // may type the default.
  bool scanOption = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Only two dashes make an option, so a word such as "-5" counts as the command or an operand.
    if (arg.size() < 2 || arg.substr(0, 2) != "--") {
      if (!haveCommand) {
        if (arg == "read") {
          parsed.command = Command::kRead;
        } else if (arg == "write") {
          parsed.command = Command::kWrite;
        } else if (arg == "scan") {
          parsed.command = Command::kScan;
        } else {
          *error = "unknown command '" + std::string(arg) + "' (read, write or scan)";
          return false;
        }
        haveCommand = true;
      } else {
        parsed.operands.emplace_back(arg);
      }
      continue;
    }
    std::string name(arg);
    std::optional<std::string> inlineValue;
    // Splits at the first equals sign: "--timeout=500" gives the name "--timeout" and the value
    // "500". The optional keeps "--trace=", an empty value, apart from "--trace", where the value
    // is the next argument. The value must be copied before the name is cut.
    if (size_t equals = name.find('='); equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    auto flag = [&]() {
      if (inlineValue) *error = "the option " + name + " takes no value";
      return !inlineValue;
    };
    // Without an inline value this takes the next argument as it stands, even one that starts with
    // dashes, and advances i so that the loop does not read it again as an operand.
    auto value = [&](std::string* out) {
      if (inlineValue) {
        *out = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        *error = "the option " + name + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    auto number = [&](int64_t most, int64_t* out) {
      std::string text;
      if (!value(&text)) return false;
      std::optional<int64_t> parsedNumber = NumberOf(text, most);
      if (!parsedNumber) {
        *error = "the option " + name + " needs a number from 0 to " + std::to_string(most) +
                 ", not '" + text + "'";
        return false;
      }
      *out = *parsedNumber;
      return true;
    };
    int64_t n = 0;
    // Help wins at once: arguments after it are not examined, and what was gathered before it is
    // dropped for a default record, whose command is kHelp. An error in an earlier argument has
    // already ended the parse.
    if (name == "--help") {
      if (!flag()) return false;
      *line = CommandLine{};
      return true;
    } else if (name == "--tcp" || name == "--udp") {
      if (!flag()) return false;
      // When both transports are given, the last one counts.
      parsed.tcp = name == "--tcp";
    } else if (name == "--json") {
      if (!flag()) return false;
      parsed.json = true;
    } else if (name == "--group") {
      if (!flag()) return false;
      parsed.group = true;
    } else if (name == "--station") {
      if (!value(&parsed.station)) return false;
      // An empty address has to be refused here, because an empty station in the result selects
      // the embedded simulator.
      if (parsed.station.empty()) {
        *error = "the option --station needs an address";
        return false;
      }
    } else if (name == "--driver") {
      if (!value(&parsed.driver)) return false;
      // Likewise, an empty path would be taken as the request for the default library.
      if (parsed.driver.empty()) {
        *error = "the option --driver needs a path";
        return false;
      }
    } else if (name == "--trace") {
      if (!value(&parsed.trace)) return false;
      if (parsed.trace.empty()) {
        *error = "the option --trace needs a file name, or - for standard error";
        return false;
      }
      parsed.traceSet = true;
    } else if (name == "--timeout") {
      // The bound is the largest uint16_t, so the cast below cannot lose digits.
      if (!number(65535, &n)) return false;
      parsed.timeoutMs = static_cast<uint16_t>(n);
    } else if (name == "--cycles") {
      if (!number(1000000000, &n)) return false;
      parsed.cycles = static_cast<int>(n);
      scanOption = true;
    } else if (name == "--interval") {
      // The bound is one day in milliseconds, 24 * 60 * 60 * 1000, which fits a 32-bit int.
      if (!number(86400000, &n)) return false;
      parsed.intervalMs = static_cast<int>(n);
      scanOption = true;
    } else {
      *error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  if (!haveCommand) {
    *error = "no command given (read, write or scan)";
    return false;
  }
  // The header is the first operand, so a read or write with one item has two.
  switch (parsed.command) {
    case Command::kRead:
      if (parsed.operands.size() < 2) {
        *error = "read needs a header and at least one item: read DM100 0 1:Int16";
        return false;
      }
      break;
    case Command::kWrite:
      if (parsed.operands.size() < 2) {
        *error = "write needs a header and at least one ITEM=VALUE: write DM100 0:Int16=-5";
        return false;
      }
      break;
    case Command::kScan:
      if (parsed.operands.size() != 1) {
        *error = "scan needs exactly one tag list file";
        return false;
      }
      break;
    // Not reached from the loop above, where --help returns early and a command word sets another
    // value; the case completes the switch over the enum.
    case Command::kHelp:
      break;
  }
  if (parsed.json && parsed.command == Command::kWrite) {
    *error = "--json applies to read and scan";
    return false;
  }
  // Tested after the loop so that "--cycles 5 scan LIST" is accepted and "read --cycles 5 DM0 0"
  // is refused.
  if (scanOption && parsed.command != Command::kScan) {
    *error = "--cycles and --interval apply to scan";
    return false;
  }
  if (parsed.group && parsed.command != Command::kWrite) {
    *error = "--group applies to write";
    return false;
  }
  *line = std::move(parsed);
  return true;
}

}  // namespace velmohost
