/*
 * Starts a Windows program under wine as a child process, waits for it within a time limit, and
 * hands back its exit code, output and trace as strings. RunVelmoHost builds the command line and
 * environment, spawns the child in a fresh folder, polls it, then reads the files it left before
 * removing that folder. Separately, ParseJsonLines turns captured output into flat string maps
 * through a small hand-written parser whose helpers share one index into the line. Failures are
 * reported through return values and the fields of HostRun, which Describe lays out as text.
 */
#include "tests/windows/wine_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace winetest {
namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string result = text.str();
  // The Windows C library writes text files and pipes with CR LF.
  std::string lines;
  lines.reserve(result.size());
  for (size_t i = 0; i < result.size(); ++i) {
    // Only a CR directly before an LF is dropped, so "a\r\r\nb" becomes "a\r\nb" and a lone CR
    // stays.
    if (result[i] == '\r' && i + 1 < result.size() && result[i + 1] == '\n') continue;
    lines.push_back(result[i]);
  }
  return lines;
}

// The caller's environment with wine's settings: the build tree's prefix, no debug output, and
// no prompt to install the .NET or HTML runtimes.
std::vector<std::string> WineEnvironment() {
  const std::map<std::string, std::string> settings = {
      {"WINEPREFIX", VELMO_WINEPREFIX},
      {"WINEARCH", "win32"},
      {"WINEDEBUG", "-all"},
      {"WINEDLLOVERRIDES", "mscoree,mshtml="},
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    // An inherited entry with the name of a setting is left out, so that no name occurs twice:
    // "WINEARCH=win64" is cut to "WINEARCH", found in the map and skipped.
    if (!settings.contains(text.substr(0, text.find('=')))) environment.push_back(text);
  }
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return environment;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged while the
// result is in use. The closing null marks the end of the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// ParseString passes at most 0xFFFF, which fits the 16 payload bits of the three-byte form. For
// example, 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void SkipBlanks(const std::string& s, size_t* i) {
  while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t')) ++*i;
}

// A JSON string at s[*i] (its opening quote), decoded into *out.
bool ParseString(const std::string& s, size_t* i, std::string* out) {
  // On success *i ends just past the closing quote; on failure *i and *out may already have moved
  // on.
  if (*i >= s.size() || s[*i] != '"') return false;
  ++*i;
  while (*i < s.size()) {
    char c = s[(*i)++];
    if (c == '"') return true;
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (*i >= s.size()) return false;
    char e = s[(*i)++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out->push_back(e);
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'u': {
        // Checked once for all four digits, so the loop below can index freely.
        if (*i + 4 > s.size()) return false;
        uint32_t unit = 0;
        for (int k = 0; k < 4; ++k) {
          char h = s[(*i)++];
          // Each digit shifts the earlier ones up by four bits: "20ac" grows as 0x2, 0x20, 0x20A,
          // 0x20AC.
          unit <<= 4;
          if (h >= '0' && h <= '9') {
            unit |= static_cast<uint32_t>(h - '0');
          } else if (h >= 'a' && h <= 'f') {
            unit |= static_cast<uint32_t>(h - 'a' + 10);
          } else if (h >= 'A' && h <= 'F') {
            unit |= static_cast<uint32_t>(h - 'A' + 10);
          } else {
            return false;
          }
        }
        AppendUtf8(unit, out);
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// At least one member is needed, so "{}" is refused. With a repeated key the last value wins, and
// text after the closing brace is not looked at.
bool ParseObject(const std::string& line, JsonObject* object) {
  size_t i = 0;
  SkipBlanks(line, &i);
  if (i >= line.size() || line[i++] != '{') return false;
  while (true) {
    SkipBlanks(line, &i);
    std::string key;
    if (!ParseString(line, &i, &key)) return false;
    SkipBlanks(line, &i);
    if (i >= line.size() || line[i++] != ':') return false;
    SkipBlanks(line, &i);
    std::string value;
    // An unquoted value runs up to the next comma or brace, so arrays and nested objects are not
    // supported. Both null and "null" end up as the same text.
    if (i < line.size() && line[i] == '"') {
      if (!ParseString(line, &i, &value)) return false;
    } else {
      while (i < line.size() && line[i] != ',' && line[i] != '}') value.push_back(line[i++]);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      if (value.empty()) return false;
    }
    (*object)[key] = value;
    SkipBlanks(line, &i);
    if (i >= line.size()) return false;
    char next = line[i++];
    if (next == '}') return true;
    if (next != ',') return false;
  }
}

}  // namespace

HostRun RunVelmoHost(const std::vector<std::string>& args, int timeoutSeconds) {
  namespace fs = std::filesystem;
  HostRun run;
  fs::create_directories(VELMO_RUNS_DIR);
  std::string folderTemplate = std::string(VELMO_RUNS_DIR) + "/run-XXXXXX";
  // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards. On
  // failure the caller gets a run with `started` still false.
  if (mkdtemp(folderTemplate.data()) == nullptr) return run;
  const fs::path folder = folderTemplate;
  const std::string outPath = (folder / "out.txt").string();
  const std::string errPath = (folder / "err.txt").string();

  std::vector<std::string> command = {VELMO_WINE, VELMO_HOST_EXE};
  command.insert(command.end(), args.begin(), args.end());
  command.insert(command.end(), {"--trace", "trace.log"});
  std::vector<std::string> environment = WineEnvironment();
  std::vector<char*> argv = Pointers(command);
  std::vector<char*> envp = Pointers(environment);

  // Output goes to files, not pipes: wine's own servers outlive the run and would hold a pipe
  // open. The run gets a process group of its own, so that a hung run is killed whole.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added. This one makes the relative name trace.log land
  // in the run's folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which the kill(-pid) below relies
  // on.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  if (failed == 0) {
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    // With WNOHANG, waitpid gives 0 as long as the child is still running.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-pid, SIGKILL);
        // The killed child must still be waited for, or it would stay behind as a zombie.
        waitpid(pid, &status, 0);
        run.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After a time-out or death by a signal, exitCode keeps its initial -1.
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  // The files must be read before the folder is removed.
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  run.trace = ReadText(folder / "trace.log");
  // With an error code, remove_all does not throw on failure; a leftover folder does not spoil the
  // result.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return run;
}

std::string Describe(const HostRun& run) {
  std::ostringstream text;
  text << (run.started ? "" : "wine could not be started (" VELMO_WINE ")\n")
       << (run.timedOut ? "killed after the time-out\n" : "") << "exit code " << run.exitCode
       << "\n--- standard output\n"
       << run.out << "--- standard error\n"
       << run.err << "--- trace log\n"
       << run.trace;
  return text.str();
}

bool ParseJsonLines(const std::string& text, std::vector<JsonObject>* objects) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Lines without a brace, such as plain messages, are skipped. A line with a brace anywhere
    // must parse as an object, or the call fails, with the objects of earlier lines already
    // appended.
    if (line.find('{') == std::string::npos) continue;
    JsonObject object;
    if (!ParseObject(line, &object)) return false;
    objects->push_back(std::move(object));
  }
  return true;
}

}  // namespace winetest
