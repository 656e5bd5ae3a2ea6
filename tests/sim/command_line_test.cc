/*
 * Checks the simulator's command line, first by parsing options in-process and then by running the
 * executable as a child. The child tests read the port from the first line of its output, talk to
 * it over UDP and judge it by its exit code. The Child helper owns the process and its pipe, so a
 * failed test leaves neither behind.
 */
#include "sim/command_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/sim/loopback_client.h"

// POSIX leaves this declaration to the program; posix_spawn below passes it on as the child's
// environment.
extern char** environ;

namespace velmosim {
namespace {

// Takes the vector by value so that tests can write arguments as a braced list.
std::optional<CommandLine> Parse(std::vector<std::string_view> args, std::string* error) {
  return ParseCommandLine(args, error);
}

// The fault rate comes after both --fault options and still applies to both rules. "W1F" is read
// as hexadecimal, and "T0012" without a kind falls back to one step per read.
TEST(CommandLineTest, ParsesEveryOption) {
  std::string error;
  std::optional<CommandLine> line =
      Parse({"--port", "0", "--udp-only", "--fault", "late:3000@DM100-199", "--fault", "reset",
             "--fault-rate", "0.25", "--seed", "42", "--animate", "W1F:wave:500", "--animate",
             "T0012", "--verbose"},
            &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->options.port, 0);
  EXPECT_FALSE(line->options.tcp);
  EXPECT_TRUE(line->options.udp);
  EXPECT_EQ(line->options.seed, 42u);
  EXPECT_TRUE(line->verbose);
  EXPECT_FALSE(line->help);
  ASSERT_EQ(line->faults.size(), 2u);
  EXPECT_EQ(line->faults[0].kind, FaultKind::kLate);
  EXPECT_EQ(line->faults[0].arg, 3000u);
  EXPECT_EQ(line->faults[1].kind, FaultKind::kReset);
  for (const FaultRule& rule : line->faults) EXPECT_DOUBLE_EQ(rule.probability, 0.25);
  ASSERT_EQ(line->animations.size(), 2u);
  EXPECT_EQ(line->animations[0].device, Device::W);
  EXPECT_EQ(line->animations[0].number, 0x1Fu);
  EXPECT_EQ(line->animations[0].kind, AnimationKind::kWave);
  EXPECT_EQ(line->animations[0].periodMs, 500u);
  EXPECT_EQ(line->animations[1].kind, AnimationKind::kStepPerRead);

  std::optional<CommandLine> defaults = Parse({}, &error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->options.port, 8501);
  EXPECT_TRUE(defaults->options.tcp && defaults->options.udp);
}

// Covers missing, malformed, conflicting and unknown options. 65536 is one past the largest 16-bit
// port. Each refusal must also explain itself in error.
TEST(CommandLineTest, RefusesBadOptions) {
  const std::vector<std::vector<std::string_view>> bad = {
      {"--port"},
      {"--port", "65536"},
      {"--port", "-1"},
      {"--tcp-only", "--udp-only"},
      {"--fault", "bogus"},
      {"--fault-rate", "1.5"},
      {"--fault-rate", "x"},
      {"--seed", "s"},
      {"--animate", "DM100-200"},
      {"--animate", "DM100:spin"},
      {"--animate", "DM100:timer:0"},
      {"--frobnicate"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(Parse(args, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

// The executable as a child process: its stdout pipe, its pid, and a bounded wait for its end.
class Child {
 public:
  // args is a copy held until the constructor ends, so the pointers in argv stay valid during the
  // spawn. They are collected after the insert, which may move the strings.
  explicit Child(std::vector<std::string> args) {
    args.insert(args.begin(), VELMO_SIM_EXECUTABLE);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the dup2 action makes a copy on its
    // standard output without that flag.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held the write end, reading would not see end of file after the child's
    // exit.
    close(out[1]);
    stdout_ = out[0];
  }
  ~Child() {
    // Wait sets pid_ to -1 once the child is reaped. Without this test, kill would get -1, which
    // addresses every process the caller may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }

  // Standard output up to the first LF, within the time-out.
  std::string ReadLine(int timeoutMs = simtest::kReplyTimeoutMs) {
    std::string line;
    pollfd entry{stdout_, POLLIN, 0};
    char c;
    // Reads single bytes so that nothing after the LF is taken from the pipe. End of file or a
    // time-out returns what has arrived so far.
    while (line.find('\n') == std::string::npos && poll(&entry, 1, timeoutMs) > 0 &&
           read(stdout_, &c, 1) == 1) {
      line += c;
    }
    return line;
  }

  // The exit code, or -1 when the child did not exit normally within ten seconds.
  int Wait() {
    // 200 polls with 50 ms between them make the ten seconds.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(50 * 1000);
    }
    return -1;
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// Port 0 lets the system pick a free port, so parallel runs do not collide. The animated device
// steps once per read, hence 1 and then 2, and SIGTERM must lead to a normal exit with code 0.
TEST(VelmoSimTest, ServesUntilTerminated) {
  Child child({"--port", "0", "--udp-only", "--animate", "DM00005"});
  ASSERT_GT(child.pid(), 0);
  std::string line = child.ReadLine();
  const std::string prefix = "velmo-sim listening on 127.0.0.1 port ";
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  int port = std::stoi(line.substr(prefix.size()));
  simtest::UdpClient client(static_cast<uint16_t>(port));
  EXPECT_EQ(client.Ask("RDS DM00005.U 0001\r"), "00001\r\n");
  EXPECT_EQ(client.Ask("RDS DM00005.U 0001\r"), "00002\r\n");
  kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(VelmoSimTest, HelpAndBadOptions) {
  Child help({"--help"});
  EXPECT_TRUE(help.ReadLine().starts_with("Usage: velmo-sim"));
  EXPECT_EQ(help.Wait(), 0);
  Child bad({"--port", "x"});
  EXPECT_EQ(bad.Wait(), 2);
}

}  // namespace
}  // namespace velmosim
