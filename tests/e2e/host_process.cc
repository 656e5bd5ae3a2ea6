/*
 * Captures a child program's two output streams through pipes and reads the flat JSON lines it
 * prints. The child's output is drained with poll in a single loop, so neither stream can fill its
 * pipe and block the child while the other is being read; the exit status is collected after that
 * loop. Parsing is one pass from left to right over a borrowed text with a single position, and a
 * mismatch ends it with an empty optional.
 */
#include "tests/e2e/host_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace e2e {
namespace {

void AppendUtf8(uint32_t code, std::string* out) {
  // Four hex digits give at most 0xFFFF, which fits the three-byte form. U+00FC becomes 0xC0 | 3 =
  // 0xC3, then 0x80 | 0x3C = 0xBC.
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | code >> 6);
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | code >> 12);
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  std::optional<JsonObject> Object() {
    JsonObject object;
    if (!Take('{')) return std::nullopt;
    if (Take('}')) return End(object);
    do {
      std::optional<std::string> key = String();
      if (!key || !Take(':')) return std::nullopt;
      JsonValue value;
      if (Peek() == '"') {
        std::optional<std::string> text = String();
        if (!text) return std::nullopt;
        value = {true, *text};
      } else {
        // A number, true, false or null is kept as written, up to the next comma or brace.
        size_t start = i_;
        while (i_ < text_.size() && text_[i_] != ',' && text_[i_] != '}') ++i_;
        value.text = text_.substr(start, i_ - start);
        if (value.text.empty()) return std::nullopt;
      }
      // A repeated key keeps its last value.
      object[*key] = value;
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return End(object);
  }

 private:
  // The zero at the end of the text equals none of the characters asked for, so callers need no
  // bounds check of their own.
  char Peek() const { return i_ < text_.size() ? text_[i_] : '\0'; }

  // Moves on only when the character matches, so a failed try leaves the position for the next
  // alternative.
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }

  // Anything left behind the closing brace, even a space, makes the line invalid.
  std::optional<JsonObject> End(const JsonObject& object) const {
    if (i_ != text_.size()) return std::nullopt;
    return object;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (i_ < text_.size() && text_[i_] != '"') {
      char c = text_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= text_.size()) return std::nullopt;
      char escaped = text_[i_++];
      switch (escaped) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (i_ + 4 > text_.size()) return std::nullopt;
          AppendUtf8(static_cast<uint32_t>(std::stoul(text_.substr(i_, 4), nullptr, 16)), &out);
          i_ += 4;
          break;
        // Quote, backslash and slash stand for themselves.
        default:
          out += escaped;
      }
    }
    if (!Take('"')) return std::nullopt;
    return out;
  }

  // Borrowed: the text must outlive the reader.
  const std::string& text_;
  size_t i_ = 0;
};

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         int limitMs) {
  ProcessResult result;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0) return result;
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  // Built before the fork. The pointers borrow from `program` and `args`, and execv needs the null
  // at the end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // execv returns only on failure. _exit then leaves without flushing the stdio buffers copied
    // from the parent.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent holds a write end, its reads would never see the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);
  if (child < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  bool timedOut = false;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int k = 0; k < 2; ++k) {
      // Any event counts, not just POLLIN: a hang-up must reach read as well, whose 0 closes the
      // stream.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        // poll skips negative descriptors, and the clean-up below does too.
        fds[k].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal keeps the exit code -1.
  if (!timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

std::optional<JsonObject> ParseJsonObject(const std::string& line) {
  return JsonReader(line).Object();
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace e2e
