// HideArgument in a process of its own, seen from outside in
// /proc/PID/cmdline as process listings read it; the hand-over line read on
// a pseudo-terminal; the standard descriptors opened at the start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

constexpr char kHelper[] = ZELB_HIDE_ARGUMENT_HELPER;

// The helper started with |args|, killed and reaped on destruction.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(kHelper)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execv(kHelper, argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
    if (pid_ < 0) {
      close(output_);
      throw std::runtime_error("fork failed");
    }
  }
  ~Helper() {
    close(output_);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Waits for the helper's word that it has made its call; false if it
  // ended without it.
  bool WaitUntilHidden() const {
    std::string said;
    char c = 0;
    while (said.size() < 7 && read(output_, &c, 1) == 1) said += c;
    return said == "hidden\n";
  }

  std::string CommandLine() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/cmdline", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// The arguments as /proc/PID/cmdline holds them, each ended by a NUL.
std::string Listed(const std::vector<std::string>& args) {
  std::string listed = std::string(kHelper) + '\0';
  for (const std::string& arg : args) listed += arg + '\0';
  return listed;
}

// Whether |fd| is open on the null device.
bool OnNullDevice(int fd) {
  struct stat null = {};
  struct stat opened = {};
  return stat("/dev/null", &null) == 0 && fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) &&
         opened.st_rdev == null.st_rdev;
}

// Each closed standard descriptor, in every mix, is on the null device
// afterwards, and the file opened next takes none of them; one that is
// open is left as it is.
TEST(ProcessPosixTest, ClosedStandardDescriptorsAreOpenedOnTheNullDevice) {
  for (int closed = 1; closed < 8; ++closed) {
    SCOPED_TRACE(closed);
    const pid_t child = fork();
    if (child == 0) {
      int pipe_ends[2];
      // Each one open on a pipe first, not on the null device.
      if (pipe(pipe_ends) != 0 || dup2(pipe_ends[0], 0) != 0 || dup2(pipe_ends[1], 1) != 1 ||
          dup2(pipe_ends[1], 2) != 2) {
        _exit(2);
      }
      for (int fd = 0; fd < 3; ++fd) {
        if ((closed & (1 << fd)) != 0) close(fd);
      }
      platform::OpenClosedStandardDescriptors();
      const int file = open("/dev/zero", O_RDONLY);  // stands for a bank file
      if (file < 3) _exit(3);
      for (int fd = 0; fd < 3; ++fd) {
        if (((closed & (1 << fd)) != 0) != OnNullDevice(fd)) _exit(4 + fd);
      }
      _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

TEST(ProcessPosixTest, HiddenArgumentShowsOnlyItsLength) {
  struct Case {
    const char* label;
    std::vector<std::string> args;  // the first is the index to hide
    std::vector<std::string> listed;
  } const cases[] = {
      {"first", {"2", "54321", "12345", "250"}, {"2", "xxxxx", "12345", "250"}},
      {"last", {"4", "12345", "250", "54321"}, {"4", "12345", "250", "xxxxx"}},
      {"with blanks", {"2", "a b\tc", "z"}, {"2", "xxxxx", "z"}},
      {"empty", {"2", "", "z"}, {"2", "", "z"}},
      {"the program", {"0", "54321"}, {"0", "54321"}},
      {"beyond the last", {"4", "54321", "z"}, {"4", "54321", "z"}},
      {"negative", {"-1", "54321"}, {"-1", "54321"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Helper helper(c.args);
    ASSERT_TRUE(helper.WaitUntilHidden());
    EXPECT_EQ(helper.CommandLine(), Listed(c.listed));
  }
}

// Everything the terminal shows within |ms| milliseconds of quiet.
std::string DrainTerminal(int master, int ms) {
  std::string shown;
  struct pollfd ready = {master, POLLIN, 0};
  char buffer[256];
  while (poll(&ready, 1, ms) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  return shown;
}

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The line read by a process whose terminal is a pseudo-terminal: what is
// typed does not show, and the terminal is put back however the read ends.
TEST(ProcessPosixTest, LineFromATerminalIsReadWithoutEcho) {
  struct Case {
    const char* label;
    std::string typed;
    std::optional<std::string> line;  // std::nullopt: the read gives none
    int signal_number;                // that ends the reader, or 0
  } const cases[] = {
      {"a line", "s3cret pass\n", "s3cret pass", 0},
      {"edited by the terminal", "s3cX\177ret\n", "s3cret", 0},
      {"end of input", "s3cret\x04\x04", std::nullopt, 0},
      {"Ctrl-C", "s3cret\x03", std::nullopt, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before = {};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(master);
      close(out[0]);
      login_tty(slave);
      const std::optional<std::string> line = platform::ReadStandardInputLine(64);
      const std::string said = line ? "line " + *line : "none";
      _exit(write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    close(slave);
    close(out[1]);
    struct termios reading = {};
    for (int i = 0; i < 500 && tcgetattr(master, &reading) == 0 && (reading.c_lflag & ECHO); ++i) {
      usleep(10 * 1000);
    }
    EXPECT_EQ(reading.c_lflag & ECHO, 0u) << "echo was never turned off";
    ASSERT_EQ(write(master, c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
    std::string said;
    char buffer[128];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      said.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string shown = DrainTerminal(master, 100);
    struct termios after = {};
    EXPECT_EQ(tcgetattr(master, &after), 0);
    close(master);
    if (c.signal_number != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
    } else {
      EXPECT_EQ(said, c.line ? "line " + *c.line : "none");
    }
    EXPECT_EQ(shown.find("s3c"), std::string::npos) << shown;
    if (c.line) {
      EXPECT_EQ(shown, "\r\n") << "the line end shows";
    }
    EXPECT_TRUE(SameSettings(after, before)) << "the terminal was not put back";
  }
}

// In a child, so that the test process keeps its own settings: the exit
// status tells what the call left.
TEST(KeepOutOfCoreDumpsTest, NoCoreLimitAndNotDumpable) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (prctl(PR_GET_DUMPABLE) != 1) _exit(2);
    platform::KeepOutOfCoreDumps();
    struct rlimit limit = {};
    getrlimit(RLIMIT_CORE, &limit);
    const bool kept = prctl(PR_GET_DUMPABLE) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0;
    _exit(kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "2: not dumpable before the call; 1: still dumpable, or a core limit left";
}

}  // namespace
