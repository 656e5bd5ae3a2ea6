/*
 * Turns the simulator's arguments into a CommandLine, or into an error text that names the
 * offending flag. ParseCommandLine walks the arguments once, and a flag that needs a value takes
 * the next argument and passes it to a parser that accepts the whole text or nothing. The fault
 * rate is held back until the walk ends, because it applies to all the fault rules collected.
 */
#include "sim/command_line.h"

#include <charconv>
#include <cstdint>

namespace velmosim {

// States defaults and accepted forms that the parsers apply separately, such as the wave period of
// 10000 ms, so a change to either has to be made in both.
const char kUsage[] =
    "Usage: velmo-sim [--port N] [--tcp-only|--udp-only] [--fault KIND[:ARG][@RANGE]]...\n"
    "                 [--fault-rate P] [--seed S] [--animate DEVICE[:KIND[:ARG]]]...\n"
    "                 [--verbose] [--help]\n"
    "A controller simulator answering host link requests on 127.0.0.1, TCP and UDP on one port.\n"
    "  --port N        port for TCP and UDP (default 8501; 0 picks a free one)\n"
    "  --tcp-only      serve TCP only\n"
    "  --udp-only      serve UDP only\n"
    "  --fault RULE    inject a fault; RULE is KIND[:ARG][@RANGE], KIND[:ARG] one of\n"
    "                    delay:MS    reply after MS ms (default 500)\n"
    "                    noreply     no reply\n"
    "                    error:EN    reply EN, N a digit (default E1); the request is not served\n"
    "                    short:LEN   only the first LEN bytes (default a random length)\n"
    "                    garble:N    N bytes changed, length kept (default 1)\n"
    "                    split:MS    one byte at a time, MS ms apart (default 10)\n"
    "                    late:MS     reply MS ms later, serving on meanwhile (default 2000)\n"
    "                    dup         reply twice\n"
    "                    reset       TCP: reset the connection instead of replying\n"
    "                  @RANGE limits it to requests naming devices of RANGE, e.g. @DM100-199\n"
    "  --fault-rate P  share of requests that get each fault (0 to 1, default 1)\n"
    "  --seed S        seed of the fault draws (default 1)\n"
    "  --animate ANIM  animate a device: DEVICE[:read|timer|wave[:MS]], e.g. DM100:wave:10000\n"
    "  --verbose       log every request and reply to standard error\n"
    "  --help          show this text\n";

namespace {

// Accepts digits only and requires them to fill the text: "80x", an empty text and a leading sign
// are refused. The type sets the range, so 65536 fails as a uint16_t instead of wrapping to 0.
template <typename Number>
std::optional<Number> ParseUnsigned(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// 0 to 1 as digits, an optional point and digits.
std::optional<double> ParseRate(std::string_view text) {
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  // One digit is enough before the point, and nine after it keep the fraction within a 32-bit
  // unsigned. ".5" is refused for its missing whole part, while "1." is accepted as 1.
  if (whole.empty() || whole.size() > 1 || fraction.size() > 9) return std::nullopt;
  std::optional<unsigned> units = ParseUnsigned<unsigned>(whole);
  std::optional<unsigned> parts =
      fraction.empty() ? std::optional<unsigned>(0) : ParseUnsigned<unsigned>(fraction);
  if (!units || !parts) return std::nullopt;
  double rate = *units;
  double scale = 1;
  for (size_t i = 0; i < fraction.size(); ++i) scale *= 10;
  // For "0.25", parts is 25 and two digits make scale 100, which adds 0.25. Counting digits rather
  // than looking at the value keeps leading zeros significant: "0.05" gives 5 / 100.
  rate += *parts / scale;
  if (rate > 1) return std::nullopt;
  return rate;
}

}  // namespace

std::optional<Animation> ParseAnimation(std::string_view text) {
  size_t colon = text.find(':');
  std::optional<DeviceRange> device = ParseDeviceRange(text.substr(0, colon));
  // An animation drives a single device, so a range such as DM100-199 is refused.
  if (!device || device->first != device->last) return std::nullopt;
  Animation animation{device->device, device->first, AnimationKind::kStepPerRead, 1000};
  if (colon == std::string_view::npos) return animation;
  std::string_view rest = text.substr(colon + 1);
  size_t argColon = rest.find(':');
  std::string_view kind = rest.substr(0, argColon);
  if (kind == "read") {
    animation.kind = AnimationKind::kStepPerRead;
  } else if (kind == "timer") {
    animation.kind = AnimationKind::kStepPerInterval;
  } else if (kind == "wave") {
    animation.kind = AnimationKind::kWave;
    // The wave's longer default has to be set before the optional argument is read, so that an
    // explicit period can replace it: "DM100:wave:5000" ends with 5000, "DM100:wave" with 10000.
    animation.periodMs = 10000;
  } else {
    return std::nullopt;
  }
  if (argColon == std::string_view::npos) return animation;
  std::optional<uint32_t> period = ParseUnsigned<uint32_t>(rest.substr(argColon + 1));
  // A colon with nothing after it fails here too, as does a period of zero.
  if (!period || *period == 0) return std::nullopt;
  animation.periodMs = *period;
  return animation;
}

// Expects the arguments without the program's name, since the first one is already read as a flag.
// *error is written only on failure, and the first bad argument ends the parse.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string_view>& args,
                                            std::string* error) {
  CommandLine line;
  std::optional<double> rate;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view flag = args[i];
    // Advances the loop's own index, so the value is not read again as a flag. It takes whatever
    // comes next: in "--port --verbose" the second word becomes the port's text and fails as a
    // number.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // The flag goes last, which is why the messages for missing or bad values end in "after".
    auto fail = [&](std::string_view why) {
      *error = std::string(why) + ": " + std::string(flag);
      return std::nullopt;
    };
    if (flag == "--help") {
      // Parsing goes on, so a bad argument after --help still fails the whole line.
      line.help = true;
    } else if (flag == "--verbose") {
      line.verbose = true;
    } else if (flag == "--tcp-only" || flag == "--udp-only") {
      // Each of the two flags switches the other protocol off, so a second one would leave none to
      // serve. Repeating the same flag is refused as well.
      if (!line.options.tcp || !line.options.udp) return fail("only one of the two may be given");
      (flag == "--tcp-only" ? line.options.udp : line.options.tcp) = false;
    } else if (flag == "--port") {
      std::optional<std::string_view> text = value();
      std::optional<uint16_t> port = text ? ParseUnsigned<uint16_t>(*text) : std::nullopt;
      if (!port) return fail("expected a port number 0-65535 after");
      line.options.port = *port;
    } else if (flag == "--seed") {
      std::optional<std::string_view> text = value();
      std::optional<uint64_t> seed = text ? ParseUnsigned<uint64_t>(*text) : std::nullopt;
      if (!seed) return fail("expected a number after");
      line.options.seed = *seed;
    } else if (flag == "--fault-rate") {
      std::optional<std::string_view> text = value();
      rate = text ? ParseRate(*text) : std::nullopt;
      if (!rate) return fail("expected a rate from 0 to 1 after");
    } else if (flag == "--fault") {
      std::optional<std::string_view> text = value();
      std::optional<FaultRule> rule = text ? ParseFaultRule(*text) : std::nullopt;
      if (!rule) return fail("expected KIND[:ARG][@RANGE] after");
      line.faults.push_back(*rule);
    } else if (flag == "--animate") {
      std::optional<std::string_view> text = value();
      std::optional<Animation> animation = text ? ParseAnimation(*text) : std::nullopt;
      if (!animation) return fail("expected DEVICE[:KIND[:ARG]] after");
      line.animations.push_back(*animation);
    } else {
      return fail("unknown option");
    }
  }
  // Done after the loop so that the rate reaches rules given before and after it. The last rate
  // given wins; without one, each rule keeps the probability it was parsed with.
  if (rate) {
    for (FaultRule& rule : line.faults) rule.probability = *rate;
  }
  return line;
}

}  // namespace velmosim
