/*
 * Starts a program on pipes or a pseudo-terminal and lets a test alternate between sending input
 * and waiting for output. Output is collected only while one of the waiting calls runs; they poll
 * in short steps until a deadline and append what arrives to one buffer. The exit status is kept
 * once the program has been reaped, which tells the destructor whether there is still a process to
 * kill.
 */
#include "testing/live_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>

namespace testing_support {
namespace {

// The monotonic clock keeps deadlines unaffected by changes to the wall clock.
double Now() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args) {
  // Tests end programs with signals that would dump a core; the test's own
  // SIGPIPE setting is not the program's.
  const struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from the
  // test process, and Wait() then reports 127.
  _exit(127);
}

}  // namespace

LiveSession::LiveSession(const std::string& program, Console console,
                         const std::vector<std::string>& args,
                         const std::optional<struct termios>& settings)
    : terminal_(console == Console::kTerminal) {
  // With SIGPIPE ignored, sending to a program that has ended makes write fail instead of killing
  // the test.
  signal(SIGPIPE, SIG_IGN);
  if (terminal_) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, settings ? &*settings : nullptr, nullptr) != 0) return;
    // Read before the fork, so the program cannot have changed the settings yet.
    tcgetattr(slave, &start_settings_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master);
      login_tty(slave);
      Exec(program, args);
    }
    close(slave);
    in_fd_ = out_fd_ = master;
    return;
  }
  int in_pipe[2], out_pipe[2];
  // Closed on exec, so that a second session started meanwhile holds no end
  // of this one's pipes: its input then ends when this session closes it.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    // The copies made by dup2 on 0 and 1 do not inherit close-on-exec, so they stay open in the
    // program.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    Exec(program, args);
  }
  close(in_pipe[0]);
  // While the test held this write end, reading the output could never reach end of file.
  close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
}

LiveSession::~LiveSession() {
  // A negative status means the program was not reaped; after reaping, its pid could belong to
  // another process.
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_fd_ >= 0) close(in_fd_);
  if (out_fd_ >= 0 && out_fd_ != in_fd_) close(out_fd_);
}

void LiveSession::Send(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(in_fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

void LiveSession::ReadAvailable(int timeout_ms) {
  if (out_fd_ < 0) return;
  struct pollfd fd = {out_fd_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return;
  char buffer[65536];
  const ssize_t n = read(out_fd_, buffer, sizeof buffer);
  if (n > 0) output_.append(buffer, static_cast<size_t>(n));
}

// matched_ moves past each match, so waiting twice for the same prompt needs two prompts: in "ab
// ab", waits for "ab" leave it at 2, then 5. A timeout leaves it unchanged.
bool LiveSession::WaitFor(const std::string& text, int seconds) {
  const double deadline = Now() + seconds;
  for (;;) {
    const size_t found = output_.find(text, matched_);
    if (found != std::string::npos) {
      matched_ = found + text.size();
      return true;
    }
    if (Now() > deadline) return false;
    ReadAvailable(50);
  }
}

void LiveSession::CloseInput() {
  // A terminal uses one descriptor for both directions, so closing it would also end the output.
  if (terminal_ || in_fd_ < 0) return;
  close(in_fd_);
  in_fd_ = -1;
}

int LiveSession::Wait(int seconds) {
  const double deadline = Now() + seconds;
  while (status_ < 0 && Now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A program ended by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Reading while waiting keeps the program from blocking on a full pipe and never exiting.
    ReadAvailable(20);
  }
  ReadAvailable(0);
  return status_;
}

void LiveSession::Signal(int signal_number) { kill(pid_, signal_number); }

struct termios LiveSession::Settings() const {
  struct termios settings = {};
  tcgetattr(in_fd_, &settings);
  return settings;
}

void LiveSession::SetSettings(const struct termios& settings) {
  tcsetattr(in_fd_, TCSANOW, &settings);
}

unsigned LiveSession::LocalFlags() const { return static_cast<unsigned>(Settings().c_lflag); }

// To await echo off, pass ECHO as mask and 0 as wanted. Bits in wanted outside mask can never
// match.
bool LiveSession::WaitForLocalFlags(unsigned mask, unsigned wanted, int seconds) {
  const double deadline = Now() + seconds;
  while ((LocalFlags() & mask) != wanted) {
    if (Now() > deadline) return false;
    ReadAvailable(10);
  }
  return true;
}

void LiveSession::CloseTerminal() {
  if (!terminal_ || in_fd_ < 0) return;
  close(in_fd_);
  // Both are reset so that later reads return at once and the destructor does not close the
  // descriptor again.
  in_fd_ = out_fd_ = -1;
}

}  // namespace testing_support
